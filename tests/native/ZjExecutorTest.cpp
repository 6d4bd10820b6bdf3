#include "zjtasks/ZjExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NativeTestSupport.h"
#include "zjexternal/src/PThreadImp.h"
#include "zjexternal/src/ZjPlatformFactory.h"
#include "zjtasks/ZjTimerTask.h"

namespace zjtasks {
namespace {

using nativetest::Gate;
using nativetest::ProbeTask;
using nativetest::TaskLog;
using Names = std::vector<std::string>;

// An executor on a manual clock, deleted (which waits for its worker) at the end of each test.
class ExecutorTest : public ::testing::Test {
 protected:
  ExecutorTest() : executor_(new ZjExecutor(0)) {}
  ~ExecutorTest() override { delete executor_; }

  // Posts a task that holds the worker until the returned gate opens: what is posted meanwhile
  // waits, so its order depends on the executor alone.
  Gate& holdWorker() {
    gates_.push_back(std::make_unique<Gate>());
    Gate* gate = gates_.back().get();
    executor_->post(new ProbeTask(log_, "hold", [gate](ProbeTask&) {
      gate->pass();
      return false;
    }));
    EXPECT_TRUE(log_.signal.waitUntil([&] { return !log_.ran.empty() && log_.ran.back() == "hold"; }));
    return *gate;
  }

  // Runs an immediate marker through the worker and waits for it: every delayed task due by now
  // has run before it (due delayed tasks come first).
  void drainDue() {
    const std::string name = "marker" + std::to_string(markers_++);
    executor_->post(new ProbeTask(log_, name));
    ASSERT_TRUE(log_.signal.waitUntil([&] {
      for (const std::string& ran : log_.ran) if (ran == name) return true;
      return false;
    }));
  }

  // The names that ran, markers and holds left out.
  Names ranTasks() {
    Names names;
    for (const std::string& name : log_.ranNames()) {
      if (name.rfind("marker", 0) != 0 && name != "hold") names.push_back(name);
    }
    return names;
  }

  bool waitIdle() { return nativetest::pollUntil([&] { return executor_->isIdle(); }); }

  // Waits until n tasks other than markers and holds have run.
  bool waitTasks(size_t n) {
    return log_.signal.waitUntil([&] {
      size_t count = 0;
      for (const std::string& name : log_.ran) count += name.rfind("marker", 0) != 0 && name != "hold";
      return count >= n;
    });
  }

