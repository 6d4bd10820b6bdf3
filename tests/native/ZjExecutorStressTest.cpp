// Executors under contention, meant for ThreadSanitizer: loops are bounded, waits are on
// conditions with a limit that fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "NativeTestSupport.h"
#include "zjtasks/ZjExecutor.h"

namespace zjtasks {
namespace {

using nativetest::Signal;

// Counts, per slot, how often its task ran and was deleted.
struct Ledger {
  explicit Ledger(size_t slots) : runs(slots), deletions(slots) {}
  std::vector<std::atomic<int>> runs;
  std::vector<std::atomic<int>> deletions;
  std::atomic<size_t> ran{0};
  std::atomic<size_t> deleted{0};
  Signal signal;
};

class SlotTask : public ZjTask {
 public:
  SlotTask(Ledger& ledger, size_t slot, std::function<void()> body = {})
      : ledger_(ledger), slot_(slot), body_(std::move(body)) {}
  ~SlotTask() override {
    ledger_.signal.update([this] {
      ledger_.deletions[slot_].fetch_add(1);
      ledger_.deleted.fetch_add(1);
    });
  }
  void run() override {
    if (getState() == ZjTaskCancelled) return;
    if (body_) body_();
    ledger_.signal.update([this] {
      ledger_.runs[slot_].fetch_add(1);
      ledger_.ran.fetch_add(1);
    });
    if (getState() != ZjTaskCancelled) setState(ZjTaskFinished);
  }
  void cancel() override { setState(ZjTaskCancelled); }

