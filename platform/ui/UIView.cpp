/*
 * Keeps a tree of views in step with a tree of layers: geometry, opacity and hiding live in the
 * layer, while the view holds its subview list, a plain pointer to its superview and its layout
 * flags. Views enter the tree through insertSubviewAt, which sends the will and did hooks around
 * the change. Layout is put off: a marked view joins a shared list, and one task on the main queue
 * lays the list out. Animation calls push settings on a stack that actionForLayerForKey reads for
 * each layer change, and a group reports the end. Much of this shared state has no lock and relies
 * on the main thread, which many of the mutators assert.
 */
#include "platform/ui/UIView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/LayoutConstraints.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIMotionEffect.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

using platform::DispatchQueue;

namespace {
// The views waiting for the layout pass, and whether the pass is queued.
std::vector<std::weak_ptr<UIView>>& dirtyViews() {
  static auto& slot = platform::SharedValue<std::vector<std::weak_ptr<UIView>>>::make();
  return slot.unlocked();
}
// Alive while a layout pass is queued: the queued task holds it (a task that is thrown away
// unrun, as a test's environment does with what is left, lets it go too).
std::weak_ptr<int>& queuedPass() {
  static auto& slot = platform::SharedValue<std::weak_ptr<int>>::make();
  return slot.unlocked();
}
// Inside performWithoutAnimation: blocks run their changes without animating them.
int animationsDisabled = 0;

// One old-style animation between beginAnimationsContext and commitAnimations; its group's end
// reads the delegate and selector set by then.
struct OldStyleAnimation {
  Id animationID;
  Id context;
  // Weak, so a delegate that has gone by the end of the animation is not kept alive for it and
  // simply gets no message.
  WeakId delegate;
  std::string stopSelector;
  UIViewAnimationTransition transition = UIViewAnimationTransitionNone;
  // Read only at commit, together with the transition; a view that has gone by then gets none.
  std::weak_ptr<UIView> transitionView;
};
// The open old-style animations, innermost last (main thread).
std::vector<std::shared_ptr<OldStyleAnimation>>& oldStyleAnimations() {
  static auto& slot = platform::SharedValue<std::vector<std::shared_ptr<OldStyleAnimation>>>::make();
  return slot.unlocked();
}
// The pointer is borrowed from the stack: it holds until commitAnimations pops the entry, so use
// it at once and don't store it.
OldStyleAnimation* currentOldStyle() {
  auto& s = oldStyleAnimations();
  return s.empty() ? nullptr : s.back().get();
}
// The settings of the innermost old-style animation, or null when none is open.
platform::ui::ViewAnimationSettings* currentOldStyleSettings() {
  return currentOldStyle() ? platform::ui::currentViewAnimation() : nullptr;
}

// Serves both the old-style curve and the two curve bits of the block options. 0 and values
// outside 1 to 3 fall to ease-in-ease-out.
std::shared_ptr<CAMediaTimingFunction> timingForCurve(std::int64_t curve) {
  switch (curve) {
    case 1: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    case 2: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
    case 3: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    default: return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
  }
}
}  // namespace

void UIView::runLayoutPass() {
  // The running task still holds its token, so the weak pointer would not count as expired during
  // the pass. Without this reset, a view marked by another view's layout would join the list but
  // queue no pass to serve it.
  queuedPass().reset();
  // The list is taken out before any layout runs, because layouts may mark views and so push to it
  // while this loop goes on. Those views wait for the next pass.
  auto views = std::move(dirtyViews());
  dirtyViews().clear();
  for (auto& w : views)
    if (auto v = w.lock()) v->runQueuedLayout();
}

namespace {
// The quoting of the thread's descriptions, while a UIDescriptionQuoting made on it lives.
UIDescriptionQuoting::Quote& descriptionQuote() {
  // One per thread, so a quoting set on one thread doesn't change descriptions made on another.
  thread_local UIDescriptionQuoting::Quote quote;
  return quote;
}
std::string quotedInDescription(const std::string& text, bool lines) {
  const auto& quote = descriptionQuote();
  return quote ? quote(text, lines) : "'" + text + "'";
}
}  // namespace

std::string UIDescriptionQuote(const std::string& text) { return quotedInDescription(text, false); }

std::string UIDescriptionQuoteLines(const std::string& text) { return quotedInDescription(text, true); }

