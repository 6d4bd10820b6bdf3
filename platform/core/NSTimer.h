#pragma once
// Timers of the main run loop. A scheduled timer is kept by the run loop until it is
// invalidated (or, for a one-shot timer, until it has fired); it keeps its target.
//
// Fire dates: a date in the past fires on the next turn; the distant future pauses the timer
// without invalidating it; a repeating timer fires again one interval after its scheduled
// fire date, or one interval after it actually fired when that date had long passed.
//
// Timers are main-thread objects: they are made, scheduled, fired and invalidated there. Each
// remembers where it was made, shown with its pending firing in a test's pending-task list.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/Values.h"

class NSTimer : public NSObject {
  VELNORIA_OBJECT(NSTimer, NSObject)
 public:
  using Block = std::function<void(NSTimer&)>;

  using Origin = platform::DispatchQueue::Origin;

  static std::shared_ptr<NSTimer> scheduledTimerWithTimeIntervalRepeatsBlock(double interval, bool repeats, Block block,
                                                                             Origin from = Origin::current());
  // The target-action form: sends `selector` (with the timer as its argument when the name
  // ends with a colon) to `target`, which the timer keeps until it is invalidated.
  static std::shared_ptr<NSTimer> scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
      double interval, Id target, const std::string& selector, Id userInfo, bool repeats,
      Origin from = Origin::current());
  // A timer that is not yet scheduled; addToMainRunLoop() schedules it.
  static std::shared_ptr<NSTimer> timerWithTimeIntervalRepeatsBlock(double interval, bool repeats, Block block,
                                                                    Origin from = Origin::current());
  void addToMainRunLoop();

  // Runs the timer's action now; the schedule stays as it was (a one-shot timer is then done).
  void fire();
  void invalidate();
  bool isValid() const { return valid_; }
  std::shared_ptr<NSDate> fireDate() const { return NSDate::dateWithTimeIntervalSince1970(fireDate_); }
  void setFireDate(const std::shared_ptr<NSDate>& date);
  double timeInterval() const { return interval_; }
  Id userInfo() const { return userInfo_; }

  NSTimer(double interval, bool repeats, Block block);

 private:
  void scheduleAt(double when);
  void onDue(std::uint64_t generation);
  double interval_;
  bool repeats_;
  Block block_;
  Id target_;
  Id userInfo_;
  bool valid_ = true;
  bool scheduled_ = false;
  double fireDate_ = 0;
  std::uint64_t generation_ = 0;
  std::shared_ptr<platform::Cancelable> pending_;
  Origin origin_;  // where the timer was made
};
