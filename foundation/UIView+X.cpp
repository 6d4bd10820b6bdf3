/*
 * Changes a view's frame, subviews, layer, gestures and animations through free functions that
 * take the view first. The frame setters read the current frame, replace its origin or its size
 * and write it back, so the other half is kept. The animations that must outlive the call capture
 * shared pointers, which keep their views alive until the completion has run. Pushes share one
 * main-thread state, a running flag and a queue of waiting calls; a push that has set the flag
 * must reach endPush, or the queued ones would not start.
 */
#include "foundation/UIView+X.h"

#include "foundation/UIDevice+X.h"
#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"

#include <cmath>
#include <deque>

namespace UIViewX {

using platform::DispatchQueue;

// ---- loading

Id viewWithNibOwner(const std::string& nibName, const Id& owner) {
  // A nib with several top-level objects yields the first one; one that loads nothing yields null.
  auto objects = NSBundleUINibLoading::loadNibNamedOwnerOptions(NSBundle::mainBundle(), nibName, owner, nullptr);
  return objects.empty() ? nullptr : objects.front();
}

// ---- geometry

namespace {
void setFrameOrigin(UIView& v, CGFloat x, CGFloat y) {
  CGRect f = v.frame();
  f.origin = {x, y};
  v.setFrame(f);
}
void setFrameSize(UIView& v, CGFloat w, CGFloat h) {
  CGRect f = v.frame();
  f.size = {w, h};
  v.setFrame(f);
}
}  // namespace

// Moves relative to the present origin: a frame at (10, 20) with a delta of (5, -5) ends at (15,
// 15).
void offset(UIView& view, CGPoint delta) {
  CGRect f = view.frame();
  setFrameOrigin(view, f.origin.x + delta.x, f.origin.y + delta.y);
}

void setPosition(UIView& view, CGPoint origin) { setFrameOrigin(view, origin.x, origin.y); }
void setSize(UIView& view, CGSize size) { setFrameSize(view, size.width, size.height); }
CGPoint postion(const UIView& view) { return view.frame().origin; }
CGSize size(const UIView& view) { return view.frame().size; }

// The centre in the view's own coordinates, from the size alone: bounds of 100 × 40 give (50, 20).
CGPoint boundsCenter(const UIView& view) {
  CGRect b = view.bounds();
  return {b.size.width / 2, b.size.height / 2};
}

float left(const UIView& view) { return static_cast<float>(view.frame().origin.x); }
float top(const UIView& view) { return static_cast<float>(view.frame().origin.y); }
float width(const UIView& view) { return static_cast<float>(view.frame().size.width); }
float height(const UIView& view) { return static_cast<float>(view.frame().size.height); }
// The sum is made in single precision from two values already narrowed to float, as in bottom.
float right(const UIView& view) { return left(view) + width(view); }
float bottom(const UIView& view) { return top(view) + height(view); }

void setLeft(UIView& view, float x) { setFrameOrigin(view, x, view.frame().origin.y); }
void setTop(UIView& view, float y) { setFrameOrigin(view, view.frame().origin.x, y); }
void setWidth(UIView& view, float w) { setFrameSize(view, w, view.frame().size.height); }
void setHeight(UIView& view, float h) { setFrameSize(view, view.frame().size.width, h); }
// Moves the view without resizing it: a right edge of 100 for a width of 30 puts the origin at x =
// 70. setBottom does the same with the height.
void setRight(UIView& view, float r) { setFrameOrigin(view, r - width(view), view.frame().origin.y); }
void setBottom(UIView& view, float b) { setFrameOrigin(view, view.frame().origin.x, b - height(view)); }

// CGRectIntegral rounds the origin down and the far edges up, so the frame can grow but not
// shrink: x 10.4 with width 20.2 ends at 30.6 and becomes x 10 with width 21.
void adjustIntegralFrame(UIView& view) { view.setFrame(CGRectIntegral(view.frame())); }

// The point is in the superview's coordinates, like the frame. Subtracting the origin makes it
// local for the view's own hit test: (15, 25) against a frame at (10, 20) is tested as (5, 5).
bool pointInsideFrame(const UIView& view, CGPoint point) {
  return view.pointInsideWithEvent({point.x - left(view), point.y - top(view)}, nullptr);
}

// ---- subviews

void clearSubviews(UIView& view) {
  auto subviews = view.subviews();  // the list as it is now
  // Looping over the copy matters, because removing a subview changes the view's own list.
  for (auto& s : subviews) s->removeFromSuperview();
}

// Walks up from the parent, so the nearest match wins and the view itself is not tested.
std::shared_ptr<UIView> superviewByCompareProc(const UIView& view, const Proc& proc) {
  if (!proc) return nullptr;
  for (auto v = view.superview(); v; v = v->superview())
    if (proc(v)) return v;
  return nullptr;
}

// Tests direct subviews in list order; traverseSubviewsWithProc is the one that goes deeper. The
// list is copied first, so the callback may change the hierarchy without upsetting the loop.
std::shared_ptr<UIView> subviewByCompareProc(const UIView& view, const Proc& proc) {
  if (!proc) return nullptr;
  auto subviews = view.subviews();
  for (auto& s : subviews)
    if (proc(s)) return s;
  return nullptr;
}

// Depth first, a parent before its children: for subviews A (with child A1) and B the order is A,
// A1, B. The first match ends the whole search, and the starting view is not tested.
std::shared_ptr<UIView> traverseSubviewsWithProc(const UIView& view, const Proc& proc) {
  if (!proc) return nullptr;
  auto subviews = view.subviews();
  for (auto& s : subviews) {
    if (proc(s)) return s;
    if (auto found = traverseSubviewsWithProc(*s, proc)) return found;
  }
  return nullptr;
}

std::shared_ptr<UIView> viewAtIndex(const UIView& view, std::int32_t index) {
  const auto& subviews = view.subviews();
  if (index < 0 || static_cast<std::size_t>(index) >= subviews.size()) return nullptr;
  return subviews[static_cast<std::size_t>(index)];
}

// Compares pointers among the direct subviews; a deeper descendant or a null pointer that is not
// in the list gives NSNotFound.
std::uint64_t indexOfView(const UIView& view, const std::shared_ptr<UIView>& subview) {
  const auto& subviews = view.subviews();
  for (std::size_t i = 0; i < subviews.size(); ++i)
    if (subviews[i] == subview) return i;
  return NSNotFound;
}

void removeViewAtIndex(UIView& view, std::uint64_t index) {
  const auto& subviews = view.subviews();
  if (index >= subviews.size()) return;
  // An own shared pointer keeps the view alive and reachable while its entry leaves the list.
  auto victim = subviews[index];
  victim->removeFromSuperview();
}

// Nothing happens for a null replacement, an index past the end, or a replacement that is already
// at that index.
void replaceViewAtIndex(UIView& view, const std::shared_ptr<UIView>& replacement, std::uint64_t index) {
  const auto& subviews = view.subviews();
  if (!replacement || index >= subviews.size()) return;
  auto old = subviews[index];
  if (old == replacement) return;
  // The frame is copied while the old view is still in place, so the new one takes over its
  // position and size.
  replacement->setFrame(old->frame());
  // Removing first leaves a gap at the index for the insertion: with X replacing B at index 1, A,
  // B, C becomes A, C and then A, X, C.
  old->removeFromSuperview();
  view.insertSubviewAtIndex(replacement, static_cast<std::int64_t>(index));
}

// Puts the visible subviews side by side without gaps, as one row centred both ways. In a view 100
// wide, subviews of 20 and 30 total 50, so x starts at 25 and the centres land at 35 and 60.
void layoutSubviewsInCenter(UIView& view) {
  auto subviews = view.subviews();
  float total = 0;
  for (auto& s : subviews)
    if (!s->isHidden()) total += width(*s);
  // Negative when the row is wider than the view; it then sticks out equally on both sides.
  float x = (width(view) - total) * 0.5f;
  const float midY = height(view) * 0.5f;
  for (auto& s : subviews) {
    // Hidden subviews take no room here, matching the sum above, and keep their old position.
    if (s->isHidden()) continue;
    const float w = width(*s);
    s->setCenter({x + w * 0.5f, midY});
    x += w;
  }
}

std::string recursiveDescription(const UIView& view, const std::string& prefix) {
  std::string out = prefix + view.description() + "\n";
  // The prefix grows by one bar per level, so the indentation shows the depth in the tree.
  const std::string childPrefix = prefix + "  |";
  for (const auto& s : view.subviews()) out += recursiveDescription(*s, childPrefix);
  return out;
}

std::string recursiveDescription(const UIView& view) { return recursiveDescription(view, ""); }

// ---- transitions and gestures

void transitionToAddSubviewDuration(UIView& view, const std::shared_ptr<UIView>& subview, double duration) {
  if (!subview) return;
  // Made transparent before it is added, so the subview does not show at full strength before the
  // fade. It ends at alpha 1, whatever its alpha was before.
  subview->setAlpha(0);
  view.addSubview(subview);
  UIView::animateWithDurationAnimations(duration, [subview] { subview->setAlpha(1); });
}

void transitionToRemoveFromSuperview(UIView& view, double duration) {
  // The completion needs a shared pointer to the view; without one the call does nothing, and the
  // view stays in its superview.
  auto me = std::static_pointer_cast<UIView>(view.self());
  if (!me) return;
  UIView::animateWithDurationAnimationsCompletion(
      duration, [me] { me->setAlpha(0); },
      [me](bool) {
        // Alpha goes back to 1 so that the view is visible when it is added somewhere again.
        me->setAlpha(1);
        me->removeFromSuperview();
      });
}

// The recognizer is returned so that the caller can configure it or remove it later; the
// long-press variant works the same way.
std::shared_ptr<UITapGestureRecognizer> addTapGestureRecognizerForAction(UIView& view, const Id& target,
                                                                         const std::string& action) {
  auto r = std::make_shared<UITapGestureRecognizer>(target, action);
  view.addGestureRecognizer(r);
  return r;
}

std::shared_ptr<UILongPressGestureRecognizer> addLongPressGestureRecognizerForAction(UIView& view, const Id& target,
                                                                                     const std::string& action) {
  auto r = std::make_shared<UILongPressGestureRecognizer>(target, action);
  view.addGestureRecognizer(r);
  return r;
}

// ---- layer effects

namespace {
void rasterize(CALayer& layer) {
  layer.setShouldRasterize(true);
  // A layer rasterizes at scale 1 by default, which would look blurred on a screen of higher
  // scale.
  layer.setRasterizationScale(UIScreen::mainScreen()->scale());
}
}  // namespace

void applyBarShadowWithOffsetOpacityColorShadowRadiusShouldRasterize(UIView& view, CGSize offset, double opacity,
                                                                     const std::shared_ptr<UIColor>& color,
                                                                     double radius, bool shouldRasterize) {
  auto& layer = *view.layer();
  layer.setShadowOffset(offset);
  layer.setShadowOpacity(static_cast<float>(opacity));
  layer.setShadowColor(color);
  layer.setShadowRadius(radius);
  layer.setShouldRasterize(shouldRasterize);
  // The rasterization scale matters only while rasterizing is on, so it is left alone otherwise.
  if (shouldRasterize) layer.setRasterizationScale(UIScreen::mainScreen()->scale());
}

void applyBarShadowWithOffsetOpacityColorShadowRadius(UIView& view, CGSize offset, double opacity,
                                                      const std::shared_ptr<UIColor>& color, double radius) {
  applyBarShadowWithOffsetOpacityColorShadowRadiusShouldRasterize(view, offset, opacity, color, radius, true);
}

// An explicit path spares the renderer from deriving the shadow from the layer's contents. It does
// not follow later size changes, so it must be set again after a resize.
void refreshShadowAccordingToRect(UIView& view, const CGRect& rect) {
  view.layer()->setShadowPath(UIBezierPath::bezierPathWithRect(rect));
}

void refreshShadowPathAccordingToBounds(UIView& view) { refreshShadowAccordingToRect(view, view.bounds()); }

// Copies the shadow's look and the rasterizing settings but not the shadow path, which belongs to
// the other view's size.
void applyBarShadowCopyFromView(UIView& view, const std::shared_ptr<UIView>& other) {
  if (!other) return;
  auto& to = *view.layer();
  const auto& from = *other->layer();
  to.setShadowOffset(from.shadowOffset());
  to.setShadowOpacity(from.shadowOpacity());
  to.setShadowColor(from.shadowColor());
  to.setShadowRadius(from.shadowRadius());
  to.setShouldRasterize(from.shouldRasterize());
  to.setRasterizationScale(from.rasterizationScale());
}

void applyRoundCornerWithRadiusMasksToBounds(UIView& view, double radius, bool masksToBounds) {
  auto& layer = *view.layer();
  layer.setCornerRadius(radius);
  // Clipping to the bounds also cuts off a shadow drawn by this same layer.
  layer.setMasksToBounds(masksToBounds);
  rasterize(layer);
}

// Masks the layer with a path rounded at the chosen corners and, when a colour and a non-zero
// width are given, strokes the same path as a border. Calling it again replaces the mask and
// updates or removes the earlier border.
void maskWithRoundCornersWidthRadiusForRectBorderColorBorderWidthMasksToBounds(
    UIView& view, std::uint64_t corners, double radius, const CGRect& rect, const std::shared_ptr<UIColor>& borderColor,
    double borderWidth, bool masksToBounds) {
  static constexpr const char* kBorderKey = "RoundedRectBorderKey";
  auto layer = view.layer();
  auto path = UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(rect, corners, {radius, radius});
  auto mask = CAShapeLayer::layer();
  mask->setFrame(rect);
  mask->setPath(path);
  rasterize(*mask);
  layer->setMask(mask);
  layer->setMasksToBounds(masksToBounds);
  rasterize(*layer);

  // The border layer is remembered on the view's layer under the key, so repeated calls reuse it
  // instead of stacking up new ones.
  auto border = cast<CAShapeLayer>(layer->valueForKey(kBorderKey));
  if (borderColor && borderWidth != 0) {
    if (!border) {
      border = CAShapeLayer::layer();
      layer->addSublayer(border);
      layer->setValueForKey(border, kBorderKey);
    }
    border->setFrame(rect);
    border->setStrokeColor(borderColor);
    // A shape layer fills with opaque black by default, which would cover the view's content.
    border->setFillColor(UIColor::clearColor());
    border->setLineWidth(borderWidth);
    border->setMasksToBounds(false);
    border->setPath(path);
    rasterize(*border);
  } else if (border) {
    // Both steps are needed: one takes the border off the screen, the other forgets it, so that a
    // later call makes and adds a new one.
    border->removeFromSuperlayer();
    layer->setValueForKey(nullptr, kBorderKey);
  }
}

// A mask works by alpha: the view shows where the images are opaque. A null array removes the
// mask, while an empty array gives a fully transparent one that hides the view.
void maskWithImages(UIView& view, const std::shared_ptr<NSArray>& images) {
  auto layer = view.layer();
  if (!images) {
    layer->setMask(nullptr);
    return;
  }
  // The images drawn one over the other, in order, stretched over the bounds, make the mask's
  // contents.
  const CGRect b = view.bounds();
  UIGraphicsBeginImageContext(b.size);
  // Items that are not images are skipped.
  for (const Id& item : *images)
    if (auto image = cast<UIImage>(item)) image->drawInRect(b);
  // The image must be fetched before the context ends, because afterwards it is no longer the
  // current one.
  std::shared_ptr<UIImage> drawn = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto mask = CALayer::layer();
  mask->setFrame(b);
  mask->setContents(drawn);
  layer->setMask(mask);
}

void applyRoundMaskWithRoundCenterRadius(UIView& view, CGPoint center, double radius) {
  auto layer = view.layer();
  auto mask = CAShapeLayer::layer();
  mask->setFrame(view.bounds());
  // The angles run from -90 to 270 degrees, a full circle that starts at the top.
  mask->setPath(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise(center, radius, -M_PI / 2,
                                                                                       3 * M_PI / 2, true));
  layer->setMask(mask);
  rasterize(*layer);
}

// Marked non-opaque on both view and layer, so that the transparent parts of a pattern background
// are blended with what lies behind.
void fixColorWithPatternImageForBackgroundColor(UIView& view) {
  view.setOpaque(false);
  view.layer()->setOpaque(false);
}

// ---- animations

void applyFadeAnimationWithKeyDuration(UIView& view, const std::string& key, double duration) {
  auto transition = CATransition::animation();
  transition->setType(kCATransitionFade);
  transition->setDuration(duration);
  transition->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault));
  // Removing the animation under this key first makes a repeated call start a new fade in place of
  // the running one.
  view.layer()->removeAnimationForKey(key);
  view.layer()->addAnimationForKey(transition, key);
}

