#include "platform/SharedObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/testing/TestEnvironment.h"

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
