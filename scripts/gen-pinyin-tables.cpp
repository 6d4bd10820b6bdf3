// Writes foundation/PinyinTableData.cpp to standard output: the level-2 syllable table and the
// first-letter table of the pinyin helpers, from ICU's Han-to-Latin transliteration (the Mandarin
// reading list beneath the platform's text services). Built and run by scripts/gen-pinyin-tables;
// a summary goes to standard error.
//
// A character's reading is ICU's transliteration of it alone, its first word, without tone marks
// (ü becomes u), in lower case. A level-2 code gets the syllable that reading spells when it is
// one of the 400 syllables, else none; a character from U+4E00 to U+9FA5 gets the first letter of
// its reading, or '#' when ICU gives it none. The overrides below pin characters whose readings
// the helpers' callers rely on.
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/PinyinTables.h"

using namespace foundation::pinyin;

namespace {

struct Level2Override {
  unsigned code;
  const char* character;  // UTF-8, checked against the code's GB 2312 character
  Syllable syllable;
};
constexpr Level2Override kLevel2Overrides[] = {
    {5601, "亍", Syllable::kCHU}, {5603, "兀", Syllable::kWU}, {5604, "丐", Syllable::kGAI},
    {6328, "呒", Syllable::kM},   {6437, "嗯", Syllable::kN},  {8794, "齄", Syllable::kZHA},
};

constexpr std::pair<char32_t, char> kFirstLetterOverrides[] = {
    {U'一', 'y'}, {U'丁', 'd'}, {U'七', 'q'}, {U'中', 'z'}, {U'文', 'w'}, {U'龥', 'y'},
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "gen-pinyin-tables: %s\n", what.c_str());
  std::exit(1);
}

class Readings {
 public:
  Readings() {
    UErrorCode status = U_ZERO_ERROR;
    hanLatin_.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) fail(std::string("no Han-Latin transliterator: ") + u_errorName(status));
    nfd_ = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) fail("no NFD normaliser");
  }

  // The character's first reading in lower-case ASCII letters; nullopt when ICU has none.
  std::optional<std::string> of(char32_t c) {
    const icu::UnicodeString original(static_cast<UChar32>(c));
    icu::UnicodeString text = original;
    hanLatin_->transliterate(text);
    if (text == original) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfd_->normalize(text, status);
    if (U_FAILURE(status)) fail("normalisation failed");
    std::string reading;
    for (int32_t i = 0; i < decomposed.length();) {
      const UChar32 u = decomposed.char32At(i);
      i += U16_LENGTH(u);
      if (u_charType(u) == U_NON_SPACING_MARK) continue;
      const UChar32 lower = u_tolower(u);
      if (lower < 'a' || lower > 'z') {
        if (reading.empty()) return std::nullopt;
        break;  // the end of the first word
      }
      reading.push_back(static_cast<char>(lower));
    }
    if (reading.empty()) return std::nullopt;
    return reading;
  }

 private:
  std::unique_ptr<icu::Transliterator> hanLatin_;
  const icu::Normalizer2* nfd_ = nullptr;
};

// The character GB 2312 puts at the area code.
char32_t gb2312Character(unsigned code) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("EUC-CN", &status);
  if (U_FAILURE(status)) fail("no EUC-CN converter");
  const char bytes[2] = {static_cast<char>(0xA0 + code / 100), static_cast<char>(0xA0 + code % 100)};
  UChar out[4];
  const int32_t n = ucnv_toUChars(converter, out, 4, bytes, 2, &status);
  ucnv_close(converter);
  if (U_FAILURE(status) || n < 1) fail("area code " + std::to_string(code) + " does not decode");
  return static_cast<char32_t>(icu::UnicodeString(out, n).char32At(0));
}

std::string utf8(char32_t c) {
  std::string s;
  icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(s);
  return s;
}

}  // namespace