void applyFadeAnimationWithKey(UIView& view, const std::string& key) {
  // The single-precision 0.3 widened to double, so very slightly above 0.3.
  applyFadeAnimationWithKeyDuration(view, key, static_cast<double>(0.3f));
}

namespace {
// A push animation is running; pushes asked for meanwhile wait, oldest first (main thread).
struct Pushes {
  bool inProgress = false;
  std::deque<std::function<void()>> waiting;
};
// The state is reached without a lock, so it relies on its users staying on the main thread, which
// the push function asserts.
Pushes& pushes() {
  static auto& slot = platform::SharedValue<Pushes>::make();
  return slot.unlocked();
}
std::deque<std::function<void()>>& waitingPushes() { return pushes().waiting; }

// Ends the running push and hands on at most one waiting call. The flag is cleared first because
// that call goes through the full push function again and would otherwise queue itself once more.
void endPush() {
  pushes().inProgress = false;
  auto& waiting = waitingPushes();
  if (waiting.empty()) return;
  auto next = std::move(waiting.front());
  waiting.pop_front();
  // The next push starts on a later turn of the main queue, as a re-queued call would.
  DispatchQueue::main().async(std::move(next));
}
}  // namespace

// Slides and fades the incoming view in while the outgoing one slides and fades out. The letter
// names the side the incoming view comes from; both views move the same way.
void doPushAnimationFromDirectionOriginalViewDurationBeforeAnimationCompletion(
    UIView& incomingView, const std::string& direction, const std::shared_ptr<UIView>& outgoing, double duration,
    std::function<void()> beforeAnimation, std::function<void(bool)> completion) {
  platform::assertMainThread();
  auto incoming = std::static_pointer_cast<UIView>(incomingView.self());
  if (!incoming) return;  // only views held by a shared pointer animate
  if (pushes().inProgress) {
    // Wait for the running push's completion instead of spinning on the queue.
    waitingPushes().push_back([incoming, direction, outgoing, duration, beforeAnimation, completion] {
      doPushAnimationFromDirectionOriginalViewDurationBeforeAnimationCompletion(*incoming, direction, outgoing,
                                                                               duration, beforeAnimation, completion);
    });
    return;
  }
  // Set before the callback runs, so a push requested from inside it is queued instead of starting
  // in the middle of this one.
  pushes().inProgress = true;
  if (beforeAnimation) beforeAnimation();

  // Read after the callback, so layout changes it makes count. These values are the incoming
  // view's final state and the state the outgoing view gets back.
  const CGPoint c = incoming->center();
  const CGFloat inAlpha = incoming->alpha();
  const CGPoint o = outgoing ? outgoing->center() : CGPointZero;
  const CGFloat outAlpha = outgoing ? outgoing->alpha() : 1;
  const CGSize inSize = incoming->frame().size;
  const CGSize outSize = outgoing ? outgoing->frame().size : CGSizeZero;
  CGPoint start = c, end = o;
  bool known = true;
  // With both views 320 wide and centred at x = 160, "L" starts the incoming view at -160 and ends
  // the outgoing one at 480.
  if (direction == "L") {
    start.x -= inSize.width;
    end.x += outSize.width;
  } else if (direction == "R") {
    start.x += inSize.width;
    end.x -= outSize.width;
  } else if (direction == "T") {
    start.y -= inSize.height;
    end.y += outSize.height;
  } else if (direction == "B") {
    start.y += inSize.height;
    end.y -= outSize.height;
  } else {
    // Another direction still swaps the views, but without movement.
    known = false;
  }

  // Moving needs an outgoing view that is visible and has a superview, and both views in a window.
  // Otherwise the views are swapped at once.
  const bool animate = known && outgoing && outgoing->superview() && !outgoing->isHidden() && incoming->window() &&
                       outgoing->window();
  if (!animate) {
    incoming->setHidden(false);
    if (outgoing) outgoing->setHidden(true);
    // The completion gets false here and runs before this call returns, unlike in the animated
    // case.
    if (completion) completion(false);
    endPush();
    return;
  }
  // The starting state is set outside the animation block, so it applies at once and the block
  // animates from it.
  incoming->setAlpha(0);
  incoming->setHidden(false);
  incoming->setCenter(start);
  outgoing->setCenter(o);
  UIView::animateWithDurationAnimationsCompletion(
      duration,
      [=] {
        incoming->setCenter(c);
        incoming->setAlpha(inAlpha);
        outgoing->setCenter(end);
        outgoing->setAlpha(0);
      },
      [=](bool finished) {
        // Centre and alpha are put back along with the hiding, so the outgoing view can be shown
        // again later just by unhiding it.
        outgoing->setCenter(o);
        outgoing->setAlpha(outAlpha);
        outgoing->setHidden(true);
        if (completion) completion(finished);
        // Comes after the caller's completion, so a push requested there joins the end of the
        // queue and does not overtake those already waiting.
        endPush();
      });
}