// Keeps the quoting it replaces and puts it back on destruction. Nested objects must therefore end
// in the reverse order of their making, on the thread that made them.
UIDescriptionQuoting::UIDescriptionQuoting(Quote quote) : before_(std::exchange(descriptionQuote(), std::move(quote))) {}

UIDescriptionQuoting::~UIDescriptionQuoting() { descriptionQuote() = std::move(before_); }

bool UIView::awaitsLayoutPass() {
  // The token lives only as long as the queued task, so an expired one means no pass will come,
  // even if the list still holds views.
  if (queuedPass().expired()) return false;
  // A view laid out since it was marked (layoutIfNeeded, or a pass that marked it again on the
  // way) waits for nothing.
  for (const auto& w : dirtyViews())
    if (auto v = w.lock(); v && v->needsLayout_) return true;
  return false;
}

// The layer gets a plain pointer back to its view; the destructor clears it, since a layer held
// elsewhere can outlive the view.
UIView::UIView() : layer_(std::make_shared<CALayer>()) { layer_->attachView(this); }

// Sets the frame on the layer directly, without the thread check and the layout mark of setFrame.
UIView::UIView(const CGRect& frame) : UIView() { layer_->setFrame(frame); }

UIView::~UIView() {
  layer_->attachView(nullptr);
  // Only recognisers that still name this view are cleared; one that has since gone to another
  // view keeps it.
  for (auto& g : gestureRecognizers_)
    if (g->viewAddedTo() == this) g->setView(nullptr);
  // Subviews outlive their superview only when someone else holds them.
  for (auto& v : subviews_) v->parent_ = nullptr;
}

// ---- geometry

CGRect UIView::frame() const { return layer_->frame(); }

void UIView::setFrame(const CGRect& frame) {
  platform::assertMainThread();
  // The bounds size is compared, not the frame, so a plain move marks no layout: going from (0, 0,
  // 100, 50) to (10, 0, 100, 50) untransformed leaves the size at 100 by 50.
  CGSize old = layer_->bounds().size;
  layer_->setFrame(frame);
  if (layer_->bounds().size != old) setNeedsLayout();
}

CGRect UIView::bounds() const { return layer_->bounds(); }

void UIView::setBounds(const CGRect& bounds) {
  platform::assertMainThread();
  // A change of the bounds origin alone, which shifts the content, marks no layout here.
  CGSize old = layer_->bounds().size;
  layer_->setBounds(bounds);
  if (bounds.size != old) setNeedsLayout();
}

CGPoint UIView::center() const { return layer_->position(); }
void UIView::setCenter(CGPoint center) {
  platform::assertMainThread();
  layer_->setPosition(center);
}
CGAffineTransform UIView::transform() const { return layer_->transform(); }
void UIView::setTransform(const CGAffineTransform& t) {
  platform::assertMainThread();
  layer_->setTransform(t);
}

// ---- look

CGFloat UIView::alpha() const { return layer_->opacity(); }
// The opacity on screen at this moment. Without animations, or with an opacity animation that has
// no end, the set value is the answer; otherwise the presentation value is clamped to 0 to 1, and
// one that isn't finite falls back to the set value.
CGFloat UIView::drawnAlpha() const {
  if (!layer_->hasAnimations() || layer_->animatesWithoutEnd("opacity")) return layer_->opacity();
  const CGFloat drawn = layer_->presentationDoubleForKeyPath("opacity");
  return std::isfinite(drawn) ? std::clamp<CGFloat>(drawn, 0, 1) : layer_->opacity();
}
CGFloat UIView::shownAlpha() const {
  const CGFloat drawn = drawnAlpha();
  return layer_->animatesKeyPath("opacity") ? std::max(drawn, alpha()) : drawn;
}
void UIView::setAlpha(CGFloat alpha) {
  platform::assertMainThread();
  layer_->setOpacity(static_cast<float>(std::clamp<CGFloat>(alpha, 0, 1)));
}
bool UIView::isHidden() const { return layer_->isHidden(); }
void UIView::setHidden(bool hidden) {
  platform::assertMainThread();
  layer_->setHidden(hidden);
}
std::shared_ptr<UIColor> UIView::backgroundColor() const { return backgroundColor_; }
void UIView::setBackgroundColor(std::shared_ptr<UIColor> color) {
  // Copied before the move on the next line; the other way round the view would keep a null
  // colour.
  backgroundColor_ = color;
  layer_->setBackgroundColor(std::move(color));
}
bool UIView::clipsToBounds() const { return layer_->masksToBounds(); }
void UIView::setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
bool UIView::isOpaque() const { return layer_->isOpaque(); }
void UIView::setOpaque(bool opaque) { layer_->setOpaque(opaque); }

