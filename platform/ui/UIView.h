#pragma once
// The view: a rectangle in its superview's coordinates with a look, subviews and a layer.
// Headless: nothing is drawn; tests and the console read the view tree.
//
// Views are held by shared pointers: a view keeps its subviews, a subview knows its superview
// without keeping it. A tree may be built in constructors; a gesture recogniser added there
// knows its view once a shared pointer holds the view. Adding a subview walks only the tree it
// brings (which hears of its new window), never the tree it joins. The geometry lives in the view's layer (frame = f(bounds, centre, transform)). Changes
// of frame, bounds, centre, transform, alpha and background colour inside an animation block
// (animateWith...) become animations of the layer on the platform clock: the new values are the
// view's values at once, the completion runs when the clock passes the end, in time order.
//
// Layout: a view whose size changes, or that gains a subview, is marked; one task on the main
// queue then runs layoutSubviews for the marked views (layoutIfNeeded does it at once), as the
// handset lays out what is marked before it draws a frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CALayer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGeometry.h"
#include "platform/ui/UIResponder.h"

class UIGestureRecognizer;
class UIMotionEffect;
struct LayoutConstraintSet;
class UIViewController;
class UIWindow;

enum UIViewAnimationOptions : std::uint64_t {
  UIViewAnimationOptionLayoutSubviews = 1 << 0,
  UIViewAnimationOptionAllowUserInteraction = 1 << 1,
  UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
  UIViewAnimationOptionRepeat = 1 << 3,
  UIViewAnimationOptionAutoreverse = 1 << 4,
  UIViewAnimationOptionOverrideInheritedDuration = 1 << 5,
  UIViewAnimationOptionOverrideInheritedCurve = 1 << 6,
  UIViewAnimationOptionCurveEaseInOut = 0 << 16,
  UIViewAnimationOptionCurveEaseIn = 1 << 16,
  UIViewAnimationOptionCurveEaseOut = 2 << 16,
  UIViewAnimationOptionCurveLinear = 3 << 16,
  UIViewAnimationOptionTransitionNone = 0 << 20,
  UIViewAnimationOptionTransitionCrossDissolve = 5 << 20,
};

// The curves and transitions of the old-style animations (beginAnimationsContext ... commitAnimations).
enum UIViewAnimationCurve : std::int64_t {
  UIViewAnimationCurveEaseInOut = 0,
  UIViewAnimationCurveEaseIn = 1,
  UIViewAnimationCurveEaseOut = 2,
  UIViewAnimationCurveLinear = 3,
};

enum UIViewAnimationTransition : std::int64_t {
  UIViewAnimationTransitionNone = 0,
  UIViewAnimationTransitionFlipFromLeft = 1,
  UIViewAnimationTransitionFlipFromRight = 2,
  UIViewAnimationTransitionCurlUp = 3,
  UIViewAnimationTransitionCurlDown = 4,
};

enum UIViewAutoresizing : std::uint64_t {
  UIViewAutoresizingNone = 0,
  UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
  UIViewAutoresizingFlexibleWidth = 1 << 1,
  UIViewAutoresizingFlexibleRightMargin = 1 << 2,
  UIViewAutoresizingFlexibleTopMargin = 1 << 3,
  UIViewAutoresizingFlexibleHeight = 1 << 4,
  UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum UIViewContentMode : std::int64_t {
  UIViewContentModeScaleToFill = 0,
  UIViewContentModeScaleAspectFit = 1,
  UIViewContentModeScaleAspectFill = 2,
  UIViewContentModeRedraw = 3,
  UIViewContentModeCenter = 4,
  UIViewContentModeTop = 5,
  UIViewContentModeBottom = 6,
  UIViewContentModeLeft = 7,
  UIViewContentModeRight = 8,
};

class UIView : public UIResponder {
  VELNORIA_OBJECT(UIView, UIResponder)
 public:
  UIView();
  explicit UIView(const CGRect& frame);
  ~UIView() override;

  // ---- geometry
  CGRect frame() const;
  virtual void setFrame(const CGRect& frame);
  CGRect bounds() const;
  virtual void setBounds(const CGRect& bounds);
  CGPoint center() const;
  void setCenter(CGPoint center);
  CGAffineTransform transform() const;
  void setTransform(const CGAffineTransform& t);

