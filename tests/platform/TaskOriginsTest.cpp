/*
 * Checks that tasks still waiting in the dispatch queues can be traced to the source line that
 * posted them. The first test posts work through several queue and timer calls, then searches the
 * text of describePendingTasks() for the recorded line numbers. The second lets runUntil() time
 * out and looks for the same kind of place in the failure it reports. Both depend on __LINE__
 * arithmetic, so the layout of the posting statements matters.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <sstream>
#include <string>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"

using platform::DispatchQueue;
using platform::testkit::TestEnvironment;

namespace {

// "TaskOriginsTest.cpp:<line>", as an origin names a place in this file.
std::string here(int line) { return "TaskOriginsTest.cpp:" + std::to_string(line); }

// Whether a line of `description` names both `place` and `what`.
bool aLineNames(const std::string& description, const std::string& place, const std::string& what) {
  std::istringstream lines(description);
  for (std::string line; std::getline(lines, line);)
    if (line.find(place) != std::string::npos && line.find(what) != std::string::npos) return true;
  return false;
}

TEST(TaskOrigins, ThePendingTasksNameWhereEachWasPosted) {
  TestEnvironment env;
  auto serial = DispatchQueue::createSerial("origins.serial");
  // The call must stay on the very next line: a line put between the constant and the call would
  // make the expected place wrong. The same holds for the other constants below.
  const int mainLine = __LINE__ + 1;
  DispatchQueue::main().async([] {});
  const int globalLine = __LINE__ + 1;
  DispatchQueue::global().async([] {});
  const int afterLine = __LINE__ + 1;
  DispatchQueue::main().after(30, [] {});
  const int cancelableLine = __LINE__ + 1;
  auto cancelable = DispatchQueue::global().afterCancelable(60, [] {});
  const int atLine = __LINE__ + 1;
  DispatchQueue::main().at(env.now() + 90, [] {}, "refresh");
  const int serialLine = __LINE__ + 1;
  serial->async([] {});
  const int timerLine = __LINE__ + 1;
  auto timer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(300, true, [](NSTimer&) {});

  const std::string d = env.describePendingTasks();
  struct Row {
    int line;
    const char* what;
  } rows[] = {
      {mainLine, "ready on com.apple.main-thread"},  {globalLine, "ready on com.apple.root.default-qos"},
      {afterLine, "due at"},                          {cancelableLine, "due at"},
      {atLine, "(refresh)"},                          {serialLine, "queued on origins.serial"},
      {timerLine, "(timer)"},
  };
  for (const auto& r : rows)
    EXPECT_TRUE(aLineNames(d, here(r.line), r.what)) << "no line naming " << here(r.line) << " with '" << r.what
                                                     << "' in:\n" << d;
  // Only serial->async() posted to a serial queue, hence the count of 1.
  EXPECT_NE(d.find("1 queued on serial queues"), std::string::npos) << d;

  // Cancelled and finished work is no longer listed.
  cancelable->cancel();
  timer->invalidate();
  env.runUntilIdle();
  const std::string after = env.describePendingTasks();
  // The 30-second task is left out here, since running until idle does not move the mock clock to
  // its due time; the next check expects it to be listed still.
  for (int gone : {mainLine, globalLine, cancelableLine, serialLine, timerLine})
    EXPECT_EQ(after.find(here(gone)), std::string::npos) << here(gone) << " in:\n" << after;
  EXPECT_NE(after.find(here(afterLine)), std::string::npos) << after;
}

TEST(TaskOrigins, AWaitThatTimesOutNamesTheCodeThatPostedTheStuckWork) {
  TestEnvironment env;
  bool done = false;
  const int stuckLine = __LINE__ + 1;
  DispatchQueue::main().after(3600, [&done] { done = true; });  // the mock clock never gets there
  testing::TestPartResultArray failures;
  {
    // runUntil() reports its timeout as a test failure, which this reporter collects instead of
    // failing the test. Its scope must close before the checks below, or their own failures would
    // be collected too.
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    EXPECT_FALSE(env.runUntil([&done] { return done; }, 0.05));
  }
  ASSERT_EQ(failures.size(), 1);
  const std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find("runUntil: condition not met"), std::string::npos) << message;
  EXPECT_NE(message.find(here(stuckLine)), std::string::npos) << message;
}

}  // namespace
