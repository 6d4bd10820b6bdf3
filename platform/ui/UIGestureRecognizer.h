#pragma once
// Gesture recognisers (tap, swipe, pan, screen-edge pan, long press) with target-action.
// Headless: a test or the console performs the gesture (simulateTap, simulateSwipe, ...); the
// recogniser then goes through the states the platform's would and sends its actions. A gesture
// does nothing when the recogniser is disabled, has no view, its view cannot take touches, or its
// delegate does not let it receive the touch.
//
// The delegate (not kept) also answers the failure requirements between two recognisers; the
// stand-in runs one gesture at a time, so they are asked through shouldRequireFailureOf... and
// shouldBeRequiredToFailBy... (a test, or code that arbitrates, asks them).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

class UIView;

enum UIGestureRecognizerState : std::int64_t {
  UIGestureRecognizerStatePossible = 0,
  UIGestureRecognizerStateBegan = 1,
  UIGestureRecognizerStateChanged = 2,
  UIGestureRecognizerStateEnded = 3,
  UIGestureRecognizerStateCancelled = 4,
  UIGestureRecognizerStateFailed = 5,
  UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

class UIGestureRecognizer;

// The recogniser's delegate; every call is optional.
class UIGestureRecognizerDelegate {
 public:
  virtual ~UIGestureRecognizerDelegate() = default;
  // gestureRecognizer:shouldReceiveTouch:: NO and the recogniser sees no gesture.
  virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& /*recognizer*/, const Id& /*touch*/) {
    return true;
  }
  // gestureRecognizer:shouldRequireFailureOfGestureRecognizer:.
  virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(UIGestureRecognizer& /*recognizer*/,
                                                                        UIGestureRecognizer& /*other*/) {
    return false;
  }
  // gestureRecognizer:shouldBeRequiredToFailByGestureRecognizer:.
  virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(UIGestureRecognizer& /*recognizer*/,
                                                                          UIGestureRecognizer& /*other*/) {
    return false;
  }
};

class UIGestureRecognizer : public NSObject {
  VELNORIA_OBJECT(UIGestureRecognizer, NSObject)
 public:
  using Block = std::function<void(UIGestureRecognizer&)>;
  UIGestureRecognizer() = default;
  // Sends `action` to `target` (with the recogniser as its argument when the name ends with a
  // colon). Targets are not kept.
  UIGestureRecognizer(const Id& target, const std::string& action) { addTargetAction(target, action); }

  void addTargetAction(const Id& target, const std::string& action);
  void removeTargetAction(const Id& target, const std::string& action);
  void addActionBlock(Block block) { blocks_.push_back(std::move(block)); }

  // The view the recogniser is added to, once a shared pointer holds that view (a recogniser
  // added in the view's constructor has it from then on).
  std::shared_ptr<UIView> view() const;
  // By UIView::addGestureRecognizer and removeGestureRecognizer, and the view's destructor.
  void setView(UIView* v) { view_ = v; }
  UIView* viewAddedTo() const { return view_; }
  UIGestureRecognizerState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool d) { delaysTouchesBegan_ = d; }
  std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& d) { delegate_ = d; }
  // The delegate's answers (NO without a delegate).
  bool shouldRequireFailureOfGestureRecognizer(UIGestureRecognizer& other);
  bool shouldBeRequiredToFailByGestureRecognizer(UIGestureRecognizer& other);
  // The gesture's point in another view's coordinates (null: the window's).
  CGPoint locationInView(const UIView* view) const;
  std::size_t numberOfTouches() const { return touches_; }

 protected:
  bool canFire() const;
  // The same, with the delegate asked about a touch at `point` of the view, on the view under it.
  bool canFireAt(CGPoint point) const;
  // Moves to `state` at `location` (in the recogniser's view) and sends the actions.
  void deliver(UIGestureRecognizerState state, CGPoint location, std::size_t touches = 1);
  CGPoint viewCenter() const;

 private:
  struct Target {
    WeakId target;
    std::string action;
  };
  std::vector<Target> targets_;
  std::vector<Block> blocks_;
  UIView* view_ = nullptr;  // the view keeps the recogniser and clears this when it goes
  UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
  CGPoint location_;
  std::size_t touches_ = 0;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
};