std::shared_ptr<UIColor> UIView::tintColor() const {
  // Inherited from the superview; the platform's blue at the top.
  for (const UIView* v = this; v; v = v->parent_)
    if (v->tintColor_) return v->tintColor_;
  return UIColor::colorWithRedGreenBlueAlpha(0, 122.0 / 255, 1, 1);
}

// ---- drawing

void UIView::registerMethods(platform::MethodTable<UIView>& t) {
  // Registered by selector name, which is how drawRect reaches drawRectMessage: it boxes the
  // rectangle in an NSValue and sends the message, and the handler unboxes it.
  t.method("drawRect:", &UIView::drawRectMessage);
  t.method("actionForLayer:forKey:", &UIView::actionForLayerForKeyMessage);
}

void UIView::drawRectMessage(const Id& rect) {
  auto value = cast<NSValue>(rect);
  // An argument that yields no NSValue draws with CGRectZero.
  drawOwnContent(value ? value->CGRectValue() : CGRectZero);
}

void UIView::drawRect(const CGRect& rect) { performSelector("drawRect:", {NSValue::valueWithCGRect(rect)}); }

void UIView::setNeedsDisplay() { layer_->setNeedsDisplay(); }

// ---- tree

std::shared_ptr<UIView> UIView::superview() const {
  return parent_ ? std::static_pointer_cast<UIView>(parent_->self()) : nullptr;
}

std::shared_ptr<UIWindow> UIView::window() const {
  // Starts at the view itself, so a window answers with itself.
  for (const UIView* v = this; v; v = v->parent_)
    if (auto* w = dynamic_cast<const UIWindow*>(v))
      return std::static_pointer_cast<UIWindow>(const_cast<UIWindow*>(w)->self());
  return nullptr;
}

// A view counts as its own descendant. endEditing and removeFromSuperview rely on this to catch
// the case where the view itself is the first responder.
bool UIView::isDescendantOfView(const UIView* view) const {
  if (!view) return false;
  for (const UIView* v = this; v; v = v->parent_)
    if (v == view) return true;
  return false;
}

// Tells the root first, then its subviews, depth first. The new window is used only in the round
// before the change; the round after it carries no argument.
void UIView::notifyWindowChange(UIView& root, UIWindow* newWindow, bool after) {
  if (after) root.didMoveToWindow();
  else root.willMoveToWindow(newWindow);
  // A copy, because the hooks may add or remove subviews; it also keeps each one alive while it is
  // told.
  auto subs = root.subviews_;
  for (auto& s : subs) notifyWindowChange(*s, newWindow, after);
}

// Unlinks the view and its layer without sending any hook. The superview's entry may be the last
// owner, so a caller that goes on using the view must hold it itself, as insertSubviewAt and
// removeFromSuperview do.
void UIView::detachFromSuperview() {
  UIView* parent = parent_;
  if (!parent) return;
  auto& subs = parent->subviews_;
  auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& v) { return v.get() == this; });
  std::shared_ptr<UIView> held;  // keeps this view alive until the end of this call
  if (it != subs.end()) {
    held = *it;
    subs.erase(it);
  }
  parent_ = nullptr;
  // A layer that has been put under some other layer in the meantime stays there.
  if (layer_->superlayer() == parent->layer_) layer_->removeFromSuperlayer();
}

