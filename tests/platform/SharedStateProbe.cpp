// A test binary with a planted leak, run by SharedObjectTest the way CTest runs every test binary
// whole. Each case passes alone; the cases on a hand-written static slot fail together, since the
// first one's observer is still there for the second; the same cases on a shared value pass
// together, since the test environment's end resets it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/home/SharedObject.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using Observers = std::vector<std::string>;

// Planted: a slot that nothing resets between test cases.
Observers& handWrittenObservers() {
  static auto* observers = new Observers();
  return *observers;
}

platform::SharedValue<Observers>& sharedObservers() {
  static auto& slot = platform::SharedValue<Observers>::make();
  return slot;
}

void observeOnce(Observers& observers, const std::string& name) {
  EXPECT_TRUE(observers.empty()) << "left over from an earlier case: " << observers.front();
  observers.push_back(name);
}

TEST(HandWrittenSlot, FirstObserverStartsAlone) {
  platform::testkit::TestEnvironment env;
  observeOnce(handWrittenObservers(), "first");
}

TEST(HandWrittenSlot, SecondObserverStartsAlone) {
  platform::testkit::TestEnvironment env;
  observeOnce(handWrittenObservers(), "second");
}

TEST(SharedSlot, FirstObserverStartsAlone) {
  platform::testkit::TestEnvironment env;
  sharedObservers().with([](Observers& o) { observeOnce(o, "first"); });
}

TEST(SharedSlot, SecondObserverStartsAlone) {
  platform::testkit::TestEnvironment env;
  sharedObservers().with([](Observers& o) { observeOnce(o, "second"); });
}

}  // namespace
