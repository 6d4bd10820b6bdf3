#pragma once
// A finger on the screen (UITouch) and the event it belongs to (UIEvent). A touch knows the view
// it began in, where it is in that view, and its phase.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

class UIView;

enum UITouchPhase : std::int64_t {
  UITouchPhaseBegan = 0,
  UITouchPhaseMoved = 1,
  UITouchPhaseStationary = 2,
  UITouchPhaseEnded = 3,
  UITouchPhaseCancelled = 4,
};

class UITouch : public NSObject {
  VELNORIA_OBJECT(UITouch, NSObject)
 public:
  // A touch at `location` in `view`'s coordinates.
  UITouch(const std::shared_ptr<UIView>& view, CGPoint location, UITouchPhase phase = UITouchPhaseBegan);

  std::shared_ptr<UIView> view() const { return view_.lock(); }
  UITouchPhase phase() const { return phase_; }
  // The finger moves to `location` (in the touch's view) with the new phase.
  void moveTo(CGPoint location, UITouchPhase phase);
  // Where the finger is, in another view's coordinates (null: the window's).
  CGPoint locationInView(const UIView* view) const;

 private:
  std::weak_ptr<UIView> view_;
  CGPoint location_;
  UITouchPhase phase_;
};

class UIEvent : public NSObject {
  VELNORIA_OBJECT(UIEvent, NSObject)
 public:
  UIEvent() = default;
  // The event of a finger that aims rather than touches: a hit test given it
  // (UIView::hitTestWithEvent) takes every view as it stands once the animations under way have
  // ended, so none is passed over for being animated, and passes over the views that `gone` names
  // (views that will have left by then) with what they hold. A tool that presses as a person would
  // aims with it (where the finger will land), then lets the animations on the finger's path end
  // before it touches.
  static std::shared_ptr<UIEvent> aimedAtRest(std::function<bool(const UIView&)> gone = {});
  bool isAimedAtRest() const { return aimedAtRest_; }
  // Whether a hit test at rest passes over the view: it will have left once the animations end.
  bool goneAtRest(const UIView& view) const { return gone_ && gone_(view); }

 private:
  bool aimedAtRest_ = false;
  std::function<bool(const UIView&)> gone_;
};

using UITouchSet = std::vector<std::shared_ptr<UITouch>>;
