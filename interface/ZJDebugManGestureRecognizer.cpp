/*
 * Counts swipes and taps reported by three platform recognisers and sends the stored actions once
 * the sequence is complete. A right swipe arms horzCounter_, the down swipe after it turns that
 * into one cross, and a tap checks the crosses and clears all counters. Attaching both binds the
 * recognisers to this object and puts them on the view.
 */
#include "interface/ZJDebugManGestureRecognizer.h"

#include <algorithm>

#include "platform/core/ThreadChecks.h"

ZJDebugManGestureRecognizer::ZJDebugManGestureRecognizer()
    : horzSwipeGest_(std::make_shared<UISwipeGestureRecognizer>()),
      vertSwipeGest_(std::make_shared<UISwipeGestureRecognizer>()),
      tapGest_(std::make_shared<UITapGestureRecognizer>()) {
  horzSwipeGest_->setDirection(UISwipeGestureRecognizerDirectionRight);
  vertSwipeGest_->setDirection(UISwipeGestureRecognizerDirectionDown);
  tapGest_->setNumberOfTapsRequired(1);
  tapGest_->setNumberOfTouchesRequired(1);
}

ZJDebugManGestureRecognizer::ZJDebugManGestureRecognizer(const Id& target, const std::string& action)
    : ZJDebugManGestureRecognizer() {
  addTargetAction(target, action);
}

// The view can outlive this object, so its recognisers are taken off here.
ZJDebugManGestureRecognizer::~ZJDebugManGestureRecognizer() { detachFromView(); }

void ZJDebugManGestureRecognizer::addTargetAction(const Id& target, const std::string& action) {
  if (hasTargetAction(target, action)) return;
  invocationArray_.push_back({target, action});
}

void ZJDebugManGestureRecognizer::removeTargetAction(const Id& target, const std::string& action) {
  auto it = std::find_if(invocationArray_.begin(), invocationArray_.end(),
                         [&](const Invocation& i) { return i.target.lock() == target && i.action == action; });
  // Entries hold their target weakly, and one whose target has gone stays in the list until it is
  // removed.
  if (it != invocationArray_.end()) invocationArray_.erase(it);
}

bool ZJDebugManGestureRecognizer::hasTargetAction(const Id& target, const std::string& action) const {
  return std::any_of(invocationArray_.begin(), invocationArray_.end(),
                     [&](const Invocation& i) { return i.target.lock() == target && i.action == action; });
}

void ZJDebugManGestureRecognizer::bindTargets() {
  Id me = self();
  // No shared pointer owns the object during construction, so binding waits for attachToView;
  // without an owner nothing is bound.
  if (!me) return;
  horzSwipeGest_->addTargetAction(me, "onSwipe:");
  vertSwipeGest_->addTargetAction(me, "onSwipe:");
  tapGest_->addTargetAction(me, "onTap:");
}

void ZJDebugManGestureRecognizer::attachToView(const std::shared_ptr<UIView>& view) {
  platform::assertMainThread();
  bindTargets();
  // Only the latest view is remembered, so detach from an earlier one before attaching again. A
  // null view leaves nothing attached.
  attachedView_ = view;
  if (!view) return;
  view->addGestureRecognizer(horzSwipeGest_);
  view->addGestureRecognizer(vertSwipeGest_);
  view->addGestureRecognizer(tapGest_);
}

void ZJDebugManGestureRecognizer::detachFromView() {
  auto view = attachedView_.lock();
  if (!view) return;
  view->removeGestureRecognizer(horzSwipeGest_);
  view->removeGestureRecognizer(vertSwipeGest_);
  view->removeGestureRecognizer(tapGest_);
}

void ZJDebugManGestureRecognizer::resetCounters() { horzCounter_ = vertCounter_ = crossCounter_ = tapCounter_ = 0; }

void ZJDebugManGestureRecognizer::sendAction() {
  // Holds this object for the whole loop, in case an action drops its last other reference.
  auto keep = self();
  const auto invocations = invocationArray_;  // an action may change the list
  for (const auto& i : invocations) {
    Id target = i.target.lock();
    if (!target || i.action.empty()) continue;
    // A trailing colon means the method takes one argument, and it gets this recogniser;
    // "onRecognizerAction" has none and gets nothing.
    if (i.action.back() == ':') target->performSelector(i.action, {keep});
    else target->performSelector(i.action, {});
  }
}

void ZJDebugManGestureRecognizer::onSwipe(const Id& gesture) {
  if (gesture == horzSwipeGest_) {
    // Set, not raised: several right swipes in a row count as one.
    horzCounter_ = 1;
    return;
  }
  const std::int64_t before = vertCounter_++;
  if (horzCounter_ != 1 || before > 1 || tapCounter_ != 0) {
    resetCounters();
    return;
  }
  if (vertCounter_ == 1) {
    // Right, down, right, down takes the count to 1 and then 2; a third cross finds 2 and sets it
    // back to 0.
    crossCounter_ = crossCounter_ < 2 ? crossCounter_ + 1 : 0;
    horzCounter_ = vertCounter_ = 0;
  }
}

void ZJDebugManGestureRecognizer::onTap(const Id&) {
  const std::int64_t before = tapCounter_++;
  // Tested before the reset, which runs on each tap: a tap after one cross sends nothing and loses
  // that cross.
  if (crossCounter_ == 2 && before == 0) sendAction();
  resetCounters();
}
