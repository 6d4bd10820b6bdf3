/*
 * Checks how an observer list delivers messages by name: who hears them, in which order, and what
 * happens when the list changes or an observer dies. Watcher objects write each call into the
 * global gHeard, and the tests compare that log with the lines they expect. The fixture makes a
 * new hoster for each test and empties the log first, so no test sees another's calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/ZJObserverHoster.h"

namespace {
std::vector<std::string> gHeard;

// Answers two messages; two instances with the same name compare equal.
class Watcher : public NSObject {
  VELNORIA_OBJECT(Watcher, NSObject)
 public:
  explicit Watcher(std::string name) : name(std::move(name)) {}
  std::string name;
  // Runs after the call is logged, so a test can change the observer list in the middle of a pass.
  std::function<void()> during;
  // Compares names, so a test can hold two objects that are equal yet distinct and tell a search
  // by identity from one by isEqual.
  bool isEqual(const NSObject* o) const override {
    auto* w = dynamic_cast<const Watcher*>(o);
    return w && w->name == name;
  }
  void onStatus(Id status) {
    gHeard.push_back(name + ":" + (status ? status->description() : "nil"));
    if (during) during();
  }
  void onWifi(Id from, Id to) {
    gHeard.push_back(name + ":" + (from ? from->description() : "nil") + ">" + (to ? to->description() : "nil"));
  }
  void onLogout() { gHeard.push_back(name + ":logout"); }
  static void registerMethods(platform::MethodTable<Watcher>& m) {
    m.method("onCurrentReachabilityStatusChanged:", &Watcher::onStatus);
    m.method("onOriginalWifiSSID:changedWithNewWifiSSID:", &Watcher::onWifi);
    m.method("onLogout", &Watcher::onLogout);
  }
};

// Answers none of them.
class Deaf : public NSObject {
  VELNORIA_OBJECT(Deaf, NSObject)
};

struct HosterFixture : ::testing::Test {
  std::shared_ptr<ZJObserverHoster> hoster = std::make_shared<ZJObserverHoster>();
  void SetUp() override { gHeard.clear(); }
  void status(int s) { hoster->notifyObserversWithObject("onCurrentReachabilityStatusChanged:", platform::num(s)); }
};
}  // namespace

TEST_F(HosterFixture, EmptyListAndObserversThatDoNotAnswer) {
  status(2);
  hoster->addObserver(std::make_shared<Deaf>());
  status(2);
  EXPECT_TRUE(gHeard.empty());
}

TEST_F(HosterFixture, IdentityNotEqualityAndNoDuplicates) {
  auto a = std::make_shared<Watcher>("w"), b = std::make_shared<Watcher>("w");
  hoster->addObserver(a);
  hoster->addObserver(a);
  hoster->addObserver(b);
  EXPECT_EQ(hoster->observers()->count(), 2u);
  status(1);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"w:1", "w:1"})) << "equal objects are two observers, a duplicate is one";
  hoster->removeObserver(a.get());
  EXPECT_FALSE(hoster->isObserverExists(a.get()));
  EXPECT_TRUE(hoster->isObserverExists(b.get()));
  hoster->removeObserver(a.get());  // not there: nothing happens
  EXPECT_EQ(hoster->observers()->count(), 1u);
}

TEST_F(HosterFixture, ChangesDuringAPassTakeEffectFromTheNextPass) {
  auto a = std::make_shared<Watcher>("a"), b = std::make_shared<Watcher>("b"), c = std::make_shared<Watcher>("c");
  auto late = std::make_shared<Watcher>("late");
  hoster->addObserver(a);
  hoster->addObserver(b);
  hoster->addObserver(c);
  // In the first pass a logs "a:2" and then runs this: c is still heard although removed, and late
  // is not heard although added. The second pass goes over b and late.
  a->during = [&] {
    hoster->removeObserver(a.get());  // itself
    hoster->removeObserver(c.get());  // one later in the pass
    hoster->addObserver(late);
  };
  status(2);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"a:2", "b:2", "c:2"}));
  gHeard.clear();
  status(0);
  EXPECT_EQ(gHeard, (std::vector<std::string>{"b:0", "late:0"}));
}

TEST_F(HosterFixture, AnObserverThatGoesAwayUnremovedIsDropped) {
  auto a = std::make_shared<Watcher>("a");
  hoster->addObserver(a);
  // Kept only to be compared; after the reset it points to no living object.
  const NSObject* address = a.get();
  a.reset();
  status(1);
  EXPECT_TRUE(gHeard.empty());
  EXPECT_FALSE(hoster->isObserverExists(address));
  EXPECT_EQ(hoster->observers()->count(), 0u);
}

TEST_F(HosterFixture, ObserversArrayKeepsItsObserversAlive) {
  auto a = std::make_shared<Watcher>("a");
  hoster->addObserver(a);
  // The array owns its elements while the hoster does not, so a outlives its last outside pointer
  // until the snapshot goes.
  auto snapshot = hoster->observers();
  std::weak_ptr<Watcher> weak = a;
  a.reset();
  EXPECT_FALSE(weak.expired());
  snapshot.reset();
  EXPECT_TRUE(weak.expired());
}

TEST_F(HosterFixture, ArgumentListsEndAtTheirFirstNull) {
  auto a = std::make_shared<Watcher>("a");
  hoster->addObserver(a);
  const std::string msg = "onOriginalWifiSSID:changedWithNewWifiSSID:";
  hoster->notifyObserversWithObjects(msg, {platform::str("A"), platform::str("B"), nullptr});
  // A null in first place leaves no arguments at all, so "B" is dropped and both parameters arrive
  // as nil.
  hoster->notifyObserversWithObjects(msg, {nullptr, platform::str("B"), nullptr});
  hoster->notifyObserversWithObjects(msg, {platform::str("A"), nullptr, platform::str("ignored")});
  hoster->notifyObservers("onLogout");
  EXPECT_EQ(gHeard, (std::vector<std::string>{"a:A>B", "a:nil>nil", "a:A>nil", "a:logout"}));
}

TEST_F(HosterFixture, NotifyObserversPassesTheHosterItself) {
  auto a = std::make_shared<Watcher>("a");
  hoster->addObserver(a);
  // The method takes one argument and none is given, so the hoster fills it and its description,
  // with the class name, lands in the log.
  hoster->notifyObservers("onCurrentReachabilityStatusChanged:");
  ASSERT_EQ(gHeard.size(), 1u);
  EXPECT_NE(gHeard[0].find("ZJObserverHoster"), std::string::npos);
}
