#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Foundation.h"
#include "platform/core/ManualTime.h"
#include "platform/testing/TestEnvironment.h"

using platform::DispatchQueue;
using platform::testkit::TestEnvironment;

TEST(Scheduler, MainQueueRunsInOrderOnLaterTurnsOnly) {
  TestEnvironment env;
  std::vector<int> order;
  DispatchQueue::main().async([&] {
    order.push_back(1);
    // Queued from a running task: runs after what was already queued.
    DispatchQueue::main().async([&] { order.push_back(3); });
  });
  DispatchQueue::main().async([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty()) << "nothing runs inside async()";
  env.runUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST(Scheduler, DelayedTasksRunByDueTimeWithTheClockAtTheirDueTime) {
  TestEnvironment env;
  const double t0 = env.now();
  std::vector<std::pair<int, double>> ran;
  DispatchQueue::main().after(10, [&] { ran.push_back({10, env.now() - t0}); });
  DispatchQueue::global().after(2.5, [&] { ran.push_back({2, env.now() - t0}); });
  DispatchQueue::main().after(0, [&] { ran.push_back({0, env.now() - t0}); });
  DispatchQueue::main().after(600, [&] { ran.push_back({600, env.now() - t0}); });

  env.fastForwardBy(0);
  ASSERT_EQ(ran.size(), 1u) << "a zero delay runs on the next turn";
  env.fastForwardBy(100);
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran[1], std::make_pair(2, 2.5));
  EXPECT_EQ(ran[2], std::make_pair(10, 10.0));
  EXPECT_DOUBLE_EQ(env.now() - t0, 100);
  EXPECT_DOUBLE_EQ(env.nextDueTime() - t0, 600);
  env.fastForwardBy(500);
  EXPECT_EQ(ran.size(), 4u);
  EXPECT_TRUE(std::isnan(env.nextDueTime()));
}

TEST(Scheduler, AdvanceClockMovesTimeWithoutRunningAnything) {
  TestEnvironment env;
  bool ran = false;
  DispatchQueue::main().after(5, [&] { ran = true; });
  env.advanceClock(10);
  EXPECT_FALSE(ran);
  env.runUntilIdle();
  EXPECT_FALSE(ran) << "due work is released by fastForwardBy, not by runUntilIdle";
  env.fastForwardBy(0);
  EXPECT_TRUE(ran);
}

// Work that keeps queueing work would keep the loops that run "until idle" from returning: they
// stop at their bound and say so (a test fails with the pending tasks).
TEST(Scheduler, UntilIdleLoopsStopAtTheirBoundAndSaySo) {
  TestEnvironment env;
  std::size_t runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    DispatchQueue::main().async(again);
  };
  DispatchQueue::main().async(again);
  EXPECT_NONFATAL_FAILURE(env.runUntilIdle(), "still busy after 100000 tasks");
  EXPECT_EQ(runs, platform::kMaxTasksUntilIdle);
  EXPECT_FALSE(platform::runReadyUntilIdle(10));
  EXPECT_EQ(runs, platform::kMaxTasksUntilIdle + 10);
  again = [&] { ++runs; };
  EXPECT_TRUE(platform::runReadyUntilIdle(10)) << "the last task ended the chain";

  // A delayed task that delays itself by nothing: time cannot move past it.
  const double start = env.now();
  runs = 0;
  std::function<void()> later = [&] {
    ++runs;
    DispatchQueue::main().after(0, later);
  };
  DispatchQueue::main().after(1, later);
  EXPECT_NONFATAL_FAILURE(env.fastForwardBy(10), "with the clock standing still");
  EXPECT_EQ(env.now(), start + 1) << "the clock stops where the work held it";
  EXPECT_GT(runs, platform::kMaxTasksUntilIdle);
  later = [] {};
  env.fastForwardBy(10);
  EXPECT_EQ(env.now(), start + 11);
}

TEST(Scheduler, CancelledWorkNeverRunsAndIsNotCounted) {
  TestEnvironment env;
  bool ran = false;
  auto h = DispatchQueue::global().afterCancelable(10, [&] { ran = true; });
  EXPECT_EQ(env.pendingTaskCount(), 1u);
  h->cancel();
  EXPECT_EQ(env.pendingTaskCount(), 0u);
  env.fastForwardBy(20);
  EXPECT_FALSE(ran);
}

TEST(Scheduler, CurrentQueueAndMainThreadAsTasksSeeThem) {
  TestEnvironment env;
  EXPECT_TRUE(DispatchQueue::isMainThread());
  EXPECT_EQ(&DispatchQueue::current(), &DispatchQueue::main());
  DispatchQueue* seenOnGlobal = nullptr;
  DispatchQueue* seenOnSerial = nullptr;
  auto serial = DispatchQueue::createSerial("test.serial");
  DispatchQueue::global().async([&] { seenOnGlobal = &DispatchQueue::current(); });
  serial->async([&] { seenOnSerial = &DispatchQueue::current(); });
  env.runUntilIdle();
  EXPECT_EQ(seenOnGlobal, &DispatchQueue::global());
  EXPECT_EQ(seenOnSerial, serial.get());
}

