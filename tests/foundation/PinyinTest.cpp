#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/NSString+Pinyin.h"
#include "foundation/PinyinTables.h"

using namespace NSStringPinyin;
using std::nullopt;
using std::optional;
using std::string;

namespace {

bool sortsBefore(const string& a, const string& b) { return compare_with_english_and_number_and_hanzi(a, b) < 0; }

}  // namespace

TEST(Pinyin, SpellsTextInUpperCaseSyllables) {
  struct Case {
    const char* text;
    optional<string> pinyin;
  } cases[] = {
      {"abc", "ABC"},
      {"中文", "ZHONGWEN"},
      {"a中1", "AZHONG1"},
      {"{x}", "[X]"},
      {"`|~\x7f", "@\\^_"},  // the bytes above 95 are all lowered by 32
      {"\t-Z", "\t-Z"},
      {"", nullopt},
      // Level 1, by the runs.
      {"二", "ER"},   // 2294
      {"噶", "GA"},   // 2433, the first code of GA
      {"逼", "BI"},   // 1738, the first code of BI
      {"楔", "XIE"},  // 4808, the first code of XIE
      {"凑", "COU"},  // 2053, COU's only code
      {"怠", "DAI"},  // 2101, the last code of DAI
      {"女", "NU"},
      {"绿", "LU"},
      {"略", "LUE"},
      // Level 2, by its table.
      {"亍兀丐呒嗯齄", "CHUWUGAIMNZHA"},
      // No syllable: full-width letters (row 3), Chinese punctuation (row 1), é (row 8), the
      // private cells at 1001, 1594, 5590 and 8801, a two-byte GBK form (丂, 81 40), four-byte
      // forms (U+9FA6, U+20000, U+0080).
      {"ＡＢ", ""},
      {"中，文。", "ZHONGWEN"},
      {"é", ""},
      {"\uE000\uE233\uE810\uE234", ""},
      {"丂", ""},
      {"x\u9FA6\U00020000\u0080y", "XY"},
      // Malformed UTF-8 adds nothing, and a sequence cut short at the end is not read past.
      {"a\xff中\xc3", "AZHONG"},
      {"\xe4\xb8", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pinyinStringFromChinise(c.text), c.pinyin) << c.text;
}

TEST(Pinyin, SpellsLongTextsWhole) {
  // Longer than one conversion piece, with characters across the cuts.
  string text;
  while (text.size() < 3u << 20) text += "中ab";  // 5 bytes: the cuts fall inside characters
  const auto pinyin = pinyinStringFromChinise(text);
  ASSERT_TRUE(pinyin);
  EXPECT_EQ(pinyin->size(), text.size() / 5 * 7);
  EXPECT_EQ(pinyin->substr(0, 14), "ZHONGABZHONGAB");
  EXPECT_EQ(pinyin->find_first_not_of("ZHONGAB"), string::npos);
}

TEST(Pinyin, SyllableOfEachAreaCode) {
  struct Case {
    unsigned code;
    const char* syllable;
  } cases[] = {
      {1601, "A"},     {1602, "A"},     {1603, "AI"},     {1615, "AI"},     {1738, "BI"},   {1761, "BI"},
      {1762, "BIAN"},  {2084, "DAI"},   {2101, "DAI"},    {2102, "DAN"},    {3711, "NU"},   {3716, "NUE"},
      {5448, "ZHONG"}, {5458, "ZHONG"}, {5582, "ZUO"},    {5589, "ZUO"},
      // Between the levels, and level 2 with its ends and its invalid columns.
      {5590, ""},      {5594, ""},      {5600, ""},       {5601, "CHU"},    {5603, "WU"},   {5604, "GAI"},
      {5694, "GOU"},   {5695, ""},      {5700, ""},       {6328, "M"},      {6437, "N"},    {8794, "ZHA"},
      {8795, ""},
      // Punctuation rows, row 15, rows 88 to 94, and what is no area code.
      {0, ""},         {101, ""},       {1501, ""},       {1594, ""},       {1600, ""},     {8801, ""},
      {8894, ""},      {9494, ""},      {65535, ""},      {4294967295u, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pinyinSyllableForGBCode(c.code), c.syllable) << c.code;
}

TEST(Pinyin, GeneratedTablesAreTheCommittedOnes) {
  using namespace foundation::pinyin;
  // The generator's output, pinned: a hand edit or a new ICU shows here first.
  EXPECT_EQ(tableChecksum(level2Listing(kLevel2Syllables)), kLevel2Checksum);
  EXPECT_EQ(tableChecksum(kFirstLetters), kFirstLetterChecksum);
  EXPECT_EQ(kTableSource, "ICU 72.1 Han-Latin");

  const auto withSyllable = std::count_if(kLevel2Syllables.begin(), kLevel2Syllables.end(),
                                          [](Syllable s) { return s != Syllable::kNone; });
  EXPECT_EQ(withSyllable, 3007);
  for (Syllable s : kLevel2Syllables) EXPECT_TRUE(s == Syllable::kNone || static_cast<std::size_t>(s) < kSyllableCount);

  ASSERT_EQ(kFirstLetters.size(), 20902u);
  EXPECT_EQ(std::count(kFirstLetters.begin(), kFirstLetters.end(), '#'), 10);
  EXPECT_EQ(kFirstLetters.find_first_not_of("abcdefghjklmnopqrstwxyz#"), string::npos);
}

TEST(Pinyin, FirstLetter) {
  struct Case {
    const char* text;
    char letter;
  } cases[] = {
      {"中国", 'Z'}, {"apple", 'A'}, {"Zoo", 'Z'},      {"9", '#'},     {"", '#'},  {"\u9FA6", '#'},
      {"一", 'Y'},   {"丁", 'D'},    {"七", 'Q'},       {"文", 'W'},    {"龥", 'Y'}, {"阿", 'A'},
      {"é", '#'},    {"Ａ", '#'},    {" a", '#'},       {"\xff", '#'},  {"\xe4\xb8", '#'},
  };
  for (const auto& c : cases) EXPECT_EQ(firstLetter(c.text), c.letter) << c.text;
}

TEST(Pinyin, ClassOfTheFirstCharacter) {
  struct Case {
    const char* text;
    int cls;
  } cases[] = {
      {" ", 0},  {"/", 0},  {":", 0},       {"@", 0},  {"[", 0},      {"`", 0},       {"{", 0},   {"~x", 0},
      {"0", 1},  {"7", 1},  {"9a", 1},      {"A", 2},  {"b", 2},      {"z中", 2},     {"中", 3},  {"一", 3},
      {"\u9FA5", 3},        {"\u9FA6", 3},  {"é", 4},  {"\u9FA7", 4}, {"\u4DFF", 4},  {"", 4},   {"\x7f", 4},
      {"\t", 4}, {"Ａ", 4}, {"\xff", 4},    {"\xe4\xb8\xad", 3},      {"\xe4\xb8", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(StringStartWithWhat(c.text), c.cls) << c.text;
}

TEST(Pinyin, SortsMixedListsLikeAContactList) {
  const std::vector<string> expected = {
      " space", "#tag", "{x}",                 // punctuation by code point
      "10", "9",                               // digits by code point
      "Apple", "a1", "ab", "apple", "a",       // letters: capitals first, then the remainders
      "B", "banana",
      "阿", "李四", "文", "张三", "中文",      // Chinese by pinyin: A, LISI, WEN, ZHANGSAN, ZHONGWEN
      "", "é",                                 // the empty text first among the rest
  };
  std::vector<string> list = expected;
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(list.begin(), list.end(), random);
    std::sort(list.begin(), list.end(), sortsBefore);
    EXPECT_EQ(list, expected);
  }
}

TEST(Pinyin, ComparesPairs) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"7", "a", -1},      {"a", "中", -1},    {"文", "中", -1},   {"中", "中", 0},   {"", "", 0},
      {"中", "钟", 0},     {"é", "ü", 0},      {"", "é", -1},      {"中", "", -1},    {"z", "", -1},
      // The first characters decide, where the bare remainders used to.
      {"a1", "b1", -1},    {"b", "A", 1},      {"A", "a", -1},     {"Ab", "aa", -1},  {"#1", "!1", 1},
      {"1a", "2a", -1},    {"ab", "a", -1},    {"a中", "a", -1},   {"a", "aé", -1},   {"Aa", "AA", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_with_english_and_number_and_hanzi(c.a, c.b), c.result) << c.a << " / " << c.b;
    EXPECT_EQ(compare_with_english_and_number_and_hanzi(c.b, c.a), -c.result) << c.b << " / " << c.a;
  }
}