void UIView::insertSubviewAt(const std::shared_ptr<UIView>& view, std::size_t index) {
  platform::assertMainThread();
  // Refuses null, the view itself and any of its ancestors: adding an ancestor would close a loop,
  // and the walks up parent_ would never end.
  if (!view || view.get() == this || isDescendantOfView(view.get())) return;
  // The argument may refer to an entry of a subview list that is about to change, so a pointer of
  // our own keeps the view alive and the reference out of play.
  auto keep = view;
  const bool sameParent = keep->parent_ == this;
  UIWindow* oldWindow = keep->window().get();
  auto newWindowPtr = window();
  UIWindow* newWindow = newWindowPtr.get();
  // Compared before anything moves. A move within one window sends no window hooks, even between
  // superviews.
  const bool windowChanges = oldWindow != newWindow;

  if (!sameParent) {
    // Leaving the old superview: it hears of it; the view hears of its new superview below.
    if (UIView* old = keep->parent_) {
      old->willRemoveSubview(keep.get());
      keep->detachFromSuperview();
    }
    keep->willMoveToSuperview(this);
  } else {
    auto it = std::find(subviews_.begin(), subviews_.end(), keep);
    std::size_t at = static_cast<std::size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // The index counts places before the removal, so those behind the old place shift down by one.
    // With A, B, C, moving A to index 2 leaves B, C and lowers the index to 1, which gives B, A,
    // C: A lands just below the view that stood at 2.
    if (index > at) --index;
  }
  if (windowChanges) notifyWindowChange(*keep, newWindow, false);

  // Clamped only here because the hooks above may have changed the list, and because
  // insertSubviewAtIndex passes on indexes past the end.
  index = std::min(index, subviews_.size());
  // The layer goes below the layer of the view now at that index, or on top.
  if (index < subviews_.size()) layer_->insertSublayerBelow(keep->layer_, subviews_[index]->layer_);
  else layer_->addSublayer(keep->layer_);
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->parent_ = this;

  // The platform's order: the window first, then the superview.
  if (windowChanges) notifyWindowChange(*keep, newWindow, true);
  if (!sameParent) keep->didMoveToSuperview();
  // Sent on a move within the same superview too, unlike didMoveToSuperview.
  didAddSubview(keep.get());
  setNeedsLayout();
}

// Adding a view that is already a subview brings it to the front: with three subviews the index 3
// becomes 2 once the view is taken out, which is the end of the list.
void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubviewAt(view, subviews_.size()); }

// A negative index means the back; one past the end means the front.
void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, std::int64_t index) {
  insertSubviewAt(view, index < 0 ? 0 : static_cast<std::size_t>(index));
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
  if (view == sibling) return;
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // When the sibling isn't a subview here, the view goes on top.
  insertSubviewAt(view, it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
  if (view == sibling) return;
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // When the sibling isn't a subview here, the view goes to the back.
  insertSubviewAt(view, it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin()));
}

void UIView::removeFromSuperview() {
  platform::assertMainThread();
  if (!parent_) return;
  // The superview may hold the last reference, and the hooks after the detach still need the view.
  auto keep = selfAs<UIView>();
  // A first responder inside gives up the keyboard.
  if (auto fr = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder()))
    if (fr->isDescendantOfView(this)) fr->resignFirstResponder();
  // Read while the view is still linked, since after the detach the walk up would no longer reach
  // the window. Outside a window, the window hooks are skipped.
  UIWindow* oldWindow = window().get();
  parent_->willRemoveSubview(this);
  willMoveToSuperview(nullptr);
  if (oldWindow) notifyWindowChange(*this, nullptr, false);
  detachFromSuperview();
  if (oldWindow) notifyWindowChange(*this, nullptr, true);
  didMoveToSuperview();
}

// Reorders the subview list and the layers together: hit testing follows the first and the layers'
// stacking the second, so they must agree. Unlike adding the view again, this sends no hooks and
// marks no layout.
void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
  platform::assertMainThread();
  if (!view || view->parent_ != this) return;
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
  layer_->addSublayer(keep->layer_);
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
  platform::assertMainThread();
  if (!view || view->parent_ != this) return;
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  // Index 0 is the back in both lists, as the last entry is the frontmost.
  subviews_.insert(subviews_.begin(), keep);
  layer_->insertSublayerAtIndex(keep->layer_, 0);
}

void UIView::replaceSubviewSlot(std::shared_ptr<UIView>& slot, std::shared_ptr<UIView> view) {
  // A previous view that has since moved to another superview is left there. A null new view just
  // empties the slot; any other goes on top of the existing subviews.
  if (isDirectSubview(slot)) slot->removeFromSuperview();
  slot = std::move(view);
  if (slot) addSubview(slot);
}

// Searches depth first, the view itself before its subviews, and the first match wins. Asking for
// 0 on a view whose own tag is 0 returns that view.
std::shared_ptr<UIView> UIView::viewWithTag(std::int64_t tag) {
  if (tag_ == tag) return selfAs<UIView>();
  for (const auto& s : subviews_)
    if (auto found = s->viewWithTag(tag)) return found;
  return nullptr;
}

// ---- layout