TEST(Scheduler, WorkQueuedOnTheCurrentQueueStaysOnIt) {
  TestEnvironment env;
  auto serial = DispatchQueue::createSerial("test.serial");
  std::vector<DispatchQueue*> where;
  serial->async([&] { DispatchQueue::current().async([&] { where.push_back(&DispatchQueue::current()); }); });
  DispatchQueue::main().async([&] { DispatchQueue::current().after(1, [&] { where.push_back(&DispatchQueue::current()); }); });
  env.fastForwardBy(1);
  ASSERT_EQ(where.size(), 2u);
  EXPECT_EQ(where[0], serial.get());
  EXPECT_EQ(where[1], &DispatchQueue::main());
}

TEST(Scheduler, SerialQueueRunsOneTaskAtATimeInOrderOnWorkers) {
  TestEnvironment env(TestEnvironment::GlobalQueue::Threads);
  auto serial = DispatchQueue::createSerial("test.serial");
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<int> order;  // only touched by the serial queue's tasks
  std::atomic<int> done{0};
  for (int i = 0; i < 200; ++i) {
    serial->async([&, i] {
      if (inside.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      inside.fetch_sub(1);
      done.fetch_add(1);
    });
  }
  ASSERT_TRUE(env.runUntil([&] { return done.load() == 200; }));
  EXPECT_FALSE(overlapped.load());
  for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
}

TEST(Scheduler, GlobalWorkFromManyThreadsAllRunsOnceAndHopsBackToMain) {
  TestEnvironment env(TestEnvironment::GlobalQueue::Threads);
  constexpr int kThreads = 4, kPerThread = 250;
  std::atomic<int> onGlobal{0};
  int onMain = 0;  // main-queue tasks only
  bool allOnMainThread = true;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        DispatchQueue::global().async([&] {
          onGlobal.fetch_add(1);
          DispatchQueue::main().async([&] {
            ++onMain;
            allOnMainThread = allOnMainThread && DispatchQueue::isMainThread();
          });
        });
      }
    });
  }
  for (auto& p : posters) p.join();
  ASSERT_TRUE(env.runUntil([&] { return onMain == kThreads * kPerThread; }));
  EXPECT_EQ(onGlobal.load(), kThreads * kPerThread);
  EXPECT_TRUE(allOnMainThread);
}

TEST(Scheduler, OnceRunsOnceAcrossThreads) {
  static std::once_flag flag;
  std::atomic<int> runs{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) ts.emplace_back([&] { platform::dispatchOnce(flag, [&] { runs++; }); });
  for (auto& t : ts) t.join();
  EXPECT_EQ(runs.load(), 1);
}

TEST(Scheduler, RealRunLoopRunsMainWorkAndRealDelays) {
  // No test environment: the real clock and a real main loop on this thread.
  std::atomic<bool> stopped{false};
  const double start = platform::monotonicSeconds();
  double firedAfter = 0;
  DispatchQueue::global().async([&] {
    DispatchQueue::main().after(0.05, [&] {
      firedAfter = platform::monotonicSeconds() - start;
      platform::RunLoop::stopMain();
      stopped = true;
    });
  });
  platform::RunLoop::runMain();
  EXPECT_TRUE(stopped.load());
  EXPECT_GE(firedAfter, 0.05);
}

// A clock that follows the platform's (the native layers' own) moves in the same steps, and its
// own due times are steps too: work of both comes due in one order, each reading its due time.
TEST(MovingTheClock, AFollowingClocksDueTimesAreStepsInTheSameOrder) {
  TestEnvironment env;
  const double start = env.now();
  std::vector<std::string> ran;
  DispatchQueue::main().after(10, [&] { ran.push_back("platform@" + std::to_string(static_cast<int>(env.now() - start))); });
  DispatchQueue::main().after(30, [&] { ran.push_back("platform@" + std::to_string(static_cast<int>(env.now() - start))); });
  // The following clock's work: due at +20 and +25, run when the clock reaches it.
  std::vector<double> followingDue = {start + 20, start + 25, start + 99};
  double followingAt = start;
  platform::FollowingClock following;
  following.nextDue = [&]() -> std::optional<double> {
    if (followingDue.empty()) return std::nullopt;
    return followingDue.front();
  };
  following.moveTo = [&](double t) {
    EXPECT_GE(t, followingAt) << "never back";
    followingAt = t;
    while (!followingDue.empty() && followingDue.front() <= t) {
      ran.push_back("following@" + std::to_string(static_cast<int>(t - start)));
      followingDue.erase(followingDue.begin());
    }
  };
  platform::moveClockTo(env.clock(), start + 40, {}, &following);
  EXPECT_EQ(ran, (std::vector<std::string>{"platform@10", "following@20", "following@25", "platform@30"}));
  EXPECT_EQ(env.now(), start + 40);
  EXPECT_EQ(followingAt, start + 40) << "both end at the target";
  EXPECT_EQ(followingDue, (std::vector<double>{start + 99})) << "work due past the target waits";
}