TEST(Pinyin, CompareIsAStrictWeakOrder) {
  // Texts of up to four pieces from every class, with texts that differ but sort together
  // (中 and 钟 are both ZHONG; é, Ａ and U+20000 add nothing to the pinyin).
  const std::vector<string> pieces = {" ", "!", "~", "0", "5", "9", "a", "A", "b", "B", "z", "Z",
                                      "中", "钟", "文", "阿", "一", "é", "Ａ", "\U00020000", "\u9FA6"};
  std::mt19937 random(2024);
  std::vector<string> texts;
  for (int i = 0; i < 3000; ++i) {
    string t;
    for (int n = static_cast<int>(random() % 5); n > 0; --n) t += pieces[random() % pieces.size()];
    texts.push_back(t);
  }
  auto cmp = [](const string& a, const string& b) { return compare_with_english_and_number_and_hanzi(a, b); };
  auto pick = [&] { return texts[random() % texts.size()]; };

  for (const auto& t : texts) ASSERT_EQ(cmp(t, t), 0) << t;  // irreflexive
  for (int i = 0; i < 20000; ++i) {
    const string a = pick(), b = pick();
    const int ab = cmp(a, b);
    ASSERT_TRUE(ab == -1 || ab == 0 || ab == 1);
    ASSERT_EQ(cmp(b, a), -ab) << a << " / " << b;  // asymmetric
  }
  for (int i = 0; i < 20000; ++i) {
    string t[3] = {pick(), pick(), pick()};
    std::sort(t, t + 3);
    do {  // every order of the triple: both "before" and "together" are transitive
      const int ab = cmp(t[0], t[1]), bc = cmp(t[1], t[2]), ac = cmp(t[0], t[2]);
      if (ab < 0 && bc < 0) {
        ASSERT_LT(ac, 0) << t[0] << " / " << t[1] << " / " << t[2];
      }
      if (ab == 0 && bc == 0) {
        ASSERT_EQ(ac, 0) << t[0] << " / " << t[1] << " / " << t[2];
      }
    } while (std::next_permutation(t, t + 3));
  }

  // Sorting shuffled copies gives one order, up to texts that sort together.
  std::vector<string> first = texts, second = texts;
  std::shuffle(first.begin(), first.end(), random);
  std::shuffle(second.begin(), second.end(), random);
  std::sort(first.begin(), first.end(), sortsBefore);
  std::sort(second.begin(), second.end(), sortsBefore);
  for (std::size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(cmp(first[i], second[i]), 0) << i;
    if (i > 0) {
      ASSERT_LE(cmp(first[i - 1], first[i]), 0) << i;
    }
  }
}