void UIView::setNeedsLayout() {
  platform::assertMainThread();
  needsLayout_ = true;
  // One entry in the list is enough. layoutIfNeeded clears only needsLayout_, so a view laid out
  // early and marked again before the pass is still served by its old entry.
  if (queuedForLayout_) return;
  auto me = selfAs<UIView>();
  if (!me) return;  // a view no shared pointer holds (yet) is laid out on request
  queuedForLayout_ = true;
  dirtyViews().push_back(me);
  // The task owns the token and this side only watches it. If the queue drops the task unrun, the
  // token expires and the next view to join the list queues a new pass, where a plain flag would
  // stay set for good.
  if (queuedPass().expired()) {
    auto token = std::make_shared<int>(0);
    queuedPass() = token;
    DispatchQueue::main().async([token] { runLayoutPass(); });
  }
}

void UIView::runQueuedLayout() {
  // Cleared before the layout, so a view that marks itself again while laying out can join the
  // list for the next pass.
  queuedForLayout_ = false;
  layoutIfNeeded();
}

void UIView::layoutIfNeeded() {
  platform::assertMainThread();
  // A layout hook may remove this view from the tree and drop its last other owner.
  auto keep = self();
  if (needsLayout_) {
    // Cleared first, so a mark made during the layout survives it; clearing afterwards would lose
    // that request.
    needsLayout_ = false;
    auto vc = viewController_.lock();
    if (vc) vc->viewWillLayoutSubviews();
    layoutSubviews();
    // Subviews placed by constraints take their frames from this view's new bounds.
    for (const auto& sub : subviews_) {
      if (sub->layoutConstraints_) {
        // Constraints that cannot be resolved leave the frames as layoutSubviews set them.
        (void)UIViewConstraints::resolveSubviewConstraints(*this);
        // One call resolves the constraints of this view's subviews, so the first constrained one
        // found is enough. Leaving the loop also means the list isn't walked any further after the
        // call.
        break;
      }
    }
    if (vc) vc->viewDidLayoutSubviews();
  }
  // Goes down even when this view needed nothing, as a deeper view may be marked. Subviews resized
  // just above were marked by setFrame and are laid out in this same call. The copy guards against
  // layouts that change the tree.
  auto subs = subviews_;
  for (auto& s : subs) s->layoutIfNeeded();
}

// The base answer is the current size, so sizeToFit changes nothing unless a subclass gives its
// own.
CGSize UIView::sizeThatFits(CGSize) const { return bounds().size; }

void UIView::sizeToFit() {
  CGSize s = sizeThatFits(bounds().size);
  CGRect f = frame();
  f.size = s;
  setFrame(f);
}

// ---- points and touches

bool UIView::pointInsideWithEvent(CGPoint point, const Id&) const { return CGRectContainsPoint(bounds(), point); }

namespace {
// A point of the view's own coordinates in the coordinates of its top-most superview.
CGPoint toRoot(const UIView* v, CGPoint p) {
  while (v) {
    CGRect b = v->bounds();
    CGRect f = v->frame();
    // Each level adds the frame's origin and takes off the bounds' origin. A point (5, 5) in a
    // view at (10, 20) is (15, 25) in its superview; if that one sits at (0, 64) with its bounds
    // scrolled to y 100, the result is (15, -11). The topmost view's own origin is included.
    p.x += f.origin.x - b.origin.x;
    p.y += f.origin.y - b.origin.y;
    auto parent = v->superview();
    if (!parent) break;
    v = parent.get();
  }
  return p;
}
}  // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
  CGPoint root = toRoot(this, point);
  if (!view) {
    // The window's coordinates: the window itself sits at the origin of the screen.
    return root;
  }
  // Both points are taken to the root and subtracted: with the point at (110, 220) there and the
  // view's zero at (100, 200), the answer is (10, 20).
  CGPoint origin = toRoot(view, CGPointZero);
  return {root.x - origin.x, root.y - origin.y};
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
  // Without a view, the point is taken as already in root coordinates, the mirror of
  // convertPointToView.
  CGPoint root = view ? toRoot(view, point) : point;
  CGPoint origin = toRoot(this, CGPointZero);
  return {root.x - origin.x, root.y - origin.y};
}

CGRect UIView::convertRectToView(const CGRect& rect, const UIView* view) const {
  // Only the origin is converted; the size passes through as it is.
  return CGRect{convertPointToView(rect.origin, view), rect.size};
}

CGRect UIView::convertRectFromView(const CGRect& rect, const UIView* view) const {
  return CGRect{convertPointFromView(rect.origin, view), rect.size};
}

// Checks the whole chain of superviews, since one hidden, disabled or nearly clear ancestor cuts
// off everything below it. It reads the set alpha, not the one being drawn.
bool UIView::canReceiveTouches() const {
  for (const UIView* v = this; v; v = v->parent_)
    if (v->isHidden() || !v->userInteractionEnabled_ || v->alpha() < 0.01) return false;
  return true;
}