  // ---- look
  // Alpha is kept by the layer, as a 32-bit float. Touches go by it: it is the value the view
  // was given, which an animated change sets at once.
  CGFloat alpha() const;
  void setAlpha(CGFloat alpha);
  // The alpha the screen draws now, at the platform clock: the layer's opacity with its running
  // animations applied (a fade under way; a delayed fade-out still waiting shows the old value).
  // The drawing goes by it. A pulse that repeats without end (a breathing light) is no fade: the
  // view counts at its own alpha, as part of the picture all along.
  CGFloat drawnAlpha() const;
  // The alpha by which the view counts as shown, from the moment it is put up until it is drawn
  // gone: while an animation of its opacity runs, the larger of the drawn and the given alpha (a
  // fade-in counts whole at once, a fade-out until it has ended), else the drawn alpha. The
  // visible tree, the alpha a description names and the console's walks of the screen go by it.
  CGFloat shownAlpha() const;
  bool isHidden() const;
  virtual void setHidden(bool hidden);
  std::shared_ptr<UIColor> backgroundColor() const;
  virtual void setBackgroundColor(std::shared_ptr<UIColor> color);
  // How the view would follow its superview's size (UIViewAutoresizing bits): kept for the
  // code that sets it; the headless views are placed by their frames alone.
  std::uint64_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(std::uint64_t mask) { autoresizingMask_ = mask; }
  bool clipsToBounds() const;
  void setClipsToBounds(bool clips);
  bool isOpaque() const;
  void setOpaque(bool opaque);
  UIViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(UIViewContentMode m) { contentMode_ = m; }
  // The tint set on this view, else its superview's, else the platform's blue.
  std::shared_ptr<UIColor> tintColor() const;
  void setTintColor(std::shared_ptr<UIColor> c) { tintColor_ = std::move(c); }
  std::shared_ptr<UIColor> ownTintColor() const { return tintColor_; }
  std::int64_t tag() const { return tag_; }
  void setTag(std::int64_t tag) { tag_ = tag; }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  const std::shared_ptr<CALayer>& layer() const { return layer_; }

  // ---- drawing
  // What the view draws of its own, into the current context in its own coordinates: between
  // its background and its subviews when a snapshot renders its layer (CALayer::renderInContext).
  // "drawRect:" is an operation of the class's method table, so an exchange or a replacement
  // by name reaches every caller; this member sends it. Subclasses draw in drawOwnContent.
  void drawRect(const CGRect& rect);
  // What the view draws over its subviews (a table cell's separator and accessory), after them
  // when a snapshot renders its layer.
  void drawAboveSubviews(const CGRect& rect) { drawOwnContentAboveSubviews(rect); }
  // Marks the layer for display: on the next turn of the main queue it asks the view's
  // displayLayer (once, however often it was marked).
  virtual void setNeedsDisplay();
  // The layer asks for its contents. Views keep no backing store here, so a plain view does
  // nothing; a view that makes its layer's contents itself overrides it.
  virtual void displayLayer(const std::shared_ptr<CALayer>& /*layer*/) {}

