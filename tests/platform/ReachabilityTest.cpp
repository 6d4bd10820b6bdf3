/*
 * Switches the simulated network and checks which reachability monitors post a change, on which
 * queue and how often. A test changes the state through DeviceState or the settings file, then
 * lets the environment run its queues or clock; the fixture's observer adds one Post per
 * notification and the test compares that list. A change only queues work, so its posts can be
 * counted only after the queues have run.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/device/Reachability.h"
#include "platform/testing/TestEnvironment.h"

using platform::DispatchQueue;
using platform::device::DeviceState;
using platform::device::NetworkKind;

namespace {

// The sender is kept as a bare address for comparing identity; it does not keep the monitor alive
// and must not be dereferenced.
struct Post {
  const NSObject* monitor;
  bool onMain;
};

// Records every change notification with its sender and where it was delivered.
struct MonitorFixture : ::testing::Test {
  explicit MonitorFixture(platform::testkit::TestEnvironment::GlobalQueue mode =
                              platform::testkit::TestEnvironment::GlobalQueue::Deterministic)
      : env(mode) {}
  platform::testkit::TestEnvironment env;
  std::vector<Post> posts;
  Id token;

  void SetUp() override {
    // Fixes the start at Wi-Fi, so a test's first switch to cellular or none is a real change.
    ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", "a0:b1:c2:d3:e4:01"));
    token = NSNotificationCenter::defaultCenter()->addObserverForNameObjectQueueUsingBlock(
        kReachabilityChangedNotification, nullptr, nullptr, [this](const std::shared_ptr<NSNotification>& n) {
          // Both conditions are needed: a task of another queue that runs on the main thread would
          // pass the thread check alone.
          posts.push_back({n->object().get(), DispatchQueue::isMainThread() && &DispatchQueue::current() == &DispatchQueue::main()});
        });
  }
  // The observer block captures this, so it has to go before the fixture is destroyed.
  void TearDown() override { NSNotificationCenter::defaultCenter()->removeObserver(token.get()); }
};

struct ThreadedMonitorFixture : MonitorFixture {
  ThreadedMonitorFixture() : MonitorFixture(platform::testkit::TestEnvironment::GlobalQueue::Threads) {}
};

}  // namespace

TEST_F(MonitorFixture, AChangeIsPostedOnTheMainThreadWithTheMonitorAsObject) {
  auto monitor = Reachability::reachabilityForInternetConnection();
  EXPECT_EQ(monitor->currentReachabilityStatus(), ReachableViaWiFi);
  monitor->startNotifier();
  EXPECT_EQ(env.pendingTaskCount(), 0u) << "a monitor schedules no look-out of its own in tests";

  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::Cellular));
  EXPECT_EQ(monitor->currentReachabilityStatus(), ReachableViaWWAN) << "the status is read at the question";
  EXPECT_TRUE(posts.empty()) << "nothing is posted inside the change";
  env.runUntilIdle();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].monitor, monitor.get());
  EXPECT_TRUE(posts[0].onMain);

  // The same status again, and a new access point while on Wi-Fi, are no reachability changes.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::Cellular));
  // Draining after each change judges it alone: the count goes 1, 1 (same status), 2 (Wi-Fi), 2
  // (new access point), 3 (none).
  env.runUntilIdle();
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", "a0:b1:c2:d3:e4:01"));
  env.runUntilIdle();
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", "a0:b1:c2:d3:e4:02"));
  env.runUntilIdle();
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::None));
  env.runUntilIdle();
  EXPECT_EQ(posts.size(), 3u) << "cellular, Wi-Fi, none";
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST_F(MonitorFixture, OnlyRunningNotifiersPostEachWithItself) {
  auto internet = Reachability::reachabilityForInternetConnection();
  auto host = Reachability::reachabilityWithHostName("login.example");
  auto idle = Reachability::reachabilityForInternetConnection();
  internet->startNotifier();
  host->startNotifier();
  EXPECT_EQ(host->hostName(), "login.example");
  EXPECT_FALSE(host->connectionRequired());

  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::None));
  env.runUntilIdle();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].monitor, internet.get());
  EXPECT_EQ(posts[1].monitor, host.get());
  EXPECT_EQ(idle->currentReachabilityStatus(), NotReachable) << "a monitor without notifier still answers";

  // A change caught by the monitor but stopped before the hop to the main thread is not posted.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::Cellular));
  // Both monitors drop out between the change and the drain, one stopped and one released by its
  // owner, so the count stays at 2.
  internet->stopNotifier();
  host.reset();
  env.runUntilIdle();
  EXPECT_EQ(posts.size(), 2u);
}

TEST_F(MonitorFixture, AHandEditedFileIsSeenAtTheNextLook) {
  Reachability::setPollIntervalForTesting(2.0);
  auto monitor = Reachability::reachabilityForInternetConnection();
  monitor->startNotifier();
  // The temporary stream closes at the end of the statement, so the text is written before the
  // clock moves. No setNetwork call announces it, which leaves the timed look to notice.
  std::ofstream(DeviceState::settingsPath()) << "VELNORIA_NETWORK=cellular\n";
  env.runUntilIdle();
  EXPECT_TRUE(posts.empty());
  env.fastForwardBy(1.9);
  EXPECT_TRUE(posts.empty());
  env.fastForwardBy(0.1);
  ASSERT_EQ(posts.size(), 1u);
  // Five more looks, 2 s apart, find the same status.
  env.fastForwardBy(10);
  EXPECT_EQ(posts.size(), 1u) << "one change, one notice";
  monitor->stopNotifier();
  EXPECT_EQ(env.pendingTaskCount(), 0u) << "a stopped monitor looks no more";
  Reachability::setPollIntervalForTesting(0);
}

TEST_F(ThreadedMonitorFixture, ChangesSeenOnWorkerThreadsArriveOnMainOneEach) {
  auto a = Reachability::reachabilityForInternetConnection();
  auto b = Reachability::reachabilityWithHostName("login.example");
  a->startNotifier();
  b->startNotifier();
  for (int i = 1; i <= 20; ++i) {
    ASSERT_TRUE(DeviceState::setNetwork(i % 2 ? NetworkKind::Cellular : NetworkKind::WiFi, "Home", std::nullopt));
    // Waiting for 2 * i posts, one per monitor, before the next switch keeps changes from merging;
    // round 3 waits for 6.
    ASSERT_TRUE(env.runUntil([&] { return posts.size() == static_cast<std::size_t>(2 * i); }));
  }
  for (const auto& p : posts) EXPECT_TRUE(p.onMain);
}
