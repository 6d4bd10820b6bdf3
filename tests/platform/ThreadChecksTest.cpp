/*
 * Exercises the guards that stop the program when code runs on the wrong thread or sequence. The
 * first test shows that legitimate use passes, including a serial queue whose tasks run on worker
 * threads. The death tests make a wrong call in a child process and match the message against the
 * expected rule, source file and function.
 */
#include "platform/core/ThreadChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"

using platform::DispatchQueue;
using platform::SequenceChecker;
using platform::testkit::TestEnvironment;

namespace {

void skipWithoutChecks() {
  if (!platform::kThreadChecks) GTEST_SKIP() << "built without VELNORIA_THREAD_CHECKS";
}

// Runs `fn` on a thread of its own and waits for it.
template <class Fn>
void onAnotherThread(Fn fn) {
  // Joining before the return lets callers capture locals by reference.
  std::thread t(fn);
  t.join();
}

TEST(ThreadChecks, RightThreadCallsPass) {
  TestEnvironment env(TestEnvironment::GlobalQueue::Threads);
  platform::assertMainThread();
  auto timer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(5, false, [](NSTimer&) {});
  timer->invalidate();

  // One serial queue is one sequence, whichever worker runs its tasks.
  auto queue = DispatchQueue::createSerial("checks.serial");
  auto checker = std::make_shared<SequenceChecker>();
  std::atomic<int> ran{0};
  for (int i = 0; i < 50; ++i)
    queue->async([checker, &ran] {
      checker->check();
      ++ran;
    });
  ASSERT_TRUE(env.runUntil([&] { return ran.load() == 50; }));

  // Detached, the checker binds to the next caller's sequence.
  checker->detach();
  // This check binds the checker to the main thread, so the copy taken next would fail on the
  // other thread if it inherited the binding.
  checker->check();
  SequenceChecker copy = *checker;  // a copy starts unbound
  onAnotherThread([&copy] { copy.check(); });
}

using ThreadChecksDeathTest = ::testing::Test;

// A named function, so that the death message can be matched by name; the place reported is this
// caller's, not the inside of the assertion.
void plantedWrongThreadCall() { platform::assertMainThread(); }

TEST_F(ThreadChecksDeathTest, AMainThreadCallFromAnotherThreadStopsWithThePlaceNamed) {
  skipWithoutChecks();
  // In this style the child process starts the test binary afresh and runs this test up to the
  // death statement, instead of only forking a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestEnvironment env;
        auto timer = NSTimer::timerWithTimeIntervalRepeatsBlock(5, false, [](NSTimer&) {});
        onAnotherThread([timer] { timer->addToMainRunLoop(); });
      },
      "thread check failed: main thread only .*NSTimer\\.cpp:[0-9]+ in .*addToMainRunLoop");
  EXPECT_DEATH(
      {
        TestEnvironment env;
        onAnotherThread(plantedWrongThreadCall);
      },
      "thread check failed: main thread only .*ThreadChecksTest\\.cpp:[0-9]+ in .*plantedWrongThreadCall");
}

TEST_F(ThreadChecksDeathTest, AnObjectUsedFromASecondSequenceStops) {
  skipWithoutChecks();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestEnvironment env;
        auto queue = DispatchQueue::createSerial("checks.owner");
        auto checker = std::make_shared<SequenceChecker>();
        queue->async([checker] { checker->check(); });
        env.runUntilIdle();
        checker->check();  // the main thread is another sequence
      },
      "thread check failed: called on another sequence than the object's .*ThreadChecksTest\\.cpp:[0-9]+");
}

}  // namespace
