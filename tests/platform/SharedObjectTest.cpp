#include "platform/home/SharedObject.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "tests/support/ChildWait.h"

namespace {

struct Counter {
  static inline std::atomic<int> made{0};
  Counter() { ++made; }
  int value = 0;
};

platform::SharedObject<Counter>& counterSlot() {
  static auto& slot = platform::SharedObject<Counter>::make();
  return slot;
}

TEST(SharedObject, MadeOnceUnderRacingFirstUse) {
  platform::testkit::TestEnvironment env;
  Counter::made = 0;
  std::vector<std::thread> threads;
  std::vector<Counter*> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([i, &seen] { seen[i] = counterSlot().get().get(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Counter::made.load(), 1);
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(SharedObject, TheTestEnvironmentResetsObjectsAndValues) {
  static auto& value = platform::SharedValue<int>::make();
  std::shared_ptr<Counter> first;
  {
    platform::testkit::TestEnvironment env;
    first = counterSlot().get();
    first->value = 7;
    value.with([](int& v) { v = 42; });
    EXPECT_EQ(counterSlot().peek(), first);
  }
  // The environment ended: the slot is empty, the value back to its default, holders keep theirs.
  EXPECT_EQ(counterSlot().peek(), nullptr);
  EXPECT_EQ(value.copy(), 0);
  EXPECT_EQ(first->value, 7);
  platform::testkit::TestEnvironment env;
  EXPECT_NE(counterSlot().get(), first);
  EXPECT_EQ(counterSlot().get()->value, 0);
}

TEST(SharedObject, HooksRunLatestFirst) {
  // Hooks stay registered for the process, so what they touch must live as long.
  static std::vector<int> order;
  static bool registered = false;
  if (!registered) {
    registered = true;
    platform::onTestReset([] { order.push_back(1); });
    platform::onTestReset([] { order.push_back(2); });
  }
  order.clear();
  platform::runTestResetHooks();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 1);
}

}  // namespace

namespace {

// Runs the probe binary with `args` (its output shown only when it is killed at the limit) and
// returns its exit status.
int runProbe(const std::vector<std::string>& args) {
  testchild::Program probe{{VELNORIA_SHARED_STATE_PROBE}, platform::Settings::childEnvironment()};
  probe.arguments.insert(probe.arguments.end(), args.begin(), args.end());
  const auto run = testchild::runProgram(probe, testchild::kChildLimit);
  if (!run.failure.empty()) ADD_FAILURE() << run.failure;
  return run.status;
}

// The probe run as CTest runs every test binary whole, limited to `filter`.
int runProbeWhole(const std::string& filter) {
  std::vector<std::string> args;
  std::istringstream words(VELNORIA_WHOLE_RUN_ARGS);
  for (std::string w; words >> w;) args.push_back(w);
  args.push_back("--gtest_filter=" + filter);
  return runProbe(args);
}

TEST(WholeBinaryRun, FailsOnAStaticThatLeaksBetweenCasesThatPassAlone) {
  for (const char* single : {"HandWrittenSlot.FirstObserverStartsAlone", "HandWrittenSlot.SecondObserverStartsAlone",
                             "SharedSlot.FirstObserverStartsAlone", "SharedSlot.SecondObserverStartsAlone"})
    EXPECT_EQ(runProbe({std::string("--gtest_filter=") + single}), 0) << single << " alone";
  EXPECT_NE(runProbeWhole("HandWrittenSlot.*"), 0) << "the planted leak must fail the whole run";
  EXPECT_EQ(runProbeWhole("SharedSlot.*"), 0) << "a shared value is reset between the cases";
}

// A destructor that reaches a shared object already reset makes a new one; the reset runs
// again, so it does not survive into the next test.
struct Dependency {
  static inline std::atomic<int> alive{0};
  Dependency() { ++alive; }
  ~Dependency() { --alive; }
};
platform::SharedObject<Dependency>& dependencySlot() {
  static auto& slot = platform::SharedObject<Dependency>::make();
  return slot;
}
struct Dependent {
  ~Dependent() { dependencySlot().get(); }
};

TEST(SharedObject, NothingADestructorMakesDuringTheResetSurvivesIt) {
  static auto& dependent = platform::SharedObject<Dependent>::make();
  {
    platform::testkit::TestEnvironment env;
    dependent.get();
    dependencySlot().get();  // made after the dependent: reset before it
  }
  EXPECT_EQ(dependent.peek(), nullptr);
  EXPECT_EQ(dependencySlot().peek(), nullptr);
  EXPECT_EQ(Dependency::alive.load(), 0);
}

}  // namespace