int main() {
  Readings readings;

  std::array<Syllable, kLevel2Size> level2{};
  level2.fill(Syllable::kNone);
  std::map<std::string, int> unknown;  // readings that are none of the 400 syllables
  int level2WithoutReading = 0;
  for (unsigned row = kLevel2FirstRow; row <= kLevel2LastRow; ++row) {
    for (unsigned column = 1; column <= kRowLength; ++column) {
      const unsigned code = row * 100 + column;
      const auto reading = readings.of(gb2312Character(code));
      if (!reading) {
        ++level2WithoutReading;
        continue;
      }
      std::string name = *reading;
      for (char& ch : name) ch = static_cast<char>(ch - 'a' + 'A');
      const Syllable s = syllableNamed(name);
      if (s == Syllable::kNone) ++unknown[name];
      level2[level2Index(code)] = s;
    }
  }
  for (const auto& o : kLevel2Overrides) {
    if (utf8(gb2312Character(o.code)) != o.character) fail("override " + std::to_string(o.code) + " names another character");
    level2[level2Index(o.code)] = o.syllable;
  }

  std::string firstLetters(kFirstLetterSize, '#');
  for (char32_t c = kFirstLetterFirst; c <= kFirstLetterLast; ++c) {
    const auto reading = readings.of(c);
    if (reading) firstLetters[c - kFirstLetterFirst] = (*reading)[0];
  }
  for (const auto& [c, letter] : kFirstLetterOverrides) firstLetters[c - kFirstLetterFirst] = letter;

  const std::string listing = level2Listing(level2);
  const std::string source = std::string("ICU ") + U_ICU_VERSION + " Han-Latin";

  std::printf(
      "// Generated by scripts/gen-pinyin-tables from %s: do not edit.\n"
      "// Regenerate with scripts/gen-pinyin-tables (scripts/gen-pinyin-tables --check compares).\n"
      "#include \"foundation/PinyinTables.h\"\n\n"
      "namespace foundation::pinyin {\n\n"
      "using enum Syllable;\n\n"
      "const std::string_view kTableSource = \"%s\";\n\n",
      source.c_str(), source.c_str());

  std::printf("const std::array<Syllable, kLevel2Size> kLevel2Syllables = {\n");
  for (std::size_t i = 0; i < level2.size(); i += 10) {
    // Ten codes a line, each row of 94 starting a line of its own.
    const std::size_t rowEnd = (i / kRowLength + 1) * kRowLength;
    const std::size_t end = std::min(i + 10, rowEnd);
    std::printf("    /* %zu */", (kLevel2FirstRow + i / kRowLength) * 100 + i % kRowLength + 1);
    for (std::size_t k = i; k < end; ++k) {
      const std::string_view name = level2[k] == Syllable::kNone ? std::string_view("None") : syllableName(level2[k]);
      std::printf(" k%.*s,", static_cast<int>(name.size()), name.data());
    }
    std::printf("\n");
    i = end - 10;
  }
  std::printf("};\n\n");

  std::printf("namespace {\nconstexpr char kLetters[] =\n");
  constexpr std::size_t kPerLine = 80;
  for (std::size_t i = 0; i < firstLetters.size(); i += kPerLine) {
    std::printf("    /* U+%04zX */ \"%s\"%s\n", static_cast<std::size_t>(kFirstLetterFirst + i),
                firstLetters.substr(i, kPerLine).c_str(), i + kPerLine >= firstLetters.size() ? ";" : "");
  }
  std::printf(
      "static_assert(sizeof kLetters == kFirstLetterSize + 1);\n"
      "}  // namespace\n\n"
      "const std::string_view kFirstLetters(kLetters, kFirstLetterSize);\n\n");

  std::printf("const std::uint64_t kLevel2Checksum = 0x%016" PRIx64 "u;\n", tableChecksum(listing));
  std::printf("const std::uint64_t kFirstLetterChecksum = 0x%016" PRIx64 "u;\n\n", tableChecksum(firstLetters));
  std::printf("}  // namespace foundation::pinyin\n");

  std::size_t withSyllable = 0;
  for (Syllable s : level2) withSyllable += s != Syllable::kNone;
  std::size_t noLetter = 0;
  std::map<char, std::size_t> letters;
  for (char c : firstLetters) {
    noLetter += c == '#';
    ++letters[c];
  }
  std::fprintf(stderr, "%s: level 2: %zu of %zu codes with a syllable (%d without a reading", source.c_str(), withSyllable,
               level2.size(), level2WithoutReading);
  int unknownCount = 0;
  for (const auto& [name, n] : unknown) unknownCount += n;
  std::fprintf(stderr, ", %d with a reading that is no syllable:", unknownCount);
  for (const auto& [name, n] : unknown) std::fprintf(stderr, " %s×%d", name.c_str(), n);
  std::fprintf(stderr, "); first letters: %zu of %zu without a reading; letters:", noLetter, firstLetters.size());
  for (const auto& [c, n] : letters) std::fprintf(stderr, " %c=%zu", c, n);
  std::fprintf(stderr, "\n");
  return 0;
}