bool UIView::animationHoldsTouches() const { return layer_->viewAnimationHoldsTouches(); }

std::shared_ptr<UIView> UIView::hitTestWithEvent(CGPoint point, const Id& event) {
  // Tested before the subviews are asked, so a subview's part outside this view's bounds gets no
  // touch unless pointInsideWithEvent says otherwise.
  if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || !pointInsideWithEvent(point, event)) return nullptr;
  const auto* aim = dynamic_cast<const UIEvent*>(event.get());
  // The condition reads as (aim and aimed at rest) ? goneAtRest : animationHoldsTouches. A touch
  // aimed at rest thus ignores animations that hold touches now and asks whether the view will be
  // gone instead. Null drops the whole subtree, so a view behind it may take the touch.
  if (aim && aim->isAimedAtRest() ? aim->goneAtRest(*this) : animationHoldsTouches()) return nullptr;
  auto keep = subviews_;  // a view may leave the tree while it is asked
  // From last to first, because later subviews lie in front. The point is converted to each one's
  // coordinates, and a null answer passes the touch on to the next behind.
  for (auto it = keep.rbegin(); it != keep.rend(); ++it) {
    const auto& sub = *it;
    if (auto hit = sub->hitTestWithEvent(sub->convertPointFromView(point, this), event)) return hit;
  }
  return selfAs<UIView>();
}

// True when nothing inside is being edited; otherwise the first responder's own answer, which may
// be a refusal.
bool UIView::endEditing(bool) {
  if (auto fr = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder()))
    if (fr->isDescendantOfView(this)) return fr->resignFirstResponder();
  return true;
}

// ---- gestures and motion effects

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  if (!recognizer) return;
  // A recogniser belongs to one view at a time. It leaves the old view first, as that removal
  // clears its view, which setView below then sets to this one.
  if (UIView* old = recognizer->viewAddedTo(); old && old != this) old->removeGestureRecognizer(recognizer);
  if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) == gestureRecognizers_.end())
    gestureRecognizers_.push_back(recognizer);
  recognizer->setView(this);
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
  // One that isn't on this view is left alone, so removing it here can't detach it from the view
  // it is on. For one found, the view is cleared before the erase, which may destroy it.
  if (it == gestureRecognizers_.end()) return;
  (*it)->setView(nullptr);
  gestureRecognizers_.erase(it);
}

void UIView::addMotionEffect(const std::shared_ptr<UIMotionEffect>& effect) {
  if (effect && std::find(motionEffects_.begin(), motionEffects_.end(), effect) == motionEffects_.end())
    motionEffects_.push_back(effect);
}

void UIView::removeMotionEffect(const std::shared_ptr<UIMotionEffect>& effect) {
  auto it = std::find(motionEffects_.begin(), motionEffects_.end(), effect);
  if (it != motionEffects_.end()) motionEffects_.erase(it);
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
  // A view with a living controller passes events to it; the others pass them to their superview,
  // and the chain ends with null at the top.
  if (auto vc = viewController_.lock()) return vc;
  return superview();
}

// ---- layer actions

Id UIView::actionForLayerForKey(const std::shared_ptr<CALayer>& layer, const std::string& key) {
  auto* ctx = platform::ui::currentViewAnimation();
  // A null answer gives no animation. It comes outside any animation, for a duration of 0 (how
  // performWithoutAnimation silences changes) and for layers other than the view's own.
  if (!ctx || ctx->duration <= 0 || !layer || layer != layer_) return nullptr;
  auto a = CABasicAnimation::animationWithKeyPath(key);
  a->setDuration(ctx->duration);
  if (ctx->delay > 0) {
    a->setBeginTime(CACurrentMediaTime() + ctx->delay);
    a->setFillMode(kCAFillModeBackwards);  // the old value shows until the animation starts
  }
  a->setTimingFunction(ctx->timing);
  if (ctx->repeat) a->setRepeatCount(ctx->repeatCount);
  a->setAutoreverses(ctx->autoreverse);
  return a;
}

// ---- animation blocks

void UIView::animateWithDurationAnimations(double duration, std::function<void()> animations) {
  animateWithDurationDelayOptionsAnimationsCompletion(duration, 0, UIViewAnimationOptionCurveEaseInOut,
                                                      std::move(animations), nullptr);
}

