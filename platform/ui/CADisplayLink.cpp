/*
 * Sends a target its action at 1/60 s steps of the platform clock, with one main queue task
 * waiting at a time. A frame that runs queues its successor and then calls the target, unless the
 * link is paused. The waiting task holds the link, so an added link lives until invalidate cancels
 * that task.
 */
#include "platform/ui/CADisplayLink.h"

#include "platform/core/Clock.h"

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithTargetSelector(const Id& target,
                                                                            const std::string& selector) {
  return std::make_shared<CADisplayLink>(target, selector);
}

CADisplayLink::CADisplayLink(const Id& target, std::string selector) : target_(target), selector_(std::move(selector)) {}

CADisplayLink::~CADisplayLink() {
  if (pending_) pending_->cancel();
}

void CADisplayLink::addToMainRunLoop() {
  if (!valid_ || added_) return;
  added_ = true;
  start_ = platform::Clock::current().now();
  scheduleFrame(1);
}

void CADisplayLink::invalidate() {
  valid_ = false;
  if (pending_) pending_->cancel();
  pending_.reset();
}

void CADisplayLink::scheduleFrame(std::uint64_t frame) {
  // Frames fall on whole intervals from the start, so the rhythm does not drift.
  auto self = selfAs<CADisplayLink>();
  pending_ = platform::DispatchQueue::main().at(start_ + static_cast<double>(frame) * kFrameInterval,
                                                [self, frame] { self->onFrame(frame); }, "display link");
}

void CADisplayLink::onFrame(std::uint64_t frame) {
  if (!valid_) return;
  auto keep = selfAs<CADisplayLink>();
  // The next frame is due at its own time even when this one's action runs late.
  const double now = platform::Clock::current().now();
  // Frames whose time has passed are skipped, not made up: frame 1 run 0.040 s after the start
  // goes on with frame 3, due at 0.050.
  std::uint64_t next = frame + 1;
  while (start_ + static_cast<double>(next) * kFrameInterval <= now) ++next;
  // Queued before the action is sent, so an action that invalidates the link cancels this frame
  // too.
  scheduleFrame(next);
  if (paused_) return;
  timestamp_ = now;
  Id target = target_.lock();
  if (!target) return;
  if (!selector_.empty() && selector_.back() == ':')
    target->performSelector(selector_, {keep});
  else
    target->performSelector(selector_, {});
}