class UITapGestureRecognizer : public UIGestureRecognizer {
  VELNORIA_OBJECT(UITapGestureRecognizer, UIGestureRecognizer)
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  std::size_t numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(std::size_t n) { taps_ = n; }
  std::size_t numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(std::size_t n) { touchesRequired_ = n; }
  // A tap at a point of the view (its centre by default); true when it was recognised.
  bool simulateTapAt(CGPoint point);
  bool simulateTap();

 private:
  std::size_t taps_ = 1;
  std::size_t touchesRequired_ = 1;
};

enum UISwipeGestureRecognizerDirection : std::uint64_t {
  UISwipeGestureRecognizerDirectionRight = 1 << 0,
  UISwipeGestureRecognizerDirectionLeft = 1 << 1,
  UISwipeGestureRecognizerDirectionUp = 1 << 2,
  UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
  VELNORIA_OBJECT(UISwipeGestureRecognizer, UIGestureRecognizer)
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  std::uint64_t direction() const { return direction_; }
  void setDirection(std::uint64_t d) { direction_ = d; }
  std::size_t numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(std::size_t n) { touchesRequired_ = n; }
  // A swipe in one direction; recognised only when the recogniser watches that direction.
  bool simulateSwipe(UISwipeGestureRecognizerDirection direction);

 private:
  std::uint64_t direction_ = UISwipeGestureRecognizerDirectionRight;
  std::size_t touchesRequired_ = 1;
};

class UIPanGestureRecognizer : public UIGestureRecognizer {
  VELNORIA_OBJECT(UIPanGestureRecognizer, UIGestureRecognizer)
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  std::size_t minimumNumberOfTouches() const { return minTouches_; }
  void setMinimumNumberOfTouches(std::size_t n) { minTouches_ = n; }
  std::size_t maximumNumberOfTouches() const { return maxTouches_; }
  void setMaximumNumberOfTouches(std::size_t n) { maxTouches_ = n; }
  // The movement since the pan began (or since setTranslationInView), in the view's coordinates.
  CGPoint translationInView(const UIView* view) const;
  void setTranslationInView(CGPoint translation, const UIView* view);
  CGPoint velocityInView(const UIView* view) const;
  // A pan of `touches` fingers through points of the view: began at the first, changed at each
  // later one, ended at the last. False when the pan could not begin: a number of fingers outside
  // the minimum and maximum is not seen at all, and the delegate is asked about a touch on the
  // view under the first point.
  bool simulatePan(const std::vector<CGPoint>& points, std::size_t touches = 1);
  // One step of a pan, for tests that need a cancelled or failed end.
  bool simulatePanState(UIGestureRecognizerState state, CGPoint point, std::size_t touches = 1);

 protected:
  // Whether a pan may begin at the point of the view (any point for a plain pan).
  virtual bool canBeginAt(CGPoint /*point*/) const { return true; }

 private:
  std::size_t minTouches_ = 1;
  std::size_t maxTouches_ = SIZE_MAX;
  std::size_t panTouches_ = 1;
  CGPoint start_;
  CGPoint last_;
  CGPoint velocity_;
};

enum UIRectEdge : std::uint64_t {
  UIRectEdgeNone = 0,
  UIRectEdgeTop = 1 << 0,
  UIRectEdgeLeft = 1 << 1,
  UIRectEdgeBottom = 1 << 2,
  UIRectEdgeRight = 1 << 3,
  UIRectEdgeAll = 0xF,
};

// A pan that begins only within kEdgeWidth points of one of its edges of its view's bounds.
class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
  VELNORIA_OBJECT(UIScreenEdgePanGestureRecognizer, UIPanGestureRecognizer)
 public:
  static constexpr CGFloat kEdgeWidth = 20;
  using UIPanGestureRecognizer::UIPanGestureRecognizer;
  std::uint64_t edges() const { return edges_; }
  void setEdges(std::uint64_t e) { edges_ = e; }

 protected:
  bool canBeginAt(CGPoint point) const override;

 private:
  std::uint64_t edges_ = UIRectEdgeNone;
};

class UILongPressGestureRecognizer : public UIGestureRecognizer {
  VELNORIA_OBJECT(UILongPressGestureRecognizer, UIGestureRecognizer)
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double d) { minimumPressDuration_ = d; }
  // A press held past the minimum duration: began, then ended.
  bool simulateLongPressAt(CGPoint point);
  bool simulateLongPress();

 private:
  double minimumPressDuration_ = 0.5;
};