 private:
  Ledger& ledger_;
  size_t slot_;
  std::function<void()> body_;
};

// Threads post bursts and wait for each to run before the next, so that posts keep meeting a
// worker that is just ending. Every task runs once and is deleted once.
TEST(ExecutorStress, BurstsMeetingTheWorkersEndAllRunOnce) {
  constexpr int kThreads = 4, kBursts = 150, kMaxBurst = 3;
  Ledger ledger(kThreads * kBursts * kMaxBurst);
  auto* executor = new ZjExecutor(0);
  std::atomic<size_t> posted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      for (int burst = 0; burst < kBursts; ++burst) {
        const int size = 1 + static_cast<int>(random() % kMaxBurst);
        std::vector<size_t> slots;
        for (int i = 0; i < size; ++i) {
          const size_t slot = (static_cast<size_t>(t) * kBursts + burst) * kMaxBurst + i;
          slots.push_back(slot);
          posted.fetch_add(1);
          executor->post(new SlotTask(ledger, slot));
        }
        // Wait for this burst only, then post the next at once: the worker is often ending.
        ASSERT_TRUE(ledger.signal.waitUntil([&] {
          for (size_t slot : slots) if (ledger.deletions[slot].load() == 0) return false;
          return true;
        })) << "burst lost";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(ledger.signal.waitUntil([&] { return ledger.deleted.load() == posted.load(); }));
  for (size_t slot = 0; slot < ledger.runs.size(); ++slot) {
    ASSERT_LE(ledger.runs[slot].load(), 1) << slot;
    ASSERT_EQ(ledger.runs[slot].load(), ledger.deletions[slot].load()) << slot;
  }
  EXPECT_EQ(ledger.ran.load(), posted.load());
  delete executor;
}

// Tasks that post more tasks from inside their run, from several executors at once.
TEST(ExecutorStress, PostsFromInsideRunsAreNotLost) {
  constexpr int kExecutors = 3, kChains = 20, kDepth = 10;
  Ledger ledger(kExecutors * kChains * kDepth);
  std::vector<ZjExecutor*> executors;
  for (int e = 0; e < kExecutors; ++e) executors.push_back(new ZjExecutor(0));
  std::function<void(int, int, int)> postLink = [&](int e, int chain, int depth) {
    const size_t slot = (static_cast<size_t>(e) * kChains + chain) * kDepth + depth;
    executors[e]->post(new SlotTask(ledger, slot, [&, e, chain, depth] {
      // The next link goes to the next executor, so posts cross between workers.
      if (depth + 1 < kDepth) postLink((e + 1) % kExecutors, chain, depth + 1);
    }));
  };
  std::vector<std::thread> threads;
  for (int e = 0; e < kExecutors; ++e) {
    threads.emplace_back([&, e] {
      for (int chain = 0; chain < kChains; ++chain) postLink(e, chain, 0);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const size_t total = static_cast<size_t>(kExecutors) * kChains * kDepth;
  ASSERT_TRUE(ledger.signal.waitUntil([&] { return ledger.deleted.load() == total; }));
  EXPECT_EQ(ledger.ran.load(), total);
  for (ZjExecutor* executor : executors) delete executor;
}

class TallyObserver : public ZjExecutorObserver {
 public:
  void onTaskFinished(ZjTask*) override { calls.fetch_add(1); }
  std::atomic<int> calls{0};
};

// Observers come and go (and are deleted right after removal) while tasks run; with ASan this
// also shows that no removed observer is called.
TEST(ExecutorStress, ObserversAddedAndRemovedDuringRuns) {
  constexpr int kTasks = 600, kChurners = 2, kChurns = 300;
  Ledger ledger(kTasks);
  auto* executor = new ZjExecutor(0);
  TallyObserver steady;
  executor->addObserver(&steady);
  std::atomic<bool> done{false};
  std::vector<std::thread> churners;
  for (int c = 0; c < kChurners; ++c) {
    churners.emplace_back([&] {
      for (int i = 0; i < kChurns && !done.load(); ++i) {
        auto* observer = new TallyObserver();
        executor->addObserver(observer);
        std::this_thread::yield();
        executor->removeObserver(observer);
        delete observer;
      }
    });
  }
  std::thread poster([&] {
    for (int i = 0; i < kTasks; ++i) executor->post(new SlotTask(ledger, static_cast<size_t>(i)));
  });
  poster.join();
  ASSERT_TRUE(ledger.signal.waitUntil([&] { return ledger.deleted.load() == kTasks; }));
  done = true;
  for (std::thread& churner : churners) churner.join();
  executor->removeObserver(&steady);
  EXPECT_EQ(steady.calls.load(), kTasks);
  delete executor;
}

// cancelAll keeps meeting posts and running tasks: every task is deleted exactly once, and a
// task runs at most once.
TEST(ExecutorStress, CancelAllAgainstPostsDeletesEveryTaskOnce) {
  constexpr int kPosters = 3, kPerPoster = 300, kCancels = 200;
  Ledger ledger(kPosters * kPerPoster);
  auto* executor = new ZjExecutor(0);
  std::vector<std::thread> threads;
  for (int p = 0; p < kPosters; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerPoster; ++i) {
        const size_t slot = static_cast<size_t>(p) * kPerPoster + i;
        if (i % 4 == 0) {
          executor->postDelayed(new SlotTask(ledger, slot), 1000 * (i % 3));
        } else {
          executor->post(new SlotTask(ledger, slot));
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kCancels; ++i) {
      executor->cancelAll();
      std::this_thread::yield();
    }
  });
  for (std::thread& thread : threads) thread.join();
  executor->cancelAll();  // the delayed ones that are left
  const size_t total = static_cast<size_t>(kPosters) * kPerPoster;
  ASSERT_TRUE(ledger.signal.waitUntil([&] { return ledger.deleted.load() == total; }));
  for (size_t slot = 0; slot < total; ++slot) {
    ASSERT_EQ(ledger.deletions[slot].load(), 1) << slot;
    ASSERT_LE(ledger.runs[slot].load(), 1) << slot;
  }
  ASSERT_TRUE(nativetest::pollUntil([&] { return executor->isIdle(); }));
  delete executor;
}

}  // namespace
}  // namespace zjtasks