// A move asked to stop ends where it got to: everything due until then ran, the clock reads that
// step's time, and a later move goes on from there.
TEST(MovingTheClock, AMoveAskedToStopStaysAtTheStepItReached) {
  TestEnvironment env;
  const double start = env.now();
  std::vector<int> ran;
  for (int at : {10, 20, 30}) DispatchQueue::main().after(at, [&, at] { ran.push_back(at); });
  EXPECT_FALSE(platform::moveClockTo(env.clock(), start + 40, {}, nullptr, platform::kMaxTasksUntilIdle,
                                     [&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<int>{10, 20}));
  EXPECT_EQ(env.now(), start + 20);
  EXPECT_TRUE(platform::moveClockTo(env.clock(), start + 40, {}, nullptr, platform::kMaxTasksUntilIdle, [] { return false; }));
  EXPECT_EQ(ran, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(env.now(), start + 40);
}

// Work that ends on another thread without posting to the main queue wakes the main thread's
// wait for main work at once; a wake that comes before the wait is kept for it. (The waits below
// would last a minute each if a wake were lost.)
TEST(Scheduler, AWakeFromAnotherThreadEndsTheWaitForMainWork) {
  TestEnvironment env;
  const double bound = 60;
  platform::wakeMainWork();
  double began = platform::monotonicSeconds();
  platform::waitForMainWork(bound);
  EXPECT_LT(platform::monotonicSeconds() - began, bound / 2) << "the wake before the wait ended it";

  std::atomic<bool> waiting{false};
  std::thread other([&] {
    while (!waiting.load()) std::this_thread::yield();
    platform::wakeMainWork();
  });
  began = platform::monotonicSeconds();
  waiting.store(true);
  platform::waitForMainWork(bound);
  other.join();
  EXPECT_LT(platform::monotonicSeconds() - began, bound / 2) << "the wake from the other thread ended it";
}

// The time a program owns (the console's) runs the main queue and moves the clock without
// waiting for the global queue's workers: a worker blocked on something only its owner can end
// (an answer held back) keeps neither from returning, and the owner sees it running, then the
// tasks queued behind the busy workers, then the end of the worker's task (which wakes its wait).
TEST(ManualTime, NeitherRunningTheQueuesNorMovingTheClockWaitsForTheWorkers) {
  platform::ManualTime time(1000);
  // The workers start with the first global task. Its worker counts as running until the task has
  // returned, not once it has done its work, so the counts below start when nothing runs or waits
  // (read in one look: a task moves from waiting to running between two).
  DispatchQueue::global().async([] {});
  for (auto work = time.globalWork(); work.running + work.waiting > 0; work = time.globalWork())
    std::this_thread::yield();
  const std::size_t pool = time.globalWork().workers;
  ASSERT_GE(pool, 2u);
  // The workers wait for the gate; should the loops wait for them, a watchdog opens it after a
  // while, so a fault fails the test instead of hanging it.
  std::promise<void> gate;
  std::once_flag openOnce;
  auto open = [&] { std::call_once(openOnce, [&] { gate.set_value(); }); };
  std::shared_future<void> opened = gate.get_future().share();
  std::thread watchdog([&] {
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) open();
  });
  for (std::size_t i = 0; i < pool + 1; ++i) DispatchQueue::global().async([opened] { opened.wait(); });
  bool ranOnMain = false;
  DispatchQueue::main().async([&] { ranOnMain = true; });
  DispatchQueue::main().after(30, [&] { ranOnMain = false; });
  while (time.globalWork().running < pool) std::this_thread::yield();

  time.runUntilIdle();
  EXPECT_TRUE(ranOnMain);
  time.advanceTo(1060);
  EXPECT_EQ(time.clock().now(), 1060);
  EXPECT_FALSE(ranOnMain) << "the delayed task ran on the way";
  const platform::ManualTime::GlobalWork busy = time.globalWork();
  EXPECT_EQ(busy.running, pool);
  EXPECT_EQ(busy.waiting, 1u) << "one task waits for a worker";
  EXPECT_EQ(opened.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the watchdog opened the gate";

  open();
  watchdog.join();
  const double began = platform::monotonicSeconds();
  auto unfinished = [&] {
    const platform::ManualTime::GlobalWork work = time.globalWork();
    return work.running + work.waiting;
  };
  while (unfinished() > 0 && platform::monotonicSeconds() - began < 10) platform::waitForMainWork(1);
  EXPECT_EQ(unfinished(), 0u);
  EXPECT_LT(platform::monotonicSeconds() - began, 5) << "the workers' ends woke the wait";
}