void UIView::animateWithDurationAnimationsCompletion(double duration, std::function<void()> animations,
                                                     std::function<void(bool)> completion) {
  animateWithDurationDelayOptionsAnimationsCompletion(duration, 0, UIViewAnimationOptionCurveEaseInOut,
                                                      std::move(animations), std::move(completion));
}

void UIView::animateWithDurationDelayOptionsAnimationsCompletion(double duration, double delay, std::uint64_t options,
                                                                 std::function<void()> animations,
                                                                 std::function<void(bool)> completion) {
  platform::assertMainThread();
  platform::ui::ViewAnimationSettings s;
  // While animations are disabled the duration is 0, so the changes apply without being animated;
  // the group is still closed as usual.
  s.duration = duration > 0 && animationsDisabled == 0 ? duration : 0;
  s.delay = delay > 0 ? delay : 0;
  // Bits 16 and 17 of the options hold the curve: 2 << 16 is 131072, which shifts back to 2, ease
  // out.
  s.timing = timingForCurve(static_cast<std::int64_t>((options >> 16) & 3));
  s.repeat = options & UIViewAnimationOptionRepeat;
  s.autoreverse = options & UIViewAnimationOptionAutoreverse;
  s.beginFromCurrentState = options & UIViewAnimationOptionBeginFromCurrentState;
  // Touches are held by default; the option to allow interaction turns that off.
  s.holdsTouches = !(options & UIViewAnimationOptionAllowUserInteraction);
  auto group = std::make_shared<platform::ui::AnimationGroup>([completion = std::move(completion)](bool finished) {
    if (completion) completion(finished);
  });
  s.group = group;
  platform::ui::pushViewAnimation(std::move(s));
  // The settings apply only to changes made while they are on the stack, so the block runs between
  // push and pop. The group is closed last, once the block has made its changes.
  if (animations) animations();
  platform::ui::popViewAnimation();
  group->close();
}

void UIView::animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
    double duration, double delay, double /*dampingRatio*/, double /*velocity*/, std::uint64_t options,
    std::function<void()> animations, std::function<void(bool)> completion) {
  // Runs as a plain animation with the curve from the options; the damping and the velocity don't
  // shape it.
  animateWithDurationDelayOptionsAnimationsCompletion(duration, delay, options, std::move(animations),
                                                      std::move(completion));
}

void UIView::setAnimationRepeatCount(float count) {
  // Read when a change makes its animation and only if repeating was asked for, so call it inside
  // the block, before the changes it should cover.
  if (auto* s = platform::ui::currentViewAnimation()) s->repeatCount = count;
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
  platform::assertMainThread();
  // The counter gives a duration of 0 to animations begun inside the actions, while the pushed
  // settings cover the outer animation for direct changes; each handles a case the other misses. A
  // counter rather than a flag lets calls nest.
  ++animationsDisabled;
  platform::ui::ViewAnimationSettings s;  // duration 0: nothing is animated
  platform::ui::pushViewAnimation(std::move(s));
  if (actions) actions();
  platform::ui::popViewAnimation();
  --animationsDisabled;
}

// ---- old-style animations

void UIView::beginAnimationsContext(const Id& animationID, const Id& context) {
  platform::assertMainThread();
  auto anim = std::make_shared<OldStyleAnimation>();
  anim->animationID = animationID;
  anim->context = context;
  platform::ui::ViewAnimationSettings s;
  s.duration = animationsDisabled == 0 ? 0.2 : 0;
  s.timing = timingForCurve(UIViewAnimationCurveEaseInOut);
  // The block shares ownership of the record, so it outlives its place on the stack. Delegate and
  // selector are read when the group ends, which is why they can be set at any time between begin
  // and commit.
  s.group = std::make_shared<platform::ui::AnimationGroup>([anim](bool finished) {
    Id delegate = anim->delegate.lock();
    if (!delegate || anim->stopSelector.empty() || !delegate->respondsToSelector(anim->stopSelector)) return;
    delegate->performSelector(anim->stopSelector, {anim->animationID, NSNumber::make(finished), anim->context});
  });
  platform::ui::pushViewAnimation(std::move(s));
  // Settings and record are pushed as a pair, and commitAnimations pops both, so begin and commit
  // must match and nest.
  oldStyleAnimations().push_back(std::move(anim));
}