  nativetest::ScopedManualClock clock_;
  TaskLog log_;  // outlives the executor: its tasks log into it until deleted
  std::vector<std::unique_ptr<Gate>> gates_;
  ZjExecutor* executor_;
  int markers_ = 0;
};

TEST_F(ExecutorTest, ImmediateTasksRunInPostOrderAfterDueDelayedOnes) {
  Gate& gate = holdWorker();
  executor_->post(new ProbeTask(log_, "A"));
  executor_->post(new ProbeTask(log_, "B"));
  executor_->postDelayed(new ProbeTask(log_, "D"), 1000);
  clock_.advanceMs(1000);
  gate.open();
  ASSERT_TRUE(log_.waitRan(4));
  EXPECT_EQ(ranTasks(), (Names{"D", "A", "B"}));
}

TEST_F(ExecutorTest, DelayedTasksRunEarliestDueFirstAndTiesLastPostedFirst) {
  Gate& gate = holdWorker();
  executor_->postDelayed(new ProbeTask(log_, "late"), 3000);
  executor_->postDelayed(new ProbeTask(log_, "tie1"), 2000);
  executor_->postDelayed(new ProbeTask(log_, "tie2"), 2999);  // 2 whole seconds, like tie1
  executor_->postDelayed(new ProbeTask(log_, "early"), 1000);
  clock_.advanceMs(3000);
  gate.open();
  ASSERT_TRUE(log_.waitRan(5));
  EXPECT_EQ(ranTasks(), (Names{"early", "tie2", "tie1", "late"}));
}

// The delay is whole seconds, the fraction dropped, at least one.
TEST_F(ExecutorTest, DelayIsWholeSecondsOfAtLeastOne) {
  struct Case {
    int64_t delayMs;
    int64_t dueAfterMs;
  };
  const Case cases[] = {{0, 1000},    {500, 1000},  {999, 1000},       {1500, 1000},
                        {2999, 2000}, {-40, 1000},  {300000, 300000}};
  for (const Case& c : cases) {
    const std::string name = "delay" + std::to_string(c.delayMs);
    executor_->postDelayed(new ProbeTask(log_, name), c.delayMs);
    clock_.advanceMs(c.dueAfterMs - 1);
    drainDue();
    EXPECT_EQ(ranTasks(), Names{}) << name << " ran a millisecond early";
    clock_.advanceMs(1);
    drainDue();
    EXPECT_EQ(ranTasks(), Names{name}) << name << " did not run when due";
    log_.note([&] { log_.ran.clear(); });
  }
}

// What a program that drives the clock asks before each step: the earliest due time of the
// executors' waiting work, and whether work is running, ready or due. It moves the clock to that
// due time and waits for the work to finish before it moves on.
TEST_F(ExecutorTest, TheClockKnowsTheExecutorsNextDueTimeAndTheirWorkInHand) {
  const int64_t start = clock_.clock().nowMs();
  EXPECT_EQ(clock_.clock().nextDueMs(), std::nullopt);
  EXPECT_FALSE(clock_.clock().listenersHaveWork());

  executor_->postDelayed(new ProbeTask(log_, "later"), 5000);
  executor_->postDelayed(new ProbeTask(log_, "sooner"), 2000);
  EXPECT_EQ(clock_.clock().nextDueMs(), start + 2000);
  EXPECT_FALSE(clock_.clock().listenersHaveWork()) << "nothing is due yet";

  // Work in hand: a task that holds the worker counts until it has returned.
  Gate& gate = holdWorker();
  EXPECT_TRUE(clock_.clock().listenersHaveWork());
  gate.open();
  ASSERT_TRUE(nativetest::pollUntil([&] { return !clock_.clock().listenersHaveWork(); }));

  clock_.clock().advanceToMs(start + 2000);
  ASSERT_TRUE(waitTasks(1));
  ASSERT_TRUE(nativetest::pollUntil([&] { return !clock_.clock().listenersHaveWork(); }));
  EXPECT_EQ(ranTasks(), Names{"sooner"});
  EXPECT_EQ(clock_.clock().nextDueMs(), start + 5000);
  clock_.clock().advanceToMs(start + 1000);  // never back
  EXPECT_EQ(clock_.clock().nowMs(), start + 2000);
  executor_->cancelAll();
  EXPECT_EQ(clock_.clock().nextDueMs(), std::nullopt);
}

// A program waiting for the executors' work to end hears it from the clock as it ends: once for
// a chain of tasks that post each other, with nothing left in hand by then, and again for work
// that comes due later.
TEST_F(ExecutorTest, TheClockHearsWhenTheExecutorsWorkHasEnded) {
  nativetest::Recorder<bool> heard;  // whether work was still in hand when the clock heard
  clock_.clock().setOnListenerIdle([&] { heard.add(clock_.clock().listenersHaveWork()); });
  const int64_t start = clock_.clock().nowMs();
  executor_->post(new ProbeTask(log_, "first", [this](ProbeTask&) {
    executor_->post(new ProbeTask(log_, "second"));
    return false;
  }));
  ASSERT_TRUE(heard.waitFor(1));
  EXPECT_EQ(ranTasks(), (Names{"first", "second"}));
  EXPECT_EQ(heard.itemAt(0), false) << "nothing was in hand when the clock heard";

  executor_->postDelayed(new ProbeTask(log_, "later"), 3000);
  clock_.clock().advanceToMs(start + 3000);
  ASSERT_TRUE(heard.waitFor(2));
  EXPECT_EQ(ranTasks(), (Names{"first", "second", "later"}));
  EXPECT_EQ(heard.all(), (std::vector<bool>{false, false})) << "once for each end of the work";
  clock_.clock().setOnListenerIdle(nullptr);
}

class CountingTimer : public ZjTimerTask {
 public:
  CountingTimer(TaskLog& log, int64_t intervalMs, int32_t count, std::atomic<int>& deleted)
      : ZjTimerTask(intervalMs, count), log_(log), deleted_(deleted) {}
  ~CountingTimer() override {
    log_.signal.update([this] { deleted_.fetch_add(1); });
  }
  void onTimer() override { log_.note([&] { log_.ran.push_back("tick"); }); }

