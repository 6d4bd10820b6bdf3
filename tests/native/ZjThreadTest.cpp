/*
 * Tests the threads, locks, condition variables, platform factory, paths and clocks of zjexternal.
 * The thread tests share a runnable that counts its runs under a mutex and can be held at a gate,
 * so a test decides when a run may end. The condition tests change and read their flag under the
 * lock, as every user of a condition has to. Platform factory, application home and current clock
 * are settings of the whole process, so a test that replaces one puts the default back before it
 * ends.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <thread>

#include "NativeTestSupport.h"
#include "platform/home/AppHome.h"
#include "zjexternal/src/PThreadImp.h"
#include "zjexternal/src/PthreadCondition.h"
#include "zjexternal/src/PthreadLock.h"
#include "zjexternal/src/ZjClock.h"
#include "zjexternal/src/ZjIosOsProperty.h"
#include "zjexternal/src/ZjPlatformFactory.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjexternal {
namespace {

using nativetest::Gate;
using nativetest::Signal;
using namespace std::chrono_literals;

// Records every run and the thread it ran on; may hold each run at a gate.
class RecordingRunnable : public ZjRunnable {
 public:
  void run() override {
    // The gate comes before the count, so runs cannot rise while a test holds the gate closed.
    if (gate) gate->pass();
    // The update also wakes a test blocked in waitUntil on the same signal. A pthread id can be
    // reused once its thread is joined, so threads may hold fewer entries than runs.
    signal.update([this] {
      threads.insert(pthread_self());
      ++runs;
    });
  }
  // Null lets runs pass unheld. The gate is borrowed and must outlive the run.
  Gate* gate = nullptr;
  Signal signal;
  std::set<pthread_t> threads;  // guarded by signal.mutex()
  int runs = 0;                 // guarded by signal.mutex()
  // Takes the mutex itself. std::mutex is not recursive, so code that already holds it has to read
  // runs directly.
  int runCount() {
    std::lock_guard<std::mutex> guard(signal.mutex());
    return runs;
  }
};

TEST(PThreadImp, NullRunnableIsRefused) {
  std::unique_ptr<ZjThread> thread(createThread());
  EXPECT_FALSE(thread->start(nullptr));
  EXPECT_FALSE(thread->isRunning());
  thread->join();  // never started: returns at once
}

TEST(PThreadImp, RunsOncePerStartAndCanBeStartedAgain) {
  RecordingRunnable runnable;
  // Declared after the runnable and so destroyed before it: the destructor waits for a run, which
  // must not lose its runnable.
  PThreadImp thread;
  ASSERT_TRUE(thread.start(&runnable));
  thread.join();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(runnable.runCount(), 1);
  thread.join();  // already joined: returns at once

  ASSERT_TRUE(thread.start(&runnable));
  thread.join();
  EXPECT_EQ(runnable.runCount(), 2);
}

TEST(PThreadImp, RunningFlagFollowsTheRunnable) {
  Gate gate;
  RecordingRunnable runnable;
  runnable.gate = &gate;
  PThreadImp thread;
  ASSERT_TRUE(thread.start(&runnable));
  // The closed gate keeps the run from ending, so this check cannot race with it. It does require
  // start to have set the flag by the time it returns, even if the new thread has not been
  // scheduled yet.
  EXPECT_TRUE(thread.isRunning());
  gate.open();
  thread.join();
  EXPECT_FALSE(thread.isRunning());
}

// Starting again without a join in between reclaims the ended thread first; the runnable runs
// each time and the process does not keep a thread per start.
TEST(PThreadImp, RestartWithoutJoinReclaimsThePreviousThread) {
  // Taken before the first start, so a thread left over from the loop shows up as a count above
  // it.
  const int baseline = nativetest::threadBaseline();
  RecordingRunnable runnable;
  PThreadImp thread;
  for (int i = 1; i <= 50; ++i) {
    ASSERT_TRUE(thread.start(&runnable));
    // The count rises inside run(), a little before the thread is marked as ended. Both waits are
    // needed, or the next start could meet a thread that is still running.
    ASSERT_TRUE(runnable.signal.waitUntil([&] { return runnable.runs == i; }));
    ASSERT_TRUE(nativetest::pollUntil([&] { return !thread.isRunning(); }));
  }
  // No later start reclaims the fiftieth thread, so it is joined here before threads are counted.
  thread.join();
  EXPECT_EQ(runnable.runCount(), 50);
  EXPECT_TRUE(nativetest::waitThreadCountAtMost(baseline));
}

// Deleting a thread object whose runnable still runs waits for it (no cancellation).
TEST(PThreadImp, DestructionWaitsForTheRunnable) {
  Gate gate;
  RecordingRunnable runnable;
  runnable.gate = &gate;
  // On the heap, so that the test picks the moment of destruction.
  auto* thread = new PThreadImp();
  ASSERT_TRUE(thread->start(&runnable));
  // The delete below blocks this thread while the gate is closed, so another thread has to open
  // it. The test holds whichever of the two comes first.
  std::thread opener([&] { gate.open(); });
  delete thread;
  EXPECT_EQ(runnable.runCount(), 1);
  opener.join();
}

// Both waits, woken by both kinds of wake-up.
TEST(PthreadCondition, SignalAndBroadcastWakeWaiters) {
  for (const bool timed : {false, true}) {
    std::unique_ptr<ZjLock> lock(createLock());
    std::unique_ptr<ZjCondition> condition(createCondition());
    bool ready = false;
    // The waker can get the lock either before this thread takes it or while this thread waits,
    // since waiting releases it. The flag covers the first case, in which the wake-up finds nobody
    // waiting.
    std::thread waker([&] {
      lock->lock();
      ready = true;
      EXPECT_EQ(timed ? condition->broadcast() : condition->signal(), 0);
      lock->unlock();
    });
    lock->lock();
    // Stays true if the flag was set before the loop; one failed wait makes it false for good.
    // With a minute to wait, a time-out means the broadcast was missed.
    bool woken = true;
    while (!ready) woken = (timed ? condition->timedWait(lock.get(), 60000) : condition->wait(lock.get())) && woken;
    lock->unlock();
    waker.join();
    EXPECT_TRUE(woken) << (timed ? "timedWait" : "wait");
  }
}

TEST(PthreadCondition, TimedWaitTimesOutOnTheMonotonicClock) {
  std::unique_ptr<ZjLock> lock(createLock());
  std::unique_ptr<ZjCondition> condition(createCondition());
  ZjSteadyClock clock;
  lock->lock();
  // Each wait gets what is left of the 50 ms: after 20 ms, 30. The clock may pass the end between
  // the loop's check and that subtraction, and a wait of zero or less then has to report false, as
  // checked further down.
  const int64_t start = clock.nowMs();
  bool woken = false;
  // A spurious wake-up may end a wait early; a time-out reports false.
  while (clock.nowMs() - start < 50) woken = condition->timedWait(lock.get(), 50 - (clock.nowMs() - start));
  lock->unlock();
  EXPECT_FALSE(woken);
  EXPECT_GE(clock.nowMs() - start, 50);

  lock->lock();
  EXPECT_FALSE(condition->timedWait(lock.get(), 0));
  EXPECT_FALSE(condition->timedWait(lock.get(), -5));
  lock->unlock();
}

// A lock with no pthread mutex behind it, which a pthread condition needs in order to release and
// retake it while waiting.
class ForeignLock : public ZjLock {
 public:
  void lock() override {}
  void unlock() override {}
};

TEST(PthreadCondition, WaitWithAForeignLockFails) {
  std::unique_ptr<ZjCondition> condition(createCondition());
  ForeignLock foreign;
  EXPECT_FALSE(condition->wait(&foreign));
  EXPECT_FALSE(condition->timedWait(&foreign, 10));
  EXPECT_FALSE(condition->wait(nullptr));
}

TEST(PlatformFactory, WithoutOverrideCreatesThePlatformImplementations) {
  // An override left installed by another test would make the type checks below meaningless.
  ASSERT_EQ(getPlatformFactory(), nullptr);
  std::unique_ptr<ZjLock> lock(createLock());
  std::unique_ptr<ZjThread> thread(createThread());
  std::unique_ptr<ZjCondition> condition(createCondition());
  std::unique_ptr<ZjOsProperty> paths(createOsProperty());
  EXPECT_NE(dynamic_cast<PthreadLock*>(lock.get()), nullptr);
  EXPECT_NE(dynamic_cast<PThreadImp*>(thread.get()), nullptr);
  EXPECT_FALSE(thread->isRunning());
  EXPECT_NE(dynamic_cast<PthreadCondition*>(condition.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZjIosOsProperty*>(paths.get()), nullptr);
  lock->lock();  // a working mutex
  lock->unlock();
}

// Counts nothing itself: its type marks a lock as the factory's, and LockOnlyFactory keeps the
// count.
class CountingLock : public ZjLock {
 public:
  void lock() override {}
  void unlock() override {}
};

// Overrides locks only; the other services stay the platform's.
class LockOnlyFactory : public ZjPlatformFactory {
 public:
  ZjLock* createLock() override {
    ++made;
    return new CountingLock();
  }
  int made = 0;
};

TEST(PlatformFactory, OverrideReplacesOnlyWhatItGives) {
  LockOnlyFactory factory;
  setPlatformFactory(&factory);
  std::unique_ptr<ZjLock> lock(createLock());
  std::unique_ptr<ZjThread> thread(createThread());
  // The factory is a local, so its pointer must not stay installed past this test. Objects already
  // made are not affected.
  setPlatformFactory(nullptr);
  EXPECT_NE(dynamic_cast<CountingLock*>(lock.get()), nullptr);
  EXPECT_EQ(factory.made, 1);
  EXPECT_NE(dynamic_cast<PThreadImp*>(thread.get()), nullptr);
}

TEST(OsProperty, PathsLieBelowTheApplicationHome) {
  // mkdtemp writes the final name over the six X's, so this has to be a writable array.
  char pattern[] = "/tmp/velnoria-native-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  platform::AppHome::setRootForTesting(root);
  std::unique_ptr<ZjOsProperty> paths(createOsProperty());
  const std::string documents = paths->getDocumentsPath();
  const std::string temp = paths->getTempPath();
  platform::AppHome::setRootForTesting("");
  EXPECT_EQ(documents, root + "/Documents");
  EXPECT_EQ(temp, root + "/tmp");
  struct stat st {};
  // The new root was empty, so the folder can only exist if the calls above created it.
  EXPECT_EQ(stat(documents.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(stat(temp.c_str(), &st), 0);
  // rmdir removes empty folders only, hence the children before the root.
  rmdir(documents.c_str());
  rmdir(temp.c_str());
  rmdir(root.c_str());
}

class CountingListener : public ZjClockListener {
 public:
  void onClockAdvanced() override { ++calls; }
  int calls = 0;
};

TEST(ZjClock, ManualClockMovesOnlyWhenAdvanced) {
  ZjManualClock clock(500);
  CountingListener listener;
  clock.addListener(&listener);
  EXPECT_EQ(clock.nowMs(), 500);
  clock.advanceMs(300000);
  EXPECT_EQ(clock.nowMs(), 300500);
  clock.advanceMs(-10);  // time never goes back
  EXPECT_EQ(clock.nowMs(), 300500);
  // One call for two advances: the refused step back is not reported to listeners.
  EXPECT_EQ(listener.calls, 1);
  clock.removeListener(&listener);
  clock.advanceMs(1);
  EXPECT_EQ(listener.calls, 1);
}

// A manual clock made with a calendar time moves the calendar with it (whole seconds, rounded
// down); without one, its calendar is the system's. currentTimeSeconds reads the current clock's.
TEST(ZjClock, AManualClockWithACalendarMovesItsCalendarToo) {
  auto driven = std::make_shared<ZjManualClock>(0, 0);
  driven->advanceToMs(1700000000500);
  EXPECT_EQ(driven->calendarSeconds(), 1700000000);
  // 1700000000500 + 600499 is 1700000600999 ms, which rounding to the nearest second would turn
  // into 1700000601.
  driven->advanceMs(600499);
  EXPECT_EQ(driven->calendarSeconds(), 1700000600);
  setCurrentClock(driven);
  EXPECT_EQ(currentTimeSeconds(), 1700000600);
  setCurrentClock(nullptr);

  ZjManualClock plain(500);
  // If the calendar moved with this clock it would be 86400 seconds ahead, far outside the
  // tolerance of 5 that allows for a slow test.
  plain.advanceMs(86400000);
  const int64_t system = static_cast<int64_t>(::time(nullptr));
  EXPECT_NEAR(static_cast<double>(plain.calendarSeconds()), static_cast<double>(system), 5) << "a day on, the system's calendar";
  EXPECT_NEAR(static_cast<double>(currentTimeSeconds()), static_cast<double>(system), 5);
}

TEST(ZjClock, CurrentClockIsSteadyUnlessATestInstallsOne) {
  const std::shared_ptr<ZjClock> steady = currentClock();
  EXPECT_NE(dynamic_cast<ZjSteadyClock*>(steady.get()), nullptr);
  const int64_t a = steady->nowMs();
  const int64_t b = steady->nowMs();
  // Two readings may fall in the same millisecond, so equal values are fine.
  EXPECT_LE(a, b);

  auto manual = std::make_shared<ZjManualClock>(7);
  setCurrentClock(manual);
  EXPECT_EQ(currentClock(), manual);
  setCurrentClock(nullptr);
  EXPECT_NE(dynamic_cast<ZjSteadyClock*>(currentClock().get()), nullptr);
}

}  // namespace
}  // namespace zjexternal
