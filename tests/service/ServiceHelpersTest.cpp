/*
 * Checks small helpers against fixed inputs: text and dictionary guards, date formatting, row
 * sorting, array reset and the lookup of service addresses. The cases build their own values, but
 * the default time zone and the settings table are shared by the whole process. A case that
 * changes either therefore puts it back at its end, so that the order of cases does not matter.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/Foundation.h"
#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "service/NSDate+categories.h"
#include "service/NSMutableDictionary+SafeSetObject.h"
#include "service/NSString+Categories.h"
#include "service/ServiceSettings.h"
#include "service/YJPrivateTools.h"

using namespace platform;

namespace {
// An index-path-like element: answers "row".
class Row : public NSObject {
  VELNORIA_OBJECT(Row, NSObject)
 public:
  Row(long long row, std::string tag) : row_(row), tag_(std::move(tag)) {}
  long long row() const { return row_; }
  std::string description() const override { return tag_; }
  static void registerMethods(platform::MethodTable<Row>& t) { t.method("row", &Row::row); }

 private:
  long long row_;
  std::string tag_;
};

// Joins the descriptions in array order, with "nil" for a null element, so one string comparison
// checks the whole order.
std::string tags(const NSArray& array) {
  std::string out;
  for (auto& e : array) out += e ? e->description() : "nil";
  return out;
}
}  // namespace

TEST(ServiceCategories, NotEmptyCountsEveryTextButTheEmptyOne) {
  using NSStringCategories::notEmpty;
  // A blank is text: nothing is trimmed before the test for emptiness.
  EXPECT_TRUE(notEmpty(str(" ")));
  EXPECT_TRUE(notEmpty(str("a")));
  EXPECT_FALSE(notEmpty(str("")));
  EXPECT_FALSE(notEmpty(Id()));
  EXPECT_FALSE(notEmpty(num(1)));
  EXPECT_FALSE(notEmpty(NSNull::null()));
  EXPECT_TRUE(notEmpty(std::optional<std::string>("\n")));
  EXPECT_FALSE(notEmpty(std::optional<std::string>()));
  EXPECT_FALSE(notEmpty(std::optional<std::string>("")));
}

TEST(ServiceCategories, SafeSetObjectNeedsBothObjectAndKey) {
  using NSMutableDictionarySafeSetObject::safeSetObjectForKey;
  auto d = NSMutableDictionary::make({{"k", str("kept")}});
  // A null object is ignored and does not remove the key, so "k" still holds "kept" afterwards.
  safeSetObjectForKey(*d, nullptr, "k");
  safeSetObjectForKey(*d, str("x"), std::nullopt);
  EXPECT_EQ(d->count(), 1u);
  EXPECT_EQ(stringValue(d->objectForKey("k")), "kept");
  safeSetObjectForKey(*d, num(3), "n");
  EXPECT_EQ(integerValue(d->objectForKey("n")), 3);
}

TEST(ServiceCategories, DateTextUsesTheGivenPatternEachTime) {
  testkit::TestEnvironment env;
  // Shanghai is eight hours ahead of UTC, so 08:00 must come out as 16:00; a formatter that
  // ignored the default zone would fail here.
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("Asia/Shanghai"));
  NSDate date(testkit::TestEnvironment::kDefaultStart);  // 2026-01-15 08:00:00 UTC
  EXPECT_EQ(NSDatecategories::stringWithFormat(date, "yyyyMMdd"), "20260115");
  EXPECT_EQ(NSDatecategories::stringWithFormat(date, "yyyy-MM-dd HH:mm:ss"), "2026-01-15 16:00:00");
  // The first pattern again, after a different one: a formatter kept between calls must not hold
  // on to the previous pattern.
  EXPECT_EQ(NSDatecategories::stringWithFormat(date, "yyyyMMdd"), "20260115");
  NSTimeZone::setDefaultTimeZone(nullptr);
}

TEST(YJPrivateTools, BubbleSortOrdersByRowAndKeepsEqualRowsInOrder) {
  struct Case {
    std::vector<std::pair<long long, std::string>> rows;
    // The expected tags in order. Rows 2a, 1b, 2c, 1d give "bdac": both 1s come first, b still
    // before d, then a before c.
    std::string sorted;
  } cases[] = {
      {{}, ""},
      {{{1, "a"}}, "a"},
      {{{3, "a"}, {1, "b"}, {2, "c"}}, "bca"},
      {{{2, "a"}, {1, "b"}, {2, "c"}, {1, "d"}}, "bdac"},
      {{{1, "a"}, {2, "b"}, {3, "c"}}, "abc"},
      {{{5, "a"}, {4, "b"}, {3, "c"}, {2, "d"}, {1, "e"}}, "edcba"},
  };
  for (auto& c : cases) {
    auto array = NSMutableArray::make();
    for (auto& [row, tag] : c.rows) array->addObject(std::make_shared<Row>(row, tag));
    auto result = YJPrivateTools::bubbleSort(array);
    // Compares the pointers, so a sorted copy would fail even with the right order.
    EXPECT_EQ(result, array) << "sorted in place";
    EXPECT_EQ(tags(*result), c.sorted);
  }
  // Elements that do not answer "row" count as row 0; nothing breaks.
  auto mixed = NSMutableArray::make({std::make_shared<Row>(1, "a"), str("s"), nullptr});
  // "s" and the null element both count as 0 and keep their order ahead of "a" with row 1, which
  // joins to "s" + "nil" + "a".
  EXPECT_EQ(tags(*YJPrivateTools::bubbleSort(mixed)), "snila");
  EXPECT_EQ(YJPrivateTools::bubbleSort(nullptr), nullptr);
}

TEST(YJPrivateTools, ArrayInitOrRemoveAndTimes) {
  auto fresh = YJPrivateTools::arrayInitOrRemove(nullptr);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->count(), 0u);
  auto full = NSMutableArray::make({num(1), num(2)});
  // The same array comes back emptied, so other holders of it see it lose its elements too.
  EXPECT_EQ(YJPrivateTools::arrayInitOrRemove(full), full);
  EXPECT_EQ(full->count(), 0u);

  testkit::TestEnvironment env;
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
  EXPECT_EQ(YJPrivateTools::getTimes(), "26-01-15 080000");
  NSTimeZone::setDefaultTimeZone(nullptr);
  YJPrivateTools::showMessage("nothing happens");
}

TEST(ServiceSettings, BuiltInValuesAndOverrides) {
  using namespace service::settings;
  platform::Settings::withhold("VELNORIA_MEDIA_URL");
  EXPECT_EQ(value(kMediaURL), "http://127.0.0.1:8082");
  platform::Settings::set("VELNORIA_MEDIA_URL", "http://127.0.0.1:9/");
  EXPECT_EQ(value(kMediaURL), "http://127.0.0.1:9/");
  // value() hands the setting back as written, while baseURL() drops the closing slash so that a
  // path can be appended.
  EXPECT_EQ(baseURL(kMediaURL), "http://127.0.0.1:9");
  platform::Settings::set("VELNORIA_MEDIA_URL", "");
  EXPECT_EQ(baseURL(kMediaURL), "http://127.0.0.1:8082") << "an empty setting is no setting";
  // Takes the override out again, so later cases see the built-in address.
  platform::Settings::withhold("VELNORIA_MEDIA_URL");
  for (auto s : {kPortalURL, kPortalFallbackURL, kPortalServerURL, kPortalOfflineURL})
    EXPECT_STREQ(s.builtIn, "http://127.0.0.1:81") << s.name;
  // rfind with position 0 matches only at the start, so this checks the loopback prefix and leaves
  // the port open.
  for (auto s : {kInterfaceAPIURL, kMediaURL, kExtensionAPIURL})
    EXPECT_EQ(std::string(s.builtIn).rfind("http://127.0.0.1:", 0), 0u) << s.name;
}
