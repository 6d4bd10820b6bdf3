/*
 * Holds weak references to the filter views and, on each tick of the display link, locks the live
 * ones and refreshes them in the order they joined.
 */
#include "interface/ZJFilterViewScheduler.h"

#include <algorithm>

#include "interface/ZJFilterView.h"
#include "platform/home/SharedObject.h"

std::shared_ptr<ZJFilterViewScheduler> ZJFilterViewScheduler::sharedInstance() {
  static auto& slot = platform::SharedObject<ZJFilterViewScheduler>::make(&ZJFilterViewScheduler::create);
  return slot.get();
}

std::shared_ptr<ZJFilterViewScheduler> ZJFilterViewScheduler::create() {
  auto scheduler = std::make_shared<ZJFilterViewScheduler>();
  // The link needs the scheduler's shared pointer as its target, so it is attached after
  // make_shared rather than in the constructor.
  scheduler->displayLink_ = CADisplayLink::displayLinkWithTargetSelector(scheduler, "handleDisplayLink:");
  scheduler->displayLink_->addToMainRunLoop();
  return scheduler;
}

ZJFilterViewScheduler::~ZJFilterViewScheduler() {
  if (displayLink_) displayLink_->invalidate();
}

void ZJFilterViewScheduler::addView(const std::shared_ptr<ZJFilterView>& view) {
  if (!view) return;
  std::erase_if(subscribedViews_, [](const auto& w) { return w.expired(); });
  for (const auto& w : subscribedViews_)
    if (w.lock() == view) return;
  subscribedViews_.push_back(view);
}

void ZJFilterViewScheduler::removeView(const ZJFilterView* view) {
  std::erase_if(subscribedViews_, [view](const auto& w) {
    auto v = w.lock();
    // Dead entries go along with the match, so a null view merely sweeps the list.
    return !v || v.get() == view;
  });
}

std::vector<std::shared_ptr<ZJFilterView>> ZJFilterViewScheduler::subscribedViews() const {
  std::vector<std::shared_ptr<ZJFilterView>> alive;
  // The strong pointers keep a view alive for the whole frame, even if another view's refresh
  // drops its last owner.
  for (const auto& w : subscribedViews_)
    if (auto v = w.lock()) alive.push_back(v);
  return alive;
}

void ZJFilterViewScheduler::handleDisplayLink(const std::shared_ptr<CADisplayLink>&) {
  if (!isDynamicEnabled_) return;
  // A refresh may change the set; the frame goes to the views subscribed when it began.
  for (const auto& view : subscribedViews()) view->refresh();
}
