/*
 * Sends selectors by name to a facade over small stub components and checks which object's reply
 * comes back. The stubs publish their methods through registerMethods, which is what lets
 * performSelector reach them from a string. Each test changes one facade step by step, so an
 * expectation depends on the adds and removals before it.
 */
#include <gtest/gtest.h>

#include "foundation/ZJFacadeBase.h"

namespace {
// Both replies carry the name, so a result shows which of several instances answered.
class Speaker : public NSObject {
  VELNORIA_OBJECT(Speaker, NSObject)
 public:
  explicit Speaker(std::string name) : name_(std::move(name)) {}
  std::string speak() { return name_; }
  std::string echo(std::string s) { return name_ + ":" + s; }
  static void registerMethods(platform::MethodTable<Speaker>& t) {
    t.method("speak", &Speaker::speak);
    t.method("echo:", &Speaker::echo);
  }

 private:
  std::string name_;
};

class Counter : public NSObject {
  VELNORIA_OBJECT(Counter, NSObject)
 public:
  // Increments before returning, so a result of 1 also shows that the message was delivered once.
  long long count() { return ++n_; }
  static void registerMethods(platform::MethodTable<Counter>& t) { t.method("count", &Counter::count); }
  long long n_ = 0;
};

class Facade : public ZJFacadeBase {
  VELNORIA_OBJECT(Facade, ZJFacadeBase)
 public:
  std::string speak() { return "facade"; }
  static void registerMethods(platform::MethodTable<Facade>& t) { t.method("speak", &Facade::speak); }
};
}  // namespace

TEST(ZJFacadeBase, ForwardsToTheFirstComponentThatAnswers) {
  auto facade = std::make_shared<ZJFacadeBase>();
  auto counter = std::make_shared<Counter>();
  auto a = std::make_shared<Speaker>("a");
  auto b = std::make_shared<Speaker>("b");
  // The counter has no "speak", so the search has to pass over it to reach a; b could answer too
  // but was added later.
  facade->addFacadeComponent(counter);
  facade->addFacadeComponent(a);
  facade->addFacadeComponent(b);
  EXPECT_EQ(platform::stringValue(facade->performSelector("speak")), "a");
  EXPECT_EQ(platform::stringValue(facade->performSelector("echo:", {platform::str("x")})), "a:x");
  EXPECT_EQ(platform::integerValue(facade->performSelector("count")), 1);
  EXPECT_TRUE(facade->methodSignatureForSelector("echo:"));
  EXPECT_FALSE(facade->respondsToSelector("echo:")) << "the facade itself does not answer it";
  EXPECT_FALSE(facade->methodSignatureForSelector("fly"));
  EXPECT_EQ(facade->performSelector("fly"), nullptr) << "no component answers: dropped";

  facade->removeFacadeComponent(a);
  EXPECT_EQ(platform::stringValue(facade->performSelector("speak")), "b");
  facade->removeFacadeComponent(a);  // not there any more: nothing happens
  // Three were added and one removed, which leaves counter and b.
  EXPECT_EQ(facade->components().size(), 2u);
}

TEST(ZJFacadeBase, DoesNotKeepComponentsAliveAndKeepsItsOwnMessages) {
  auto facade = std::make_shared<Facade>();
  auto a = std::make_shared<Speaker>("a");
  {
    // This local is the only strong reference, so the object dies at the closing brace. Being
    // first in the list, it would otherwise have answered "gone:y".
    auto gone = std::make_shared<Speaker>("gone");
    facade->addFacadeComponent(gone);
    facade->addFacadeComponent(a);
    facade->addFacadeComponent(a);
  }
  EXPECT_EQ(platform::stringValue(facade->performSelector("echo:", {platform::str("y")})), "a:y")
      << "a component that went away is skipped";
  EXPECT_EQ(platform::stringValue(facade->performSelector("speak")), "facade");
  facade->removeFacadeComponent(a);
  EXPECT_EQ(platform::stringValue(facade->performSelector("echo:", {platform::str("z")})), "a:z")
      << "a duplicate stays after one removal";
  // The local a is still alive here, so the null reply comes from the emptied list, not from an
  // expired component.
  facade->setComponents({});
  EXPECT_EQ(facade->performSelector("echo:", {platform::str("z")}), nullptr);
}
