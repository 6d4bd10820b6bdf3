/*
 * Exercises the dictionary, number and URL helpers, mostly by walking tables of inputs with their
 * expected results. The dictionary tests cover reads that convert a stored value to the type asked
 * for, the texts that dictionaries are built from or turned into, and round trips through archive
 * files and bundle property lists in a temporary home folder. The number and URL tests need no
 * environment. Across the tables the difference between an absent value, an empty one and an
 * unreadable one matters most.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/NSDictionary+X.h"
#include "foundation/NSMutableDictionary+NSMutableDictionaryx.h"
#include "foundation/NSNumber+NSNumberx.h"
#include "foundation/NSURL+X.h"
#include "platform/home/AppHome.h"
#include "platform/core/NSBundle.h"
#include "platform/core/PropertyCoding.h"
#include "platform/testing/TestEnvironment.h"

using namespace platform;
using std::nullopt;
using std::optional;
using std::string;

TEST(NSDictionaryX, TypedReads) {
  // The values are chosen so that the readings disagree. " 17px" is read up to the first letter,
  // giving 17. "3.5e1x" stops at the point as an integer, giving 3, but takes the exponent as a
  // float, giving 35. "YES" is 0 as a number yet true as a bool.
  auto d = NSDictionary::make({{"n", num(42)},
                               {"f", num(2.75)},
                               {"t", str(" 17px")},
                               {"tf", str("3.5e1x")},
                               {"big", str("99999999999")},
                               {"yes", str("YES")},
                               {"null", NSNull::null()},
                               {"list", arr({num(1)})},
                               {"neg", num(-3)}});
  struct Case {
    const char* key;
    long long ll;
    // The int reading has its own column because it saturates: the text 99999999999 fits a long
    // long but comes back as INT_MAX here.
    int i;
    float f;
    bool b;
  } cases[] = {
      {"n", 42, 42, 42, true},
      {"f", 2, 2, 2.75f, true},
      {"t", 17, 17, 17, true},
      {"tf", 3, 3, 35, true},
      {"big", 99999999999LL, INT_MAX, 99999999999.0f, true},
      {"yes", 0, 0, 0, true},
      {"null", 0, 0, 0, false},  // the null marker reads as 0, never fails
      {"list", 0, 0, 0, false},
      {"neg", -3, -3, -3, true},
      {"absent", 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NSDictionaryX::longlongintforKey(*d, c.key), c.ll) << c.key;
    EXPECT_EQ(NSDictionaryX::intForKey(*d, c.key), c.i) << c.key;
    EXPECT_FLOAT_EQ(NSDictionaryX::floatForKey(*d, c.key), c.f) << c.key;
    EXPECT_EQ(NSDictionaryX::boolForKey(*d, c.key), c.b) << c.key;
  }
  // Defaults stand in only for an absent key; a present value is always read.
  EXPECT_EQ(NSDictionaryX::intForKeyDefaults(*d, "absent", 7), 7);
  EXPECT_EQ(NSDictionaryX::intForKeyDefaults(*d, "null", 7), 0);
  EXPECT_EQ(NSDictionaryX::intForKeyDefaults(*d, "n", 7), 42);
  EXPECT_FLOAT_EQ(NSDictionaryX::floatForKeyDefaults(*d, "absent", 1.5f), 1.5f);
  // The list is present, so it is read as 0 although it is no number, and the default of 1.5 is
  // not used.
  EXPECT_FLOAT_EQ(NSDictionaryX::floatForKeyDefaults(*d, "list", 1.5f), 0);
  EXPECT_TRUE(NSDictionaryX::boolForKeyDefaults(*d, "absent", true));
  EXPECT_FALSE(NSDictionaryX::boolForKeyDefaults(*d, "null", true));
  auto fallback = str("d");
  EXPECT_EQ(NSDictionaryX::objectForKeyDefaults(*d, "absent", fallback), fallback);
  // A stored null marker counts as present: it is returned itself, and containsKey below reports
  // its key.
  EXPECT_TRUE(isNSNull(NSDictionaryX::objectForKeyDefaults(*d, "null", fallback)));
  EXPECT_TRUE(NSDictionaryX::containsKey(*d, "null"));
  EXPECT_FALSE(NSDictionaryX::containsKey(*d, "absent"));
}

TEST(NSDictionaryX, QueryAndConfigTexts) {
  // An empty dictionary gives no query at all, which a caller can tell apart from an empty text.
  EXPECT_EQ(NSDictionaryX::toHttpQuery(*NSDictionary::make()), nullopt);
  auto q = NSDictionary::make({{"b", str("x y/中%")}, {"a", num(1)}, {"c d", str("")}});
  // Pairs come out in key order although "b" was entered first. Values are escaped except for the
  // slash, while keys are copied as they are, so "c d" keeps its space.
  EXPECT_EQ(NSDictionaryX::toHttpQuery(*q), "a=1&b=x%20y/%E4%B8%AD%25&c d=");

  // Each line must hold exactly one colon. The url line has three and "nocolon" has none, so both
  // are dropped, as is the blank line. Blanks around keys and values are trimmed, and the later
  // key2 wins.
  auto config = NSDictionaryX::dictionaryWithConfigString("name : box\nurl: http://h:81/p\n\n key2:v2 \nkey2: v3\nnocolon");
  EXPECT_TRUE(NSObjectEqual(config, dict({{"name", str("box")}, {"key2", str("v3")}}))) << config->description();
  EXPECT_EQ(NSDictionaryX::dictionaryWithConfigString("")->count(), 0u);

  // Pieces without exactly one "=" are dropped, so "c" and "a=b=c" vanish while "d=" gives an
  // empty value. Keys are not trimmed, hence " b ", and an empty separator leaves the text as a
  // single piece.
  struct Case {
    const char* text;
    const char* separator;
    NSDictionary::Map expected;
  } cases[] = {
      {"a=1&b=2&c", "&", {{"a", str("1")}, {"b", str("2")}}},
      {"a=1;a=2; b =3", ";", {{"a", str("2")}, {" b ", str("3")}}},
      {"a=b=c&d=", "&", {{"d", str("")}}},
      {"", "&", {}},
      {"a=1", "", {{"a", str("1")}}},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(NSObjectEqual(NSMutableDictionaryx::dictionaryWithStringSeparator(c.text, c.separator),
                              NSDictionary::make(c.expected)))
        << c.text;
}

TEST(NSDictionaryX, ArchiveFilesAndBundlePlists) {
  platform::testkit::TestEnvironment env;
  const string path = env.homeFolder() + "/Documents/dict.archive";
  ASSERT_TRUE(AppHome::ensureFolder(env.homeFolder() + "/Documents"));
  auto d = NSMutableDictionary::make();
  NSMutableDictionaryx::setIntForKey(*d, 5, "i");
  NSMutableDictionaryx::setFloatForKey(*d, 1.5f, "f");
  NSMutableDictionaryx::setBoolForKey(*d, true, "b");
  // Writes the key "i" a second time, so the archive must bring back 6 and not 5.
  NSMutableDictionaryx::setIntForKey(*d, 6, "i");
  ASSERT_TRUE(cast<NSNumber>(d->objectForKey("b")));
  // The stored number has to remember that it came from a bool, which its value of 1 alone would
  // not show.
  EXPECT_TRUE(cast<NSNumber>(d->objectForKey("b"))->isBool());
  ASSERT_TRUE(NSMutableDictionaryx::writeToFileForKey(*d, path, "root"));
  auto back = NSMutableDictionaryx::dictionaryWithContentsOfFileForKey(path, "root");
  EXPECT_TRUE(NSObjectEqual(back, dict({{"i", num(6)}, {"f", num(1.5)}, {"b", num(true)}})));
  // A wrong root key, a missing file and, further down, a damaged file all give an empty
  // dictionary rather than null, so the result can be used without a check.
  EXPECT_EQ(NSMutableDictionaryx::dictionaryWithContentsOfFileForKey(path, "other")->count(), 0u);
  EXPECT_EQ(NSMutableDictionaryx::dictionaryWithContentsOfFileForKey(path + ".missing", "root")->count(), 0u);
  // The stream is a temporary that closes at the end of the statement, so the garbage is on disk
  // before the next read.
  std::ofstream(path) << "garbage";
  EXPECT_EQ(NSMutableDictionaryx::dictionaryWithContentsOfFileForKey(path, "root")->count(), 0u);
  // Added only after the round trip has been compared, because from here on the dictionary can no
  // longer be archived.
  d->setObjectForKey(std::make_shared<NSObject>(), "object");
  EXPECT_FALSE(NSMutableDictionaryx::writeToFileForKey(*d, path, "root")) << "an object that cannot be archived";
  EXPECT_FALSE(NSMutableDictionaryx::writeToFileForKey(*NSMutableDictionary::make(), "/nonexistent/dir/x", "root"));

  const string resources = env.homeFolder() + "/Resources";
  ASSERT_TRUE(AppHome::ensureFolder(resources));
  NSBundle::mainBundle()->setResourcePathForTesting(resources);
  ASSERT_TRUE(coding::writeFileAtomically(resources + "/Config.plist", *coding::encode(dict({{"k", str("v")}}))));
  ASSERT_TRUE(coding::writeFileAtomically(resources + "/List.plist", *coding::encode(arr({str("v")}))));
  ASSERT_TRUE(coding::writeFileAtomically(resources + "/Broken.plist", "not a property list"));
  EXPECT_TRUE(NSObjectEqual(NSDictionaryX::dictionaryWithBundlePlist("Config"), dict({{"k", str("v")}})));
  // The file is readable, but its root is an array, and only a dictionary is accepted.
  EXPECT_FALSE(NSDictionaryX::dictionaryWithBundlePlist("List"));
  EXPECT_FALSE(NSDictionaryX::dictionaryWithBundlePlist("Broken"));
  EXPECT_FALSE(NSDictionaryX::dictionaryWithBundlePlist("Missing"));
  // The name would lead back to the existing Config.plist, yet a name that climbs out of the
  // folder is refused.
  EXPECT_FALSE(NSDictionaryX::dictionaryWithBundlePlist("../Resources/Config"));
  // The main bundle is shared by the process, so the path is replaced before later tests can look
  // for resources in this folder.
  NSBundle::mainBundle()->setResourcePathForTesting("");
}

// When reading, a character that is no hex digit still takes up a place with the value 0, so "1g"
// is 1 * 16 + 0 = 16. Only the low 32 bits are kept: "ffffffff" becomes -1, and the leading 1 of
// "100000000" is shifted out, leaving 0.
TEST(NSNumberx, HexTexts) {
  struct Parse {
    const char* text;
    int value;
  } parses[] = {
      {"0xFF", 255}, {"ff", 255}, {"1g", 16}, {"0X10", 16}, {"", 0}, {"0x", 0}, {"zz", 0},
      {"7fffffff", INT_MAX}, {"ffffffff", -1}, {"100000000", 0},  // 32-bit, wrapping
      {"中1", 1},
  };
  for (const auto& p : parses) EXPECT_EQ(NSNumberx::numberWithHex(p.text)->intValue(), p.value) << p.text;

  // Negative values print as a minus sign and the magnitude. LLONG_MIN is the hard case, since its
  // magnitude does not fit a signed long long.
  struct Print {
    long long value;
    const char* hex;
  } prints[] = {
      {255, "FF"}, {0, "0"}, {4096, "1000"}, {1, "1"}, {0xABCDEF, "ABCDEF"},
      {-255, "-FF"}, {-1, "-1"}, {LLONG_MIN, "-8000000000000000"}, {LLONG_MAX, "7FFFFFFFFFFFFFFF"},
  };
  for (const auto& p : prints) EXPECT_EQ(NSNumberx::hexStringValue(*NSNumber::make(p.value)), p.hex) << p.value;
  EXPECT_EQ(NSNumberx::hexStringValue(*NSNumber::make(254.9)), "FE") << "the integer reading";
}

TEST(NSURLX, FileNameAndParameters) {
  struct Case {
    const char* url;
    const char* name;
    // No value means the parameter is missing or has no "=", while an empty text means "id=" was
    // there. Values stay escaped and end before the fragment, and the first of two equal names
    // wins. File names, in contrast, are unescaped.
    optional<string> value;
    const char* fileName;
  } cases[] = {
      {"http://h/p/a.zip?uid=5&id=7", "id", "7", "a.zip"},  // the whole name, not the tail of "uid"
      {"http://h/p?uid=5&id=7", "uid", "5", "p"},
      {"http://h/p?id=1&id=2", "id", "1", "p"},
      {"http://h/p?uid=5", "id", nullopt, "p"},
      {"http://h/p?id=", "id", "", "p"},
      {"http://h/p?id=%20x#f", "id", "%20x", "p"},
      {"http://h/dir/", "id", nullopt, "dir"},
      {"http://h/a%20b.txt?x", "x", nullopt, "a b.txt"},
  };
  for (const auto& c : cases) {
    auto url = NSURL::URLWithString(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(NSURLX::valueForParam(*url, c.name), c.value) << c.url;
    EXPECT_EQ(NSURLX::fileName(*url), c.fileName) << c.url;
  }
}
