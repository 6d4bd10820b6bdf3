/*
 * Drives an NSNotificationCenter with listeners that append "name:notification" to one shared log,
 * so a single vector comparison checks both who was called and in what order. The fixture gives
 * each test its own centre and log, points the global at that log before the body runs and clears
 * it afterwards. The tests cover filtering by name and sender, observers that vanish during or
 * between posts, and blocks that run inside the post or wait on the main queue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"

namespace {
// Listeners write through this pointer without a null check, so they may only be notified between
// SetUp and TearDown.
std::vector<std::string>* gLog = nullptr;

class Listener : public NSObject {
  VELNORIA_OBJECT(Listener, NSObject)
 public:
  explicit Listener(std::string name) : name_(std::move(name)) {}
  // Unregisters from the default centre only. The tests use a centre of their own, so a destroyed
  // listener's entry there is left for that centre to deal with.
  ~Listener() override { NSNotificationCenter::defaultCenter()->removeObserver(this); }
  std::function<void()> onHeard;
  void heard(std::shared_ptr<NSNotification> n) {
    gLog->push_back(name_ + ":" + n->name());
    if (onHeard) onHeard();
  }
  static void registerMethods(platform::MethodTable<Listener>& m) { m.method("heard:", &Listener::heard); }

 private:
  std::string name_;
};

struct CenterFixture : ::testing::Test {
  std::vector<std::string> log;
  std::shared_ptr<NSNotificationCenter> center = std::make_shared<NSNotificationCenter>();
  void SetUp() override { gLog = &log; }
  void TearDown() override { gLog = nullptr; }
};
}  // namespace

TEST_F(CenterFixture, DeliversByNameAndSenderInOrderAdded) {
  auto a = std::make_shared<Listener>("a"), b = std::make_shared<Listener>("b");
  auto sender = std::make_shared<NSObject>();
  center->addObserverSelectorNameObject(a, "heard:", "UnbindlingResult", nullptr);
  // b is tied to the sender, not to a name: it misses the first post, which has no sender, and
  // hears both later ones.
  center->addObserverSelectorNameObject(b, "heard:", "", sender);
  center->postNotificationNameObject("UnbindlingResult", nullptr);
  center->postNotificationNameObject("other", sender);
  center->postNotificationNameObject("UnbindlingResult", sender);
  EXPECT_EQ(log, (std::vector<std::string>{"a:UnbindlingResult", "b:other", "a:UnbindlingResult", "b:UnbindlingResult"}));
}

TEST_F(CenterFixture, RemovalDuringAPassAndGoneObservers) {
  auto a = std::make_shared<Listener>("a"), b = std::make_shared<Listener>("b"), c = std::make_shared<Listener>("c");
  for (auto& l : {a, b, c}) center->addObserverSelectorNameObject(l, "heard:", "n", nullptr);
  // Runs in the middle of the post, after a is logged and before b's turn. The pass must honour
  // the removal of b and still go on to c.
  a->onHeard = [&] {
    center->removeObserver(a.get());  // itself
    center->removeObserver(b.get());  // a later one
  };
  center->postNotificationNameObject("n", nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"a:n", "c:n"}));
  log.clear();
  c.reset();  // gone without removing itself from this centre: never called again
  center->postNotificationNameObject("n", nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(center->observerCountForTesting(), 0u);
}

TEST_F(CenterFixture, BlockObserversRunInlineOrOnTheirQueue) {
  platform::testkit::TestEnvironment env;
  int inline_ = 0, onMain = 0;
  // With no queue the block runs before the post returns, which is why inline_ is already 1 ahead
  // of runUntilIdle.
  auto t1 = center->addObserverForNameObjectQueueUsingBlock("n", nullptr, nullptr, [&](auto&) { ++inline_; });
  auto t2 = center->addObserverForNameObjectQueueUsingBlock("n", nullptr, &platform::DispatchQueue::main(),
                                                            [&](auto& n) { onMain += n->userInfo()->count(); });
  center->postNotificationNameObjectUserInfo("n", nullptr, NSDictionary::make({{"k", platform::str("v")}}));
  EXPECT_EQ(inline_, 1);
  // The main-queue block has only been queued so far. Once run it adds the size of userInfo, one
  // entry, so it also shows that the dictionary travels with the delivery.
  EXPECT_EQ(onMain, 0);
  env.runUntilIdle();
  EXPECT_EQ(onMain, 1);
  center->removeObserver(t1.get());
  center->postNotificationNameObject("n", nullptr);
  center->removeObserver(t2.get());  // removed before the queued delivery runs: it does not
  env.runUntilIdle();
  EXPECT_EQ(inline_, 1);
  EXPECT_EQ(onMain, 1);
}