  // ---- the tree
  std::shared_ptr<UIView> superview() const;
  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  // The window the view is in, or null.
  std::shared_ptr<UIWindow> window() const;
  // Adding a view takes it from its current superview; adding a subview again brings it to the
  // front. A view cannot become a subview of itself or of one of its own subviews.
  void addSubview(const std::shared_ptr<UIView>& view);
  void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, std::int64_t index);
  // Above / below a subview; when `sibling` is not a subview, at the front / back.
  void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
  void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const std::shared_ptr<UIView>& view);
  void sendSubviewToBack(const std::shared_ptr<UIView>& view);
  bool isDescendantOfView(const UIView* view) const;  // true for the view itself
  bool isDirectSubview(const std::shared_ptr<UIView>& view) const { return view && view->parent_ == this; }
  // This view or the first view below it (depth first, in order) with the tag.
  std::shared_ptr<UIView> viewWithTag(std::int64_t tag);

  // ---- hooks for subclasses
  virtual void willMoveToSuperview(UIView* /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(UIWindow* /*newWindow*/) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(UIView* /*subview*/) {}
  virtual void willRemoveSubview(UIView* /*subview*/) {}

  // ---- layout
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return needsLayout_; }
  // Whether a view marked for layout still waits for the layout pass: the main-queue task that
  // lays the marked views out, as the handset does before it draws its next frame. A tree read
  // while this is true is not yet the one the next frame shows.
  static bool awaitsLayoutPass();
  virtual void layoutSubviews() {}
  // The size that suits the view's content within `size`; a plain view keeps its own size.
  virtual CGSize sizeThatFits(CGSize size) const;
  // Resizes the view to sizeThatFits(its size), keeping its origin.
  void sizeToFit();
  // The view's auto-layout constraints (platform/ui/LayoutConstraints.h), resolved into its frame
  // when its superview lays out.
  std::shared_ptr<LayoutConstraintSet> layoutConstraintSet() const { return layoutConstraints_; }
  void setLayoutConstraintSet(std::shared_ptr<LayoutConstraintSet> set) { layoutConstraints_ = std::move(set); }

  // ---- points and touches
  // The inside test at a point in the view's own coordinates (its bounds).
  virtual bool pointInsideWithEvent(CGPoint point, const Id& event) const;
  // Between this view's coordinates and another's (null: the window's); transforms are not applied.
  CGPoint convertPointToView(CGPoint point, const UIView* view) const;
  CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
  CGRect convertRectToView(const CGRect& rect, const UIView* view) const;
  CGRect convertRectFromView(const CGRect& rect, const UIView* view) const;
  // Whether a touch can reach the view: it and every view above it are shown (not hidden, alpha
  // at least 0.01) and take touches.
  bool canReceiveTouches() const;
  // The deepest view of this tree that a touch at the point (in this view's coordinates) lands
  // on: shown (not hidden, alpha at least 0.01), taking touches, not held from them by an
  // animation (animationHoldsTouches) and holding the point; the frontmost subview first. Null
  // when this view itself is not such a view. An event aimed at rest (UIEvent::aimedAtRest) takes
  // the views as they stand once the animations under way have ended instead: none is held by an
  // animation, and the views it names gone are passed over with what they hold.
  virtual std::shared_ptr<UIView> hitTestWithEvent(CGPoint point, const Id& event);
  // Whether an animation block under way moves the view or fades it (its frame, centre, bounds,
  // transform or alpha) and was begun without UIViewAnimationOptionAllowUserInteraction: until
  // it ends, a touch passes over the view and everything inside it. Layer animations and the
  // old-style animations hold no touch.
  bool animationHoldsTouches() const;
  // Ends editing in this view's tree: its first responder gives up the keyboard.
  bool endEditing(bool force);

  // ---- gestures and motion effects
  void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
  void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
  const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }
  void addMotionEffect(const std::shared_ptr<UIMotionEffect>& effect);
  void removeMotionEffect(const std::shared_ptr<UIMotionEffect>& effect);
  const std::vector<std::shared_ptr<UIMotionEffect>>& motionEffects() const { return motionEffects_; }

  // ---- responder chain
  std::shared_ptr<UIResponder> nextResponder() const override;
  // The controller whose root view this is (set by the controller).
  std::shared_ptr<UIViewController> viewController() const { return viewController_.lock(); }
  void setViewController(const std::shared_ptr<UIViewController>& vc) { viewController_ = vc; }

  // ---- layer actions
  // The animation for a change of the view's layer's key: inside an animation block, a basic
  // animation of the key with the block's duration, delay, curve, repeat and reversal (the layer
  // fills in the old and new values); elsewhere nil. "actionForLayer:forKey:" is an operation of
  // the class's method table: the layer sends it by name, so an exchange reaches every change.
  Id actionForLayerForKey(const std::shared_ptr<CALayer>& layer, const std::string& key);

  // ---- animation blocks (class operations, main thread)
  static void animateWithDurationAnimations(double duration, std::function<void()> animations);
  static void animateWithDurationAnimationsCompletion(double duration, std::function<void()> animations,
                                                      std::function<void(bool)> completion);
  // The changes made inside `animations` are animated over `duration` after `delay`, with the
  // options' curve, repeat and reversal; `completion` gets whether every animation ran to its
  // end. Without any animated change it runs on the next turn of the main queue. A view the
  // block moves or fades takes no touch until its animations end, unless the options hold
  // UIViewAnimationOptionAllowUserInteraction (animationHoldsTouches).
  static void animateWithDurationDelayOptionsAnimationsCompletion(double duration, double delay, std::uint64_t options,
                                                                  std::function<void()> animations,
                                                                  std::function<void(bool)> completion);
  // A spring animation: as the block above (the new values at once, the completion when the
  // clock passes the end of `duration`); the damping ratio and the initial velocity shape only
  // the path, which nothing here draws.
  static void animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
      double duration, double delay, double dampingRatio, double velocity, std::uint64_t options,
      std::function<void()> animations, std::function<void(bool)> completion);
  // Inside a block with the repeat option: how many times the block's animations repeat.
  static void setAnimationRepeatCount(float count);
  static void performWithoutAnimation(const std::function<void()>& actions);

  // ---- old-style animations (class operations, main thread)
  // The changes made between beginAnimationsContext and commitAnimations animate as a block's
  // do. The setters act on the innermost open animation and count for the changes made after
  // them (0.2 s, no delay, ease in and out unless set). When every animation of the group has
  // stopped, the delegate (not kept) is sent the stop selector by name with the animation's name
  // (`animationID`, may be null), whether all finished (a number) and `context`; a selector the
  // delegate does not answer is not sent. A transition other than none is a transition
  // animation of the view's layer, added at the commit with the animation's duration.
  static void beginAnimationsContext(const Id& animationID, const Id& context);
  static void commitAnimations();
  static void setAnimationDuration(double duration);
  static void setAnimationDelay(double delay);
  static void setAnimationCurve(UIViewAnimationCurve curve);
  static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
  static void setAnimationTransitionForViewCache(UIViewAnimationTransition transition,
                                                 const std::shared_ptr<UIView>& view, bool cache);
  static void setAnimationDelegate(const Id& delegate);
  static void setAnimationDidStopSelector(const std::string& selector);

  static void registerMethods(platform::MethodTable<UIView>& t);

  // ---- description
  // "<UILabel: frame = (10 20; 100 20); text = 'abc'; tag = 3>", without an address.
  std::string description() const override;
  // The view and every view below it that is shown, one a line, indented two spaces a level;
  // views for which `leftOut` answers true are left out with everything inside them.
  std::string visibleTreeDescription(const std::function<bool(const UIView&)>& leftOut = {}) const;

 protected:
  // Each view kind adds what identifies it after the common fields ("; text = 'abc'").
  virtual void describeDetails(std::string& out) const;
  // The drawing behind the "drawRect:" entry of UIView's method table; a plain view draws nothing.
  virtual void drawOwnContent(const CGRect& /*rect*/) {}
  virtual void drawOwnContentAboveSubviews(const CGRect& /*rect*/) {}

 private:
  void drawRectMessage(const Id& rect);
  Id actionForLayerForKeyMessage(std::shared_ptr<CALayer> layer, std::string key) { return actionForLayerForKey(layer, key); }

 private:
  void insertSubviewAt(const std::shared_ptr<UIView>& view, std::size_t index);
  void runQueuedLayout();
  static void runLayoutPass();
  void detachFromSuperview();
  void describeTree(std::string& out, int depth, const std::function<bool(const UIView&)>& leftOut) const;
  static void notifyWindowChange(UIView& root, UIWindow* newWindow, bool after);

  std::shared_ptr<CALayer> layer_;
  UIView* parent_ = nullptr;  // the superview, which keeps this view; cleared when it goes
  std::vector<std::shared_ptr<UIView>> subviews_;
  std::weak_ptr<UIViewController> viewController_;
  std::shared_ptr<UIColor> backgroundColor_;
  std::shared_ptr<UIColor> tintColor_;
  UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
  std::int64_t tag_ = 0;
  bool userInteractionEnabled_ = true;
  std::uint64_t autoresizingMask_ = 0;
  bool needsLayout_ = true;  // a new view is laid out once before it shows
  bool queuedForLayout_ = false;
  std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
  std::vector<std::shared_ptr<UIMotionEffect>> motionEffects_;
  std::shared_ptr<LayoutConstraintSet> layoutConstraints_;

 protected:
  // A view kept in a member and shown as a subview: the old one leaves, the new one (if any) is
  // added on top.
  void replaceSubviewSlot(std::shared_ptr<UIView>& slot, std::shared_ptr<UIView> view);
  // Subclasses that do not take touches by default (labels, image views) clear it.
  void setDefaultUserInteraction(bool enabled) { userInteractionEnabled_ = enabled; }
};

// Text of a value in a description: 'abc' with quotes.
std::string UIDescriptionQuote(const std::string& text);
// The same for a text of several lines by design (an alert's title and message).
std::string UIDescriptionQuoteLines(const std::string& text);

// While one lives, descriptions made on its thread quote their texts with its function
// instead (`lines` for UIDescriptionQuoteLines), so that whoever prints a description can tell the
// texts it shows from the rest; the one made before it holds again once it has gone.
//
//   const UIDescriptionQuoting quoting([](const std::string& text, bool lines) { return ...; });
//   std::string tree = window->visibleTreeDescription();
class UIDescriptionQuoting {
 public:
  using Quote = std::function<std::string(const std::string& text, bool lines)>;
  explicit UIDescriptionQuoting(Quote quote);
  ~UIDescriptionQuoting();
  UIDescriptionQuoting(const UIDescriptionQuoting&) = delete;
  UIDescriptionQuoting& operator=(const UIDescriptionQuoting&) = delete;

 private:
  Quote before_;
};
