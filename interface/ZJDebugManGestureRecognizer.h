#pragma once
// The debug panel's hidden touch sequence on a view: two crosses (a swipe to the right, then a
// swipe down), then one tap, run the stored actions. A down swipe with no right swipe before it,
// or any tap, starts the sequence over; a third cross before the tap sets the count back to 0.
// Not a platform recogniser itself: it owns three (right swipe, down swipe, one-finger tap) and
// adds them to the view it is attached to. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIKit.h"

class ZJDebugManGestureRecognizer : public NSObject {
  VELNORIA_OBJECT(ZJDebugManGestureRecognizer, NSObject)
 public:
  // init.
  ZJDebugManGestureRecognizer();
  // initWithTarget:action:.
  ZJDebugManGestureRecognizer(const Id& target, const std::string& action);
  ~ZJDebugManGestureRecognizer() override;

  // A pair already present is not added again. Targets are not kept.
  void addTargetAction(const Id& target, const std::string& action);
  // Removes the first equal pair.
  void removeTargetAction(const Id& target, const std::string& action);
  bool hasTargetAction(const Id& target, const std::string& action) const;

  // Adds the three platform recognisers to the view (not kept); detachFromView takes them off it.
  void attachToView(const std::shared_ptr<UIView>& view);
  void detachFromView();
  void resetCounters();
  // Sends every stored action to its target, in the order added.
  void sendAction();

  void onSwipe(const Id& gesture);
  void onTap(const Id& gesture);

  std::int64_t horzCounter() const { return horzCounter_; }
  std::int64_t vertCounter() const { return vertCounter_; }
  std::int64_t crossCounter() const { return crossCounter_; }
  std::int64_t tapCounter() const { return tapCounter_; }
  const std::shared_ptr<UISwipeGestureRecognizer>& horzSwipeGest() const { return horzSwipeGest_; }
  const std::shared_ptr<UISwipeGestureRecognizer>& vertSwipeGest() const { return vertSwipeGest_; }
  const std::shared_ptr<UITapGestureRecognizer>& tapGest() const { return tapGest_; }
  std::shared_ptr<UIView> attachedView() const { return attachedView_.lock(); }

  static void registerMethods(platform::MethodTable<ZJDebugManGestureRecognizer>& t) {
    t.method("onSwipe:", &ZJDebugManGestureRecognizer::onSwipe);
    t.method("onTap:", &ZJDebugManGestureRecognizer::onTap);
  }

 private:
  struct Invocation {
    WeakId target;
    std::string action;
  };
  // The platform recognisers send to this object once it is shared (from the first attach on).
  void bindTargets();

  std::int64_t horzCounter_ = 0, vertCounter_ = 0, crossCounter_ = 0, tapCounter_ = 0;
  std::vector<Invocation> invocationArray_;
  std::shared_ptr<UISwipeGestureRecognizer> horzSwipeGest_;
  std::shared_ptr<UISwipeGestureRecognizer> vertSwipeGest_;
  std::shared_ptr<UITapGestureRecognizer> tapGest_;
  std::weak_ptr<UIView> attachedView_;
};
