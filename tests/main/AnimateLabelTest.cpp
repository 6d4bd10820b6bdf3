/*
 * Checks a label that counts from its shown number to a target, one unit at a time, over a given
 * duration. speedLabel() makes the label, animateToDuration() starts a count, and watch() moves
 * the test clock in small steps and records each change for comparison with range(). Most tests
 * end by checking that the label has stopped or that no task is left waiting. A new count must
 * first end the one that is running, and the last test repeats the counting on real threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "main/QYAnimateLabel.h"
#include "platform/testing/TestEnvironment.h"

using platform::testkit::TestEnvironment;

namespace {

// A number the label took and the seconds from the start of watch() until it was seen.
struct Shown {
  double number;
  double at;
};

// The number is set last, so the first text is already built with the format: 0 gives "0M".
std::shared_ptr<QYAnimateLabel> speedLabel(double start = 0) {
  auto label = std::make_shared<QYAnimateLabel>(CGRectMake(0, 0, 80, 20));
  label->setTextFormat("%.0fM");
  label->setUnit(1);
  label->setCurrentNum(start);
  return label;
}

// Moves the clock in small steps and notes every number the label takes, until `until`
// seconds have passed or `stopWhen` holds.
std::vector<Shown> watch(TestEnvironment& env, const QYAnimateLabel& label, double until,
                         const std::function<bool()>& stopWhen = {}) {
  std::vector<Shown> seen;
  const double start = env.now();
  double last = label.currentNum();
  while (env.now() - start < until) {
    // One tick is an eighth of a 1/60 s step, so the fastest count in the watched tests cannot
    // pass two numbers between looks.
    env.fastForwardBy(1.0 / 480);
    if (label.currentNum() != last) {
      last = label.currentNum();
      seen.push_back({last, env.now() - start});
      // Asked just after a change, so a condition that already holds at the start does not end the
      // watch.
      if (stopWhen && stopWhen()) break;
    }
  }
  return seen;
}

std::vector<double> numbers(const std::vector<Shown>& seen) {
  std::vector<double> out;
  for (const auto& s : seen) out.push_back(s.number);
  return out;
}

// Both ends are included and the direction follows from them: range(34, 20) gives 15 falling
// numbers. Equal ends give one number.
std::vector<double> range(int from, int to) {
  std::vector<double> out;
  for (int n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1) out.push_back(n);
  return out;
}

}  // namespace

TEST(AnimateLabel, CountsToItsTargetOneUnitAtATimeOverTheDuration) {
  TestEnvironment env;
  auto label = speedLabel();
  EXPECT_EQ(label->text(), "0M");
  EXPECT_TRUE(label->isStopped());

  label->animateToDuration(60, 1.0);
  EXPECT_EQ(label->currentNum(), 0) << "every change comes through the main queue";
  // The half second beyond the duration would reveal a count that runs past its target.
  const auto seen = watch(env, *label, 1.5);
  EXPECT_EQ(numbers(seen), range(1, 60));
  // The first step comes without a wait, so step 1 is due at 0 and step 60 at 59/60 s. The
  // tolerance of 1/240 s is two ticks of watch().
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_NEAR(seen[i].at, static_cast<double>(i) / 60, 1.0 / 240) << "step " << i + 1;
  EXPECT_EQ(label->text(), "60M");
  EXPECT_TRUE(label->isStopped());
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST(AnimateLabel, ANewTargetEndsTheRunningCountAndCountsBackFromWhereItStood) {
  TestEnvironment env;
  auto label = speedLabel();
  label->animateToDuration(60, 1.0);
  auto up = watch(env, *label, 1.0, [&] { return label->currentNum() == 35; });
  EXPECT_EQ(numbers(up), range(1, 35));

  // From 35 to 20 there are 15 units, so a step takes 1/15 s. The first comes at once and 14 waits
  // follow, about 0.93 s, plus a short wait for the old loop to release the lock.
  label->animateToDuration(20, 1.0);
  const auto down = watch(env, *label, 2.0);
  EXPECT_EQ(numbers(down), range(34, 20)) << "no step up after the new target";
  ASSERT_FALSE(down.empty());
  EXPECT_NEAR(down.back().at, 0.02 + 14.0 / 15, 0.02) << "15 steps of 1/15 s, once the old count let go of the lock";
  EXPECT_EQ(label->text(), "20M");
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST(AnimateLabel, TheShownTargetStartsNoCountButEndsTheRunningOne) {
  TestEnvironment env;
  auto label = speedLabel();
  label->animateToDuration(60, 1.0);
  watch(env, *label, 1.0, [&] { return label->currentNum() == 10; });
  // The distance is 0, so nothing needs counting, but the count towards 60 still has to be stopped
  // or it would go on to 11.
  label->animateToDuration(10, 1.0);
  EXPECT_TRUE(watch(env, *label, 1.0).empty());
  EXPECT_EQ(label->text(), "10M");
  EXPECT_TRUE(label->isStopped());
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST(AnimateLabel, ACountWithoutWholeStepsOrTimeShowsItsTargetAtOnce) {
  // None of these gives a usable step: 0.5 holds no whole unit of 1, a unit of 0 cannot divide the
  // distance, and a duration of 0 leaves no time to spread steps over.
  struct Case {
    const char* what;
    double unit;
    double target;
    double duration;
  };
  const Case cases[] = {
      {"less than one unit away", 1, 10.5, 1.0},
      {"a unit of 0", 0, 30, 1.0},
      {"no time", 1, 30, 0},
  };
  for (const auto& c : cases) {
    TestEnvironment env;
    auto label = speedLabel(10);
    label->setTextFormat("%.1f km");
    label->setUnit(c.unit);
    label->animateToDuration(c.target, c.duration);
    // Checked before the clock moves: unlike a real count, the target is set within the call
    // itself.
    EXPECT_EQ(label->currentNum(), c.target) << c.what;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.1f km", c.target);
    EXPECT_EQ(label->text(), expected) << c.what;
    env.fastForwardBy(1);
    EXPECT_EQ(label->currentNum(), c.target) << c.what;
    EXPECT_EQ(env.pendingTaskCount(), 0u) << c.what << ": no count left running";
  }
}

TEST(AnimateLabel, DuringACountOnlyNumbersOnTheWayAreTaken) {
  TestEnvironment env;
  auto label = speedLabel();
  label->animateToDuration(60, 1.0);
  watch(env, *label, 1.0, [&] { return label->currentNum() == 5; });
  // The label shows 5 and counts up to 60, so a number is accepted while the shown one is below
  // 60. After 70 that no longer holds, and the 3 is refused.
  label->setCurrentNum(70);
  EXPECT_EQ(label->currentNum(), 70) << "taken: the shown number was below the target";
  label->setCurrentNum(3);
  EXPECT_EQ(label->currentNum(), 70) << "ignored: the count is past its target";
  EXPECT_TRUE(watch(env, *label, 1.0).empty()) << "the count ends at its next step";
  EXPECT_TRUE(label->isStopped());
  label->setCurrentNum(3);
  EXPECT_EQ(label->text(), "3M") << "taken once no count runs";

  label->setTextFormat("");
  label->setCurrentNum(2.5);
  // An empty format falls back to "%f", which prints six decimals.
  EXPECT_EQ(label->textFormat(), "%f");
  EXPECT_EQ(label->text(), "2.500000");
  // "%s" expects a pointer, so handing it a number would be undefined behaviour; the label shows
  // such a format unformatted.
  label->setTextFormat("%s %d");
  label->setCurrentNum(4);
  EXPECT_EQ(label->text(), "%s %d") << "a format that takes no number is shown as written";
}

TEST(AnimateLabel, ALabelThatGoesEndsItsCount) {
  TestEnvironment env;
  auto label = speedLabel();
  label->animateToDuration(60, 1.0);
  watch(env, *label, 1.0, [&] { return label->currentNum() == 5; });
  label->animateToDuration(0, 1.0);  // a second loop waits for the first one's lock
  // Released with one loop still ending and another waiting; zero pending tasks afterwards shows
  // that neither was left behind.
  label.reset();
  env.fastForwardBy(1.0);
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

// The counting loop on real worker threads: the numbers it reads and the flags it clears come
// from the main thread.
TEST(AnimateLabel, CountsOnTheGlobalQueuesThreads) {
  TestEnvironment env(TestEnvironment::GlobalQueue::Threads);
  auto label = speedLabel();
  label->animateToDuration(30, 0.5);
  std::vector<double> seen;
  // Waits for the number and the stop flag together, since the loop ends a little after the last
  // number is shown. The limit is 2000 steps of 5 ms, 10 s of clock time.
  for (int i = 0; i < 2000 && !(label->currentNum() == 30 && label->isStopped()); ++i) {
    env.fastForwardBy(0.005);
    if (seen.empty() || seen.back() != label->currentNum()) seen.push_back(label->currentNum());
  }
  EXPECT_EQ(label->currentNum(), 30);
  EXPECT_TRUE(label->isStopped());
  // The numbers need only rise: with real threads a look may miss one, so the full range is not
  // demanded.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);

  // A second count, this time downwards, shows that the first one released the label.
  label->animateToDuration(12, 0.5);
  for (int i = 0; i < 2000 && !(label->currentNum() == 12 && label->isStopped()); ++i) env.fastForwardBy(0.005);
  EXPECT_EQ(label->text(), "12M");
}
