#include "zjtasks/ZjExecutorRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "NativeTestSupport.h"
#include "zjtasks/ZjExecutor.h"
#include "zjtasks/ZjTimerTask.h"

namespace zjtasks {
namespace {

using nativetest::Gate;
using nativetest::Signal;

struct Census {
  std::atomic<int> executorsDeleted{0};
  std::atomic<int> tasksMade{0};
  std::atomic<int> tasksDeleted{0};
  std::atomic<int> runsAfterExecutorGone{0};
  Signal signal;
};

// An executor that counts its deletion and tells its tasks it is gone.
class CountedExecutor : public ZjExecutor {
 public:
  explicit CountedExecutor(Census& census) : ZjExecutor(0), census_(census) {}
  ~CountedExecutor() override {
    gone.store(true);
    census_.signal.update([this] { census_.executorsDeleted.fetch_add(1); });
  }
  std::atomic<bool> gone{false};

 private:
  Census& census_;
};

// Holds its worker at a gate, like a transfer in progress, then checks that its executor is
// still there.
class GatedTask : public ZjTask {
 public:
  GatedTask(Census& census, CountedExecutor& executor, Gate* gate)
      : census_(census), executor_(executor), gate_(gate) {
    census_.tasksMade.fetch_add(1);
  }
  ~GatedTask() override {
    census_.signal.update([this] { census_.tasksDeleted.fetch_add(1); });
  }
  void run() override {
    if (gate_ != nullptr) gate_->pass();
    if (executor_.gone.load()) census_.runsAfterExecutorGone.fetch_add(1);
    if (getState() != ZjTaskCancelled) setState(ZjTaskFinished);
  }
  void cancel() override { setState(ZjTaskCancelled); }

 private:
  Census& census_;
  CountedExecutor& executor_;
  Gate* gate_;
};

class SilentTimer : public ZjTimerTask {
 public:
  explicit SilentTimer(Census& census) : ZjTimerTask(300000, -1), census_(census) {
    census_.tasksMade.fetch_add(1);
  }
  ~SilentTimer() override {
    census_.signal.update([this] { census_.tasksDeleted.fetch_add(1); });
  }
  void onTimer() override {}

 private:
  Census& census_;
};

// Hundreds of executors retired from several threads while their tasks still run (some by the
// owners' shutdown sequence, some with work still queued and a 300 s timer pending): each is
// deleted exactly once, none while a task of it runs, every task is deleted, and the threads
// go back to where they were.
TEST(ExecutorRegistry, RetiredExecutorsAreAllDeletedOnceIdle) {
  constexpr int kThreads = 4, kPerThread = 50;
  const int baseline = nativetest::threadBaseline();
  Census census;
  Gate gate;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        auto* executor = new CountedExecutor(census);
        executor->post(new GatedTask(census, *executor, &gate));
        executor->post(new GatedTask(census, *executor, nullptr));
        executor->post(new SilentTimer(census));
        if ((t + i) % 2 == 0) executor->cancelAll();  // the owners' shutdown sequence
        ZjExecutorRegistry::instance()->retire(executor);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  gate.open();
  constexpr int kTotal = kThreads * kPerThread;
  ASSERT_TRUE(census.signal.waitUntil([&] { return census.executorsDeleted.load() >= kTotal; }))
      << census.executorsDeleted.load() << " of " << kTotal << " deleted";
  EXPECT_EQ(census.executorsDeleted.load(), kTotal);
  ASSERT_TRUE(census.signal.waitUntil([&] { return census.tasksDeleted.load() == census.tasksMade.load(); }));
  EXPECT_EQ(census.runsAfterExecutorGone.load(), 0);
  EXPECT_FALSE(ZjExecutorRegistry::instance()->hasRetired());
  EXPECT_TRUE(nativetest::waitThreadCountAtMost(baseline))
      << nativetest::threadCount() << " threads, " << baseline << " before";
}

// An executor that never had a worker, or whose worker ended before it was retired, has no
// worker left to start a reaper: retiring it does.
TEST(ExecutorRegistry, IdleExecutorIsDeletedWithoutAnyWorker) {
  const int baseline = nativetest::threadBaseline();
  Census census;
  ZjExecutorRegistry::instance()->retire(new CountedExecutor(census));
  auto* used = new CountedExecutor(census);
  used->post(new GatedTask(census, *used, nullptr));
  ASSERT_TRUE(nativetest::pollUntil([&] { return used->isIdle(); }));
  ZjExecutorRegistry::instance()->retire(used);
  ZjExecutorRegistry::instance()->retire(nullptr);
  ASSERT_TRUE(census.signal.waitUntil([&] { return census.executorsDeleted.load() == 2; }));
  // The count moves in the subclass's destructor, before the executor joins its worker: wait
  // for the reaper to be done, so that the test does not end with a worker not yet joined.
  EXPECT_TRUE(nativetest::waitThreadCountAtMost(baseline));
}

// A retired executor stays while its task runs (a reaper that finds it busy waits for it), and
// goes once the task has returned.
TEST(ExecutorRegistry, ExecutorOutlivesItsRunningTask) {
  const int baseline = nativetest::threadBaseline();
  Census census;
  Gate gate;
  auto* executor = new CountedExecutor(census);
  executor->post(new GatedTask(census, *executor, &gate));
  ZjExecutorRegistry::instance()->retire(executor);
  // Another executor's worker ends meanwhile and starts a reaper.
  auto* other = new CountedExecutor(census);
  other->post(new GatedTask(census, *other, nullptr));
  ZjExecutorRegistry::instance()->retire(other);
  EXPECT_FALSE(executor->gone.load());
  gate.open();  // the gated task then checks that its executor is still there
  ASSERT_TRUE(census.signal.waitUntil([&] { return census.executorsDeleted.load() == 2; }));
  EXPECT_EQ(census.runsAfterExecutorGone.load(), 0);
  EXPECT_EQ(census.tasksDeleted.load(), 2);
  EXPECT_TRUE(nativetest::waitThreadCountAtMost(baseline));  // reapers done, workers joined
}

}  // namespace
}  // namespace zjtasks
