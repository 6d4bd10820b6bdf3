#pragma once
// Drives every repeating filter view from one display link: at each frame, while dynamic
// refreshing is enabled, each subscribed view refreshes (its own interval decides whether it
// does). The shared scheduler and its link are made on first use and live for the process; the
// link never pauses. Main thread only.
#include <memory>
#include <vector>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

class ZJFilterView;

class ZJFilterViewScheduler : public NSObject {
  VELNORIA_OBJECT(ZJFilterViewScheduler, NSObject)
 public:
  static std::shared_ptr<ZJFilterViewScheduler> sharedInstance();

  bool isDynamicEnabled() const { return isDynamicEnabled_; }
  void setIsDynamicEnabled(bool enabled) { isDynamicEnabled_ = enabled; }
  // The set does not keep its views; a view joins once.
  void addView(const std::shared_ptr<ZJFilterView>& view);
  void removeView(const ZJFilterView* view);
  // The subscribed views that are still alive, in the order they joined.
  std::vector<std::shared_ptr<ZJFilterView>> subscribedViews() const;
  std::shared_ptr<CADisplayLink> displayLink() const { return displayLink_; }

  // The frame step: every subscribed view refreshes while dynamic refreshing is enabled.
  void handleDisplayLink(const std::shared_ptr<CADisplayLink>& link);

  static void registerMethods(platform::MethodTable<ZJFilterViewScheduler>& t) {
    t.method("handleDisplayLink:", &ZJFilterViewScheduler::handleDisplayLink);
  }

  ZJFilterViewScheduler() = default;
  ~ZJFilterViewScheduler() override;

 private:
  static std::shared_ptr<ZJFilterViewScheduler> create();
  bool isDynamicEnabled_ = true;
  std::vector<std::weak_ptr<ZJFilterView>> subscribedViews_;
  std::shared_ptr<CADisplayLink> displayLink_;
};