 private:
  TaskLog& log_;
  std::atomic<int>& deleted_;
};

// A 300-second timer driven by the clock: N > 0 ticks N times, 0 once, and the task is deleted
// after its last run.
TEST_F(ExecutorTest, TimerTaskTicksItsCountThenIsDeleted) {
  for (int32_t count : {3, 0, 1}) {
    log_.note([&] { log_.ran.clear(); });
    std::atomic<int> deleted{0};
    executor_->post(new CountingTimer(log_, 300000, count, deleted));
    const int ticks = count == 0 ? 1 : count;
    for (int tick = 1; tick <= ticks; ++tick) {
      ASSERT_TRUE(waitTasks(tick)) << "count " << count;
      drainDue();  // the timer's run, and its repost, are over
      if (tick < ticks) {
        clock_.advanceMs(299999);
        drainDue();
        EXPECT_EQ(ranTasks().size(), static_cast<size_t>(tick)) << "ticked early, count " << count;
        clock_.advanceMs(1);
      }
    }
    ASSERT_TRUE(log_.signal.waitUntil([&] { return deleted.load() == 1; })) << "count " << count;
    clock_.advanceMs(600000);
    drainDue();
    EXPECT_EQ(ranTasks().size(), static_cast<size_t>(ticks)) << "count " << count;
    EXPECT_TRUE(waitIdle());
  }
}

// Without end until cancelled; after its cancel it does not tick again and is deleted when it
// next comes due.
TEST_F(ExecutorTest, EndlessTimerStopsAfterCancel) {
  std::atomic<int> deleted{0};
  auto* timer = new CountingTimer(log_, 300000, -1, deleted);
  ZjTaskHandle handle = timer->handle();
  executor_->post(timer);
  for (int tick = 1; tick <= 5; ++tick) {
    ASSERT_TRUE(waitTasks(tick));
    drainDue();  // the timer has posted itself again
    clock_.advanceMs(300000);
  }
  ASSERT_TRUE(waitTasks(6));
  drainDue();
  EXPECT_TRUE(handle.cancel());
  EXPECT_TRUE(handle.isAlive());  // still waits for its next turn
  clock_.advanceMs(300000);
  ASSERT_TRUE(log_.signal.waitUntil([&] { return deleted.load() == 1; }));
  EXPECT_FALSE(handle.isAlive());
  EXPECT_FALSE(handle.cancel());
  EXPECT_EQ(ranTasks().size(), 6u);
  EXPECT_TRUE(waitIdle());
}

// cancelAll while a timer is inside its run: the repost it makes is dropped, the timer is
// deleted once its run returns, and the worker ends instead of waiting 300 s.
TEST_F(ExecutorTest, CancelAllDuringATimerRunEndsIt) {
  Gate inTick, release;
  std::atomic<int> deleted{0};
  class BlockingTimer : public ZjTimerTask {
   public:
    BlockingTimer(Gate& inTick, Gate& release, std::atomic<int>& deleted)
        : ZjTimerTask(300000, -1), inTick_(inTick), release_(release), deleted_(deleted) {}
    ~BlockingTimer() override { deleted_.fetch_add(1); }
    void onTimer() override {
      inTick_.open();
      release_.pass();
    }
    Gate &inTick_, &release_;
    std::atomic<int>& deleted_;
  };
  executor_->post(new BlockingTimer(inTick, release, deleted));
  ASSERT_TRUE(inTick.pass());
  executor_->cancelAll();
  release.open();
  EXPECT_TRUE(waitIdle());
  EXPECT_EQ(deleted.load(), 1);
}

TEST_F(ExecutorTest, CancelAllWhileATaskRuns) {
  Gate started, release;
  executor_->post(new ProbeTask(log_, "running", [&](ProbeTask&) {
    started.open();
    release.pass();
    return false;
  }));
  ASSERT_TRUE(started.pass());
  executor_->post(new ProbeTask(log_, "queued1"));
  executor_->post(new ProbeTask(log_, "queued2"));
  executor_->postDelayed(new ProbeTask(log_, "delayed"), 1000);
  executor_->cancelAll();
  // The queued ones are cancelled and deleted at once; the running one is cancelled only.
  EXPECT_EQ(log_.read<int>([&] { return log_.cancels; }), 4);
  EXPECT_EQ(log_.read<Names>([&] { return log_.deleted; }), (Names{"delayed", "queued1", "queued2"}));
  release.open();
  ASSERT_TRUE(log_.waitDeleted(4));
  EXPECT_EQ(log_.read<Names>([&] { return log_.deleted; }).back(), "running");
  EXPECT_EQ(log_.read<int>([&] { return log_.deletedInState.back(); }), ZjTaskCancelled);
  clock_.advanceMs(5000);
  drainDue();
  EXPECT_EQ(ranTasks(), Names{"running"});
}

TEST_F(ExecutorTest, TaskPostedFromInsideARunGoesBehindQueuedWork) {
  Gate& gate = holdWorker();
  executor_->post(new ProbeTask(log_, "A", [&](ProbeTask&) {
    executor_->post(new ProbeTask(log_, "C"));
    executor_->postDelayed(new ProbeTask(log_, "E"), 1000);
    return false;
  }));
  executor_->post(new ProbeTask(log_, "B"));
  gate.open();
  ASSERT_TRUE(log_.waitRan(4));
  clock_.advanceMs(1000);
  ASSERT_TRUE(log_.waitRan(5));
  EXPECT_EQ(ranTasks(), (Names{"A", "B", "C", "E"}));
}

// A task that posts itself again stays with the executor; one whose run leaves it neither
// finished nor reposted is not run again, and the executor deletes it.
TEST_F(ExecutorTest, RepostedTaskStaysAndAnUnfinishedOneIsNotRunAgain) {
  Gate& gate = holdWorker();
  int reposts = 0;
  executor_->post(new ProbeTask(log_, "again", [&](ProbeTask& self) {
    if (++reposts < 3) {
      self.getExecutor()->post(&self);
      return true;
    }
    return false;
  }));
  auto* unfinished = new ProbeTask(log_, "unfinished", [](ProbeTask& self) {
    self.setState(ZjTaskRunning);
    return true;  // claims it stays, but posted nothing
  });
  executor_->post(unfinished);
  gate.open();
  ASSERT_TRUE(log_.waitDeleted(3));
  drainDue();
  ASSERT_TRUE(log_.waitDeleted(4));
  EXPECT_EQ(ranTasks(), (Names{"again", "unfinished", "again", "again"}));
  EXPECT_EQ(log_.read<Names>([&] { return log_.deleted; }), (Names{"hold", "unfinished", "again", "marker0"}));
}

TEST_F(ExecutorTest, PostAfterTheWorkerEndedStartsANewOne) {
  for (int round = 1; round <= 3; ++round) {
    executor_->post(new ProbeTask(log_, "r" + std::to_string(round)));
    ASSERT_TRUE(log_.waitRan(round));
    ASSERT_TRUE(waitIdle());
  }
  EXPECT_EQ(ranTasks(), (Names{"r1", "r2", "r3"}));
}

// A task cancelled while it waits keeps its cancelled state: its run returns at once and it is
// deleted; a handle to it then does nothing.
TEST_F(ExecutorTest, TaskCancelledWhileQueuedIsSkippedAndDeleted) {
  Gate& gate = holdWorker();
  auto* task = new ProbeTask(log_, "skipped");
  ZjTaskHandle handle = task->handle();
  executor_->post(task);
  EXPECT_TRUE(handle.cancel());
  gate.open();
  ASSERT_TRUE(log_.waitDeleted(2));
  EXPECT_EQ(ranTasks(), Names{});
  EXPECT_FALSE(handle.isAlive());
  EXPECT_FALSE(handle.cancel());
}

class CountingObserver : public ZjExecutorObserver {
 public:
  void onTaskFinished(ZjTask* task) override { seen.push_back(task->getId()); }
  std::vector<int64_t> seen;  // written on the worker only
};

TEST_F(ExecutorTest, ObserverAddedTwiceIsToldOncePerTask) {
  CountingObserver observer, other;
  executor_->addObserver(&observer);
  executor_->addObserver(&observer);
  executor_->addObserver(&other);
  auto* a = new ProbeTask(log_, "a");
  auto* b = new ProbeTask(log_, "b");
  const int64_t idA = a->getId(), idB = b->getId();
  executor_->post(a);
  executor_->post(b);
  ASSERT_TRUE(log_.waitDeleted(2));
  ASSERT_TRUE(waitIdle());
  executor_->removeObserver(&other);
  executor_->post(new ProbeTask(log_, "c"));
  ASSERT_TRUE(log_.waitDeleted(3));
  ASSERT_TRUE(waitIdle());
  executor_->removeObserver(&observer);
  EXPECT_EQ(observer.seen.size(), 3u);
  EXPECT_EQ(other.seen, (std::vector<int64_t>{idA, idB}));
}

// removeObserver waits while the worker is inside that observer, so the observer can go right
// after; an observer may remove itself from inside its own call.
TEST_F(ExecutorTest, RemovedObserverIsNoLongerCalled) {
  Gate inside, release;
  class SlowObserver : public ZjExecutorObserver {
   public:
    SlowObserver(Gate& inside, Gate& release) : inside_(inside), release_(release) {}
    void onTaskFinished(ZjTask*) override {
      inside_.open();
      release_.pass();
      calls.fetch_add(1);
    }
    Gate &inside_, &release_;
    std::atomic<int> calls{0};
  };
  auto* observer = new SlowObserver(inside, release);
  executor_->addObserver(observer);
  executor_->post(new ProbeTask(log_, "t"));
  ASSERT_TRUE(inside.pass());
  std::thread opener([&] { release.open(); });
  executor_->removeObserver(observer);  // returns once the call above has
  EXPECT_EQ(observer->calls.load(), 1);
  delete observer;
  opener.join();

  class SelfRemoving : public ZjExecutorObserver {
   public:
    explicit SelfRemoving(ZjExecutor* executor) : executor_(executor) {}
    void onTaskFinished(ZjTask*) override {
      ++calls;
      executor_->removeObserver(this);
    }
    ZjExecutor* executor_;
    int calls = 0;
  };
  SelfRemoving self(executor_);
  executor_->addObserver(&self);
  executor_->post(new ProbeTask(log_, "u"));
  executor_->post(new ProbeTask(log_, "v"));
  ASSERT_TRUE(log_.waitDeleted(3));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(self.calls, 1);
}

// A thread that fails its first start: the task stays queued and the next post starts a worker.
class FlakyThread : public zjexternal::PThreadImp {
 public:
  bool start(zjexternal::ZjRunnable* runnable) override {
    if (failuresLeft > 0) {
      --failuresLeft;
      return false;
    }
    return PThreadImp::start(runnable);
  }
  int failuresLeft = 1;
};

class FlakyThreadFactory : public zjexternal::ZjPlatformFactory {
 public:
  zjexternal::ZjThread* createThread() override { return new FlakyThread(); }
};

TEST(ExecutorStart, FailedWorkerStartLeavesTheTaskQueued) {
  TaskLog log;
  FlakyThreadFactory factory;
  zjexternal::setPlatformFactory(&factory);
  auto* executor = new ZjExecutor(0);
  zjexternal::setPlatformFactory(nullptr);
  executor->post(new ProbeTask(log, "first"));
  EXPECT_FALSE(executor->isIdle());
  EXPECT_EQ(log.ranNames(), Names{});
  executor->post(new ProbeTask(log, "second"));
  ASSERT_TRUE(log.waitDeleted(2));
  EXPECT_EQ(log.ranNames(), (Names{"first", "second"}));
  delete executor;
}

// The real clock, once: a one-second delay lasts a second of monotonic time.
TEST(ExecutorRealClock, OneSecondDelayWaitsOneSecond) {
  TaskLog log;
  zjexternal::ZjSteadyClock steady;
  auto* executor = new ZjExecutor(0);
  const int64_t start = steady.nowMs();
  std::atomic<int64_t> ranAt{0};
  executor->postDelayed(new ProbeTask(log, "late", [&](ProbeTask&) {
    ranAt = steady.nowMs();
    return false;
  }), 1000);
  ASSERT_TRUE(log.waitDeleted(1));
  EXPECT_GE(ranAt.load() - start, 1000);
  delete executor;
}

class PlainTask : public ZjTask {
 public:
  void run() override { setState(ZjTaskFinished); }
  void cancel() override { setState(ZjTaskCancelled); }
};

TEST(TaskIds, GrowByOneAndWrapAboveTheLimit) {
  PlainTask a, b;
  EXPECT_EQ(b.getId(), a.getId() + 1);
  EXPECT_EQ(a.getState(), ZjTaskCreated);
  EXPECT_EQ(a.getExecutor(), nullptr);

  ZjTask::setIdCounterForTesting(9223372036854775705LL);
  PlainTask c, d, e;
  EXPECT_EQ(c.getId(), 9223372036854775706LL);
  EXPECT_EQ(d.getId(), 9223372036854775707LL);
  EXPECT_EQ(e.getId(), 1);
  ZjTask::setIdCounterForTesting(0);
  PlainTask first;
  EXPECT_EQ(first.getId(), 1);
}

TEST(TaskIds, StayDistinctAcrossThreads) {
  constexpr int kThreads = 4, kPerThread = 500;
  std::vector<std::vector<int64_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(PlainTask().getId());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<int64_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace zjtasks