// Swings the view between minus and plus the offset around its present place, then eases it back:
// an offset of (5, 0) covers 10 points from side to side.
void doShakeAnimationWithOffsetRepeatCountDurationForOneShake(UIView& view, CGSize offset, double repeatCount,
                                                              double durationForOneShake) {
  auto me = std::static_pointer_cast<UIView>(view.self());
  if (!me) return;
  // Zero or a negative duration becomes 0.05 seconds for one swing. Autoreverse adds the way back,
  // so three repeats at that duration take about 0.3 seconds.
  const double d = durationForOneShake <= 0 ? 0.05 : durationForOneShake;
  const CGAffineTransform t = me->transform();
  // The translation runs along the view's own axes, inside its transform: with a scale of 2 an
  // offset of 5 moves it 10 points.
  me->setTransform(CGAffineTransformTranslate(t, -offset.width, -offset.height));
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      d, 0, UIViewAnimationOptionRepeat | UIViewAnimationOptionAutoreverse,
      [me, t, offset, repeatCount] {
        // The repeat count takes effect only when set inside the animation block.
        UIView::setAnimationRepeatCount(static_cast<float>(repeatCount));
        me->setTransform(CGAffineTransformTranslate(t, offset.width, offset.height));
      },
      [me, t, d](bool finished) {
        if (!finished) return;
        // The view's transform still holds the plus offset at this point, so a last short
        // animation brings back the original one.
        UIView::animateWithDurationDelayOptionsAnimationsCompletion(
            d, 0, UIViewAnimationOptionBeginFromCurrentState, [me, t] { me->setTransform(t); }, nullptr);
      });
}

