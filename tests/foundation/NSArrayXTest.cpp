/*
 * Checks the array helpers of NSArrayX and NSMutableArrayX: first object, conditional removal,
 * filtering, mapping and archiving to a file. Inputs and expected results are mostly built as
 * number arrays and compared by content with NSObjectEqual.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/NSArray+X.h"
#include "platform/testing/TestEnvironment.h"

using namespace platform;

namespace {
// Builds a new array on each call, so removing from one never changes the expected one.
std::shared_ptr<NSMutableArray> numbers(std::initializer_list<int> v) {
  auto a = NSMutableArray::make();
  for (int i : v) a->addObject(num(i));
  return a;
}
bool is(const Id& v, int n) { return integerValue(v) == n; }
}  // namespace

TEST(NSArrayX, FirstObjectAndEmptiness) {
  EXPECT_EQ(NSArrayX::firstObject(*NSArray::make()), nullptr);
  EXPECT_TRUE(NSArrayX::isEmpty(*NSArray::make()));
  auto a = NSArray::make({str("A"), str("B")});
  // Compares pointers: the very same object must come back, not an equal one.
  EXPECT_EQ(NSArrayX::firstObject(*a), a->objectAtIndex(0));
  EXPECT_FALSE(NSArrayX::isEmpty(*a));
}

TEST(NSArrayX, RemoveObjectsWithCondition) {
  struct Case {
    std::initializer_list<int> in;
    int hit;
    std::initializer_list<int> out;
  } cases[] = {
      {{1, 2, 1, 3}, 1, {2, 3}},
      {{1, 2, 2, 3}, 2, {1, 3}},
      {{}, 1, {}},
      {{5, 5, 5}, 5, {}},
      {{1, 2, 3}, 9, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    auto a = numbers(c.in);
    NSMutableArrayX::removeObjectsWithCondition(*a, [&](const Id& e) { return is(e, c.hit); });
    EXPECT_TRUE(NSObjectEqual(a, numbers(c.out))) << a->description();
  }
}

TEST(NSArrayX, FiltersAndMapping) {
  auto a = numbers({1, 2, 3, 4});
  int tested = 0;
  EXPECT_TRUE(NSArrayX::containsObjectWithBlock(*a, [&](const Id& e) { ++tested; return is(e, 2); }));
  EXPECT_EQ(tested, 2) << "stops at the first hit";
  EXPECT_FALSE(NSArrayX::containsObjectWithBlock(*a, [](const Id& e) { return is(e, 9); }));
  EXPECT_TRUE(NSObjectEqual(NSArrayX::subarrayWithBlock(*a, [](const Id& e) { return integerValue(e) % 2 == 0; }),
                            numbers({2, 4})));
  // A null from the block leaves the element out, so mapping can filter too: below, 1 and 2 vanish
  // while 3 and 4 become texts.
  EXPECT_EQ(NSArrayX::arrayGenWithBlock(*a, [](const Id&) -> Id { return nullptr; })->count(), 0u);
  EXPECT_TRUE(NSObjectEqual(NSArrayX::arrayGenWithBlock(*a, [](const Id& e) -> Id {
                              return integerValue(e) > 2 ? str(std::to_string(integerValue(e))) : nullptr;
                            }),
                            arr({str("3"), str("4")})));
  auto m = numbers({7});
  NSMutableArrayX::removeFirstObject(*m);
  NSMutableArrayX::removeFirstObject(*m);  // empty: nothing happens
  EXPECT_EQ(m->count(), 0u);
}

TEST(NSArrayX, ArchiveToFileAndBack) {
  platform::testkit::TestEnvironment env;
  std::string path = env.homeFolder() + "/list.archive";
  // Text, number and a dictionary holding an array, so nesting has to survive the archive as well.
  auto a = NSArray::make({str("x"), num(2), dict({{"k", arr({num(true)})}})});
  ASSERT_TRUE(NSArrayX::writeToFileForKey(*a, path, "items"));
  EXPECT_TRUE(NSObjectEqual(NSMutableArrayX::arrayWithContentsOfFileForKey(path, "items"), a));
  // The key is part of the archive: the file is readable, but nothing is stored under this name.
  EXPECT_EQ(NSMutableArrayX::arrayWithContentsOfFileForKey(path, "other"), nullptr);
  EXPECT_EQ(NSMutableArrayX::arrayWithContentsOfFileForKey(env.homeFolder() + "/missing", "items"), nullptr);
  // Replaces the archive with plain text, which must read as null and not raise an error.
  std::ofstream(path) << "truncated";
  EXPECT_EQ(NSMutableArrayX::arrayWithContentsOfFileForKey(path, "items"), nullptr);
  // A bare NSObject cannot be archived, so the write reports false.
  EXPECT_FALSE(NSArrayX::writeToFileForKey(*NSArray::make({std::make_shared<NSObject>()}), path, "items"));
  EXPECT_FALSE(NSArrayX::writeToFileForKey(*a, env.homeFolder() + "/no/such/folder/f", "items"));
}