void UIView::commitAnimations() {
  platform::assertMainThread();
  auto& open = oldStyleAnimations();
  if (open.empty()) return;
  auto anim = std::move(open.back());
  open.pop_back();
  auto* s = platform::ui::currentViewAnimation();
  // Copied out before the pop, because the pointer refers to the settings on the stack.
  auto group = s ? s->group : nullptr;
  const double duration = s ? s->duration : 0;
  auto timing = s ? s->timing : nullptr;
  platform::ui::popViewAnimation();
  if (!group) return;
  // The transition uses the duration and curve as they stand at commit, whereas property changes
  // use those in force when they were made. A duration of 0 skips it.
  if (auto view = anim->transitionView.lock(); view && anim->transition != UIViewAnimationTransitionNone && duration > 0) {
    auto t = CATransition::animation();
    switch (anim->transition) {
      case UIViewAnimationTransitionFlipFromLeft: t->setType("flip"); t->setSubtype(kCATransitionFromLeft); break;
      case UIViewAnimationTransitionFlipFromRight: t->setType("flip"); t->setSubtype(kCATransitionFromRight); break;
      case UIViewAnimationTransitionCurlUp: t->setType("pageCurl"); break;
      default: t->setType("pageUnCurl"); break;
    }
    t->setDuration(duration);
    t->setTimingFunction(timing);
    // Joined to the group before it is closed, so that the transition is part of what the group
    // reports on.
    platform::ui::addAnimationInGroup(*view->layer(), t, "transition", group);
  }
  group->close();
}

void UIView::setAnimationDuration(double duration) {
  // Ignored while animations are disabled, so the 0 set by beginAnimationsContext stays.
  if (auto* s = currentOldStyleSettings(); s && animationsDisabled == 0) s->duration = duration > 0 ? duration : 0;
}

void UIView::setAnimationDelay(double delay) {
  if (auto* s = currentOldStyleSettings()) s->delay = delay > 0 ? delay : 0;
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
  if (auto* s = currentOldStyleSettings()) s->timing = timingForCurve(curve);
}

void UIView::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
  if (auto* s = currentOldStyleSettings()) s->beginFromCurrentState = fromCurrentState;
}

void UIView::setAnimationTransitionForViewCache(UIViewAnimationTransition transition, const std::shared_ptr<UIView>& view,
                                                bool /*cache*/) {
  if (auto* a = currentOldStyle()) {
    // Only noted here and started by commitAnimations; a second call before the commit replaces
    // the first.
    a->transition = transition;
    a->transitionView = view;
  }
}

void UIView::setAnimationDelegate(const Id& delegate) {
  if (auto* a = currentOldStyle()) a->delegate = delegate;
}

void UIView::setAnimationDidStopSelector(const std::string& selector) {
  if (auto* a = currentOldStyle()) a->stopSelector = selector;
}

// ---- description

void UIView::describeDetails(std::string&) const {}

std::string UIView::description() const {
  CGRect f = frame();
  std::string out = std::string("<") + className() + ": frame = (" + CGFloatRoundedDescription(f.origin.x) + " " +
                    CGFloatRoundedDescription(f.origin.y) + "; " + CGFloatRoundedDescription(f.size.width) + " " +
                    CGFloatRoundedDescription(f.size.height) + ")";
  // Lets a subclass add its own details right after the frame, ahead of the parts common to views.
  // Those follow only when they differ from the plain case: tag 0, not hidden, alpha 1, identity
  // transform.
  describeDetails(out);
  if (tag_ != 0) out += "; tag = " + std::to_string(tag_);
  if (isHidden()) out += "; hidden = YES";
  if (const CGFloat shown = shownAlpha(); shown != 1) out += "; alpha = " + CGFloatRoundedDescription(shown);
  if (!CGAffineTransformIsIdentity(transform())) out += "; transform = " + CGAffineTransformRoundedDescription(transform());
  return out + ">";
}

void UIView::describeTree(std::string& out, int depth, const std::function<bool(const UIView&)>& leftOut) const {
  // Leaves out the whole subtree, not just this line. shownAlpha keeps a view that is only
  // starting to fade in, and an empty leftOut excludes nothing.
  if (isHidden() || shownAlpha() < 0.01 || (leftOut && leftOut(*this))) return;
  // Two spaces for each level, so a view at depth 3 is indented by 6.
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + description() + "\n";
  for (const auto& s : subviews_) s->describeTree(out, depth + 1, leftOut);
}

std::string UIView::visibleTreeDescription(const std::function<bool(const UIView&)>& leftOut) const {
  std::string out;
  describeTree(out, 0, leftOut);
  return out;
}
