/*
 * Tests the NSObject helpers that move blocks between queues, run a block once per key, exchange
 * methods by name and ask about methods or null markers. The queue tests run on a simulated clock:
 * blocks are posted first, then the environment runs what is due, and a log shows where and in
 * what order they ran. The exchange tests use three small classes with registered methods. An
 * exchange alters the class itself and not one object, so it outlasts the test that made it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/NSObject+X.h"
#include "platform/testing/TestEnvironment.h"

using platform::DispatchQueue;
using platform::testkit::TestEnvironment;

TEST(NSObjectX, TaskFamilyQueuesAndDelays) {
  TestEnvironment env;
  const double t0 = env.now();
  std::vector<std::string> log;
  // Records a block as "@main" only if both the thread and the current queue are the main ones, so
  // main queue work on another thread would show up as "@bg".
  auto where = [&](std::string what) {
    log.push_back(what + (DispatchQueue::isMainThread() && &DispatchQueue::current() == &DispatchQueue::main() ? "@main"
                                                                                                              : "@bg"));
  };
  NSObjectX::syncTaskOnMain(nullptr, [&] { where("main"); });
  // Waiting here would block the very thread that has to run the block, so on the main thread it
  // is queued instead.
  EXPECT_TRUE(log.empty()) << "called on the main thread, it returns before the block runs";
  NSObjectX::asyncTask(nullptr, [&] { where("async"); });
  NSObjectX::syncTask(nullptr, [&] { where("sync"); });  // the caller is on the main queue
  NSObjectX::asyncTaskAfter(nullptr, [&] { where("async10"); }, 10);
  NSObjectX::syncTaskOnMainAfter(nullptr, [&] { where("main5"); }, 5);
  // A delay of 0 still counts as a delayed task: it is missing from the log after runUntilIdle and
  // appears only once the clock is moved.
  NSObjectX::syncTaskAfter(nullptr, [&] { where("sync0"); }, 0);
  NSObjectX::asyncTaskReturnOnMain(nullptr, [&] { where("work"); }, [&] { where("done"); });
  env.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"main@main", "async@bg", "sync@main", "work@bg", "done@main"}));
  log.clear();
  env.fastForwardBy(10);
  // Delayed blocks run by due time, 0, 5 and 10 seconds, and not in the order they were posted,
  // where the longest came first.
  EXPECT_EQ(log, (std::vector<std::string>{"sync0@main", "main5@main", "async10@bg"}));
  EXPECT_DOUBLE_EQ(env.now() - t0, 10);
}

TEST(NSObjectX, ReturnOnMainWithAMissingBlockDoesNothing) {
  TestEnvironment env;
  int ran = 0;
  NSObjectX::asyncTaskReturnOnMain(nullptr, [&] { ++ran; }, nullptr);
  NSObjectX::asyncTaskReturnOnMain(nullptr, nullptr, [&] { ++ran; });
  env.runUntilIdle();
  EXPECT_EQ(ran, 0);
  // With either block missing nothing may be queued at all, not even the half that could have run.
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST(NSObjectX, ExecOnceOnKeyRunsOnceAcrossRestarts) {
  TestEnvironment env;
  int runs = 0;
  NSObjectX::execOnceOnKeyBlock(nullptr, "first_run", [&] { ++runs; });
  NSObjectX::execOnceOnKeyBlock(nullptr, "first_run", [&] { ++runs; });
  // Drops the defaults object held in memory, as a restart would. The third call must then find
  // the record of the first run in what was stored.
  NSUserDefaults::resetStandardUserDefaults();
  NSObjectX::execOnceOnKeyBlock(nullptr, "first_run", [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  // The record lives under the key itself, so removing that key lets the block run once more.
  NSUserDefaults::standardUserDefaults()->removeObjectForKey("first_run");
  NSObjectX::execOnceOnKeyBlock(nullptr, "first_run", [&] { ++runs; });
  EXPECT_EQ(runs, 2);
  NSUserDefaults::resetStandardUserDefaults();
}

namespace {
class Base : public NSObject {
  VELNORIA_OBJECT(Base, NSObject)
 public:
  std::string title() { return "base title"; }
  static std::string make() { return "base make"; }
  // Ties each name to a function. The tests call by these names, so an exchange takes effect
  // without touching the C++ functions.
  static void registerMethods(platform::MethodTable<Base>& m) {
    m.method("title", &Base::title);
    m.classMethod("make", &Base::make);
  }
};

class Hooked : public Base {
  VELNORIA_OBJECT(Hooked, Base)
 public:
  std::string title() { return "hooked title"; }
  // The replacement reaches the code it replaced by calling its own name.
  std::string zj_title() { return "[" + platform::stringValue(performSelector("zj_title")) + "]"; }
  // A class method has no object to call performSelector on, so it looks its own name up in the
  // class and calls what it finds there.
  static std::string zj_make() {
    return "<" + platform::stringValue((*staticClass().classMethod("zj_make"))(nullptr, {})) + ">";
  }
  static void registerMethods(platform::MethodTable<Hooked>& m) {
    m.method("title", &Hooked::title);
    m.method("zj_title", &Hooked::zj_title);
    m.classMethod("zj_make", &Hooked::zj_make);
  }
};

class Plain : public Base {
  VELNORIA_OBJECT(Plain, Base)
};
}  // namespace

TEST(NSObjectX, ExchangeSwapsImplementationsAndKeepsTheOriginalReachable) {
  auto& cls = Hooked::staticClass();
  ASSERT_TRUE(NSObjectX::implInstanceMethodHookForClassOriginalMethodNewMethod(cls, "title", "zj_title"));
  auto h = std::make_shared<Hooked>();
  // "title" now runs the code of zj_title, which calls "zj_title" and thereby reaches the old
  // title code. Without the swap of both names it would call itself without end.
  EXPECT_EQ(platform::stringValue(h->performSelector("title")), "[hooked title]");
  EXPECT_TRUE(cls.ownInstanceMethod("_ZJ_TMP_EXCHANGE_zj_title")) << "the temporary operation stays";

  // Hooked does not define "make" but inherits it, so the replacement has to be entered in Hooked
  // itself, leaving Base as it was.
  ASSERT_TRUE(NSObjectX::implClassMethodHookForClassOriginalMethodNewMethod(cls, "make", "zj_make"));
  EXPECT_EQ(platform::stringValue((*cls.classMethod("make"))(nullptr, {})), "<base make>");
  EXPECT_EQ(platform::stringValue((*Base::staticClass().classMethod("make"))(nullptr, {})), "base make")
      << "an inherited operation is replaced in the class, not in its superclass";
}

TEST(NSObjectX, ExchangeWithAMissingOperationChangesNothing) {
  auto& cls = Plain::staticClass();
  EXPECT_FALSE(NSObjectX::implInstanceMethodHookForClassOriginalMethodNewMethod(cls, "title", "nope"));
  EXPECT_FALSE(NSObjectX::implInstanceMethodHookForClassOriginalMethodNewMethod(cls, "nope", "title"));
  EXPECT_FALSE(NSObjectX::implClassMethodHookForClassOriginalMethodNewMethod(cls, "make", "nope"));
  EXPECT_EQ(platform::stringValue(std::make_shared<Plain>()->performSelector("title")), "base title");
  // Both names are checked before anything is changed, so a failed exchange does not leave a
  // temporary entry behind.
  EXPECT_FALSE(cls.ownInstanceMethod("_ZJ_TMP_EXCHANGE_nope"));
}

TEST(NSObjectX, HaveInstanceMethodMeansDefinedOrOverriddenHere) {
  EXPECT_TRUE(NSObjectX::haveInstanceMethod(Base::staticClass(), "title"));
  // Plain can answer "title", but only through Base, and an inherited method does not count.
  EXPECT_FALSE(NSObjectX::haveInstanceMethod(Plain::staticClass(), "title"));
  EXPECT_FALSE(NSObjectX::haveInstanceMethod(*std::make_shared<Plain>(), "missing"));
  EXPECT_TRUE(NSObjectX::haveInstanceMethod(*std::make_shared<Hooked>(), "title"));
}

TEST(NSObjectX, IsNSNullOnlyForTheNullMarker) {
  EXPECT_TRUE(NSObjectX::isNSNull(NSNull::null()));
  EXPECT_FALSE(NSObjectX::isNSNull(platform::str("")));
  EXPECT_FALSE(NSObjectX::isNSNull(nullptr));
  EXPECT_FALSE(NSObjectX::isNSNull(std::make_shared<NSObject>()));
}
