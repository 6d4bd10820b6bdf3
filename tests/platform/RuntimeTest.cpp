/*
 * Checks message sending by name over a three-level class chain: a selector missing from a class's
 * own table is answered by a superclass, and arguments and results travel as objects converted to
 * and from C++ types. The last test covers how an object reached through a base reference hands
 * out owning or weak pointers to itself.
 */
#include <gtest/gtest.h>

#include "platform/Foundation.h"

namespace {
class Animal : public NSObject {
  VELNORIA_OBJECT(Animal, NSObject)
 public:
  std::string speak() { return "..."; }
  std::string greet(std::string name, long long times) { return name + "x" + std::to_string(times); }
  static std::string kingdom() { return "animalia"; }
  // Each colon in a selector stands for one argument, so greet:times: matches the two parameters
  // of greet.
  static void registerMethods(platform::MethodTable<Animal>& m) {
    m.method("speak", &Animal::speak);
    m.method("greet:times:", &Animal::greet);
    m.classMethod("kingdom", &Animal::kingdom);
  }
};

class Dog : public Animal {
  VELNORIA_OBJECT(Dog, Animal)
 public:
  std::string bark() { return "woof"; }
  static void registerMethods(platform::MethodTable<Dog>& m) { m.method("bark", &Dog::bark); }
};

// Declares no methods of its own.
class Puppy : public Dog {
  // Dog's registerMethods is still visible here by inheritance, yet Puppy's own table must not
  // repeat bark.
  VELNORIA_OBJECT(Puppy, Dog)
};
}  // namespace

TEST(Runtime, MessagesByNameFollowTheClassChain) {
  auto puppy = std::make_shared<Puppy>();
  EXPECT_TRUE(puppy->respondsToSelector("bark"));
  EXPECT_TRUE(puppy->respondsToSelector("speak"));
  EXPECT_FALSE(puppy->respondsToSelector("fly"));
  EXPECT_EQ(platform::stringValue(puppy->performSelector("bark")), "woof");
  EXPECT_EQ(puppy->performSelector("fly"), nullptr) << "an unanswered message does nothing";
  EXPECT_TRUE(puppy->isKindOfClass(Animal::staticClass()));
  // The kind check accepts an ancestor, the member check only the exact class.
  EXPECT_FALSE(puppy->isMemberOfClass(Dog::staticClass()));
  EXPECT_STREQ(puppy->className(), "Puppy");
}

TEST(Runtime, ArgumentsConvertAndMissingOnesAreNull) {
  auto a = std::make_shared<Animal>();
  EXPECT_EQ(platform::stringValue(a->performSelector("greet:times:", {platform::str("rex"), platform::num(3)})), "rexx3");
  // The absent second argument turns into 0 for the long long, so the name, the x and 0 are
  // joined.
  EXPECT_EQ(platform::stringValue(a->performSelector("greet:times:", {platform::str("rex")})), "rexx0");
  auto imp = Animal::staticClass().classMethod("kingdom");
  ASSERT_TRUE(imp);
  EXPECT_EQ(platform::stringValue((*imp)(nullptr, {})), "animalia");
}

TEST(Runtime, ClassesAreDefinedOnceWithTheirOwnTables) {
  EXPECT_EQ(platform::Runtime::classNamed("Dog"), &Dog::staticClass());
  EXPECT_EQ(Dog::staticClass().superclass(), &Animal::staticClass());
  EXPECT_EQ(Puppy::staticClass().ownInstanceMethod("bark"), nullptr);
  EXPECT_NE(Dog::staticClass().ownInstanceMethod("bark"), nullptr);
}

TEST(Runtime, AnObjectHandsItselfOnTyped) {
  auto puppy = std::make_shared<Puppy>();
  Animal& asAnimal = *puppy;
  std::shared_ptr<Dog> dog = asAnimal.selfAs<Dog>();
  EXPECT_EQ(dog.get(), puppy.get());
  // puppy and dog share one control block, hence 2; a separate owner would show 1 and delete the
  // object a second time.
  EXPECT_EQ(dog.use_count(), 2) << "the same owner, not a second one";
  EXPECT_EQ(dog->bark(), "woof");

  std::weak_ptr<Puppy> weak = asAnimal.weakSelfAs<Puppy>();
  dog.reset();
  EXPECT_EQ(weak.lock(), puppy);
  puppy.reset();
  EXPECT_TRUE(weak.expired()) << "the weak self does not keep the object";

  Dog unshared;
  EXPECT_EQ(unshared.selfAs<Dog>(), nullptr) << "an object no pointer owns has no self";
  EXPECT_TRUE(unshared.weakSelfAs<Dog>().expired());
}
