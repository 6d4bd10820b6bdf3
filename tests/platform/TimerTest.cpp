/*
 * Runs NSTimer on a mock clock and compares the exact times at which it fires. Tests create a
 * timer, move the clock with fastForwardBy() and read the recorded times, so hours pass without
 * waiting. They cover repeating, pausing and resuming through the fire date, firing by hand,
 * invalidation and the timer's ownership of its target.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"

using platform::testkit::TestEnvironment;

namespace {
struct TimerFixture : ::testing::Test {
  TestEnvironment env;
  // Members are initialised in declaration order, so env has to come before t0.
  double t0 = env.now();
  std::vector<double> fired;  // seconds after t0
  std::shared_ptr<NSTimer> every(double interval, bool repeats = true) {
    return NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(interval, repeats,
                                                                [this](NSTimer&) { fired.push_back(env.now() - t0); });
  }
};
}  // namespace

TEST_F(TimerFixture, RepeatingTimerFiresEveryInterval) {
  auto t = every(300);
  env.fastForwardBy(900);
  EXPECT_EQ(fired, (std::vector<double>{300, 600, 900}));
  EXPECT_TRUE(t->isValid());
  t->invalidate();
}

TEST_F(TimerFixture, DistantFuturePausesAndDistantPastResumesAtOnceThenEveryInterval) {
  auto t = every(300);
  t->setFireDate(NSDate::distantFuture());
  env.fastForwardBy(10000);
  EXPECT_TRUE(fired.empty());
  EXPECT_TRUE(t->isValid()) << "a paused timer stays valid";
  // Pausing leaves nothing scheduled, so a paused timer does not count as pending work.
  EXPECT_EQ(env.pendingTaskCount(), 0u);

  t->setFireDate(NSDate::distantPast());
  // Moving by zero runs what is already due without advancing the clock.
  env.fastForwardBy(0);
  ASSERT_EQ(fired, (std::vector<double>{10000}));
  env.fastForwardBy(600);
  // The interval counts from the resumed firing: the next ones are at 10300 and 10600, not at
  // 10200 and 10500 as the original multiples of 300 would give.
  EXPECT_EQ(fired, (std::vector<double>{10000, 10300, 10600}));
  t->invalidate();
}

TEST_F(TimerFixture, FireRunsNowAndLeavesTheSchedule) {
  auto t = every(300);
  env.fastForwardBy(100);
  t->fire();
  EXPECT_EQ(fired, (std::vector<double>{100}));
  env.fastForwardBy(200);
  // The second firing comes at 300, not 400, so firing by hand did not restart the interval.
  EXPECT_EQ(fired, (std::vector<double>{100, 300}));
  t->invalidate();
}

TEST_F(TimerFixture, OneShotTimerFiresOnceThenIsInvalid) {
  auto t = every(3, false);
  env.fastForwardBy(10);
  EXPECT_EQ(fired, (std::vector<double>{3}));
  EXPECT_FALSE(t->isValid());
}

TEST_F(TimerFixture, InvalidateFromInsideItsOwnActionStopsIt) {
  int count = 0;
  auto t = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1, true, [&](NSTimer& timer) {
    if (++count == 3) timer.invalidate();
  });
  env.fastForwardBy(10);
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(t->isValid());
  t->setFireDate(NSDate::distantPast());  // an invalid timer cannot be revived
  t->fire();
  env.fastForwardBy(10);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

namespace {
class Ticker : public NSObject {
  VELNORIA_OBJECT(Ticker, NSObject)
 public:
  int ticks = 0;
  std::shared_ptr<NSTimer> lastTimer;
  void tick(std::shared_ptr<NSTimer> t) {
    ++ticks;
    lastTimer = t;
  }
  // Ties the selector text to the member function, which lets the timer below find it by the
  // string "tick:".
  static void registerMethods(platform::MethodTable<Ticker>& m) { m.method("tick:", &Ticker::tick); }
};
}  // namespace

TEST_F(TimerFixture, TargetActionTimerSendsItsSelectorAndKeepsItsTargetUntilInvalidated) {
  auto target = std::make_shared<Ticker>();
  std::weak_ptr<Ticker> weak = target;
  auto t = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(1, target, "tick:", platform::str("info"), true);
  // From here only the timer keeps the target alive, which the weak pointer makes visible.
  target.reset();
  env.fastForwardBy(2);
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(weak.lock()->ticks, 2);
  EXPECT_EQ(weak.lock()->lastTimer, t);
  EXPECT_EQ(platform::stringValue(t->userInfo()), "info");
  weak.lock()->lastTimer.reset();
  // The timer object itself is still held by t, so the target can only go because invalidate()
  // releases it.
  t->invalidate();
  EXPECT_TRUE(weak.expired());
}