namespace {
// The system version the motion effects test: the device's, unless a test names another.
platform::SharedValue<std::function<double()>>& versionProvider() {
  static auto& slot = platform::SharedValue<std::function<double()>>::make();
  return slot;
}
double systemVersion() {
  // Without a provider the device's version is used; setting an empty provider therefore goes back
  // to it.
  auto provider = versionProvider().copy();
  return provider ? provider() : UIDeviceX::iosVersion();
}

std::shared_ptr<UIInterpolatingMotionEffect> effect(const char* keyPath, UIInterpolatingMotionEffectType type,
                                                    double minimum, double maximum) {
  auto e = std::make_shared<UIInterpolatingMotionEffect>(keyPath, type);
  e->setMinimumRelativeValue(NSNumber::make(static_cast<float>(minimum)));
  e->setMaximumRelativeValue(NSNumber::make(static_cast<float>(maximum)));
  return e;
}

// Groups the effects that exist and attaches them together. The group is returned so that the
// caller can remove it later; with no effects nothing is attached and the result is null.
std::shared_ptr<UIMotionEffectGroup> addEffects(UIView& view, std::shared_ptr<UIMotionEffect> horizontal,
                                                std::shared_ptr<UIMotionEffect> vertical) {
  std::vector<std::shared_ptr<UIMotionEffect>> effects;
  if (horizontal) effects.push_back(std::move(horizontal));
  if (vertical) effects.push_back(std::move(vertical));
  if (effects.empty()) return nullptr;
  auto group = std::make_shared<UIMotionEffectGroup>();
  group->setMotionEffects(std::move(effects));
  view.addMotionEffect(group);
  return group;
}
}  // namespace

void setSystemVersionProvider(std::function<double()> provider) {
  versionProvider().with([&](std::function<double()>& p) { p = std::move(provider); });
}

// Negative limits are given as positive amounts: positiveX 10 and negativeX 5 let the centre shift
// from -5 to 10. An axis with both amounts zero gets no effect.
std::shared_ptr<UIMotionEffectGroup> addMotionEffectWithPositiveXNegativeXPositiveYNegativeY(UIView& view,
                                                                                           double positiveX,
                                                                                           double negativeX,
                                                                                           double positiveY,
                                                                                           double negativeY) {
  // Motion effects exist from system version 7 on, so older ones get null and no effect.
  if (systemVersion() < 7) return nullptr;
  std::shared_ptr<UIMotionEffect> h, v;
  if (positiveX != 0 || negativeX != 0)
    h = effect("center.x", UIInterpolatingMotionEffectTypeTiltAlongHorizontalAxis, -negativeX, positiveX);
  if (positiveY != 0 || negativeY != 0)
    v = effect("center.y", UIInterpolatingMotionEffectTypeTiltAlongVerticalAxis, -negativeY, positiveY);
  return addEffects(view, h, v);
}

// The symmetric form: a tilt of 10 ranges from -10 to 10, and a negative tilt swaps the ends, so
// the view moves the opposite way.
std::shared_ptr<UIMotionEffectGroup> addMotionEffectWithXTiltYTilt(UIView& view, double xTilt, double yTilt) {
  if (systemVersion() < 7) return nullptr;
  std::shared_ptr<UIMotionEffect> h, v;
  if (xTilt != 0) h = effect("center.x", UIInterpolatingMotionEffectTypeTiltAlongHorizontalAxis, -xTilt, xTilt);
  if (yTilt != 0) v = effect("center.y", UIInterpolatingMotionEffectTypeTiltAlongVerticalAxis, -yTilt, yTilt);
  return addEffects(view, h, v);
}

void testSubviewRectWithColors(UIView&) {}

}  // namespace UIViewX
