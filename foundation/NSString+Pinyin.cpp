#include "foundation/NSString+Pinyin.h"

#include <unicode/utf8.h>

#include <algorithm>

#include "foundation/PinyinTables.h"
#include "platform/core/Text.h"
#include "platform/core/TextEncoding.h"

using namespace foundation::pinyin;

std::string_view pinyinSyllableForGBCode(unsigned int code) {
  const std::size_t index = level2Index(code);
  if (index < kLevel2Size) return syllableName(kLevel2Syllables[index]);
  return syllableName(level1Syllable(code));
}

namespace NSStringPinyin {

namespace {

// Texts are converted in pieces of about this many bytes, cut between characters, so a text of
// any size converts (the converter counts in 32-bit integers).
constexpr std::size_t kPieceSize = 1 << 20;

// The text without its malformed UTF-8 sequences.
std::string wellFormed(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    // At most the four bytes a character takes, so ICU's 32-bit counts never overflow.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(s.size() - start, 4));
    int32_t k = 0;
    UChar32 c;
    U8_NEXT(s.data() + start, k, length, c);
    i = start + static_cast<std::size_t>(k);
    if (c >= 0) out.append(s.substr(start, static_cast<std::size_t>(k)));
  }
  return out;
}

// The first character of the text; -1 for the empty text or a malformed first sequence.
UChar32 firstCharacter(std::string_view s) {
  const auto length = static_cast<int32_t>(std::min<std::size_t>(s.size(), 4));
  int32_t k = 0;
  UChar32 c = -1;
  if (length > 0) U8_NEXT(s.data(), k, length, c);
  return c;
}

// Appends the pinyin of GB 18030 bytes (whole characters).
void appendPinyinOfGB18030(std::string_view bytes, std::string& out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead > 95 ? lead - 32 : lead));
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) break;
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    if (trail >= 0x30 && trail <= 0x39) {  // a four-byte form
      i += 4;
      continue;
    }
    if (lead >= 0xA1 && trail >= 0xA1) out += pinyinSyllableForGBCode((lead - 0xA0u) * 100 + (trail - 0xA0u));
    i += 2;
  }
}

bool isAsciiLetter(UChar32 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::int32_t classOf(UChar32 c) {
  if (c < 0) return 4;
  if (c >= '0' && c <= '9') return 1;
  if (isAsciiLetter(c)) return 2;
  if (c >= 0x20 && c <= 0x7E) return 0;
  if (c >= 0x4E00 && c <= 0x9FA6) return 3;
  return 4;
}

// The order of two ASCII characters of one class: letters by letter, a capital before its small
// letter; digits and punctuation by code point.
int characterKey(unsigned char c) {
  if (c >= 'a' && c <= 'z') return (c - 'a' + 'A') * 2 + 1;
  return c * 2;
}

std::int32_t sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

std::optional<std::string> pinyinStringFromChinise(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string repaired;
  if (!platform::text::isValidUtf8(s)) {
    repaired = wellFormed(s);
    s = repaired;
  }
  std::string out;
  while (!s.empty()) {
    std::size_t cut = std::min(s.size(), kPieceSize);
    while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    const auto bytes = platform::text::encode(s.substr(0, cut), NSStringEncoding::GB18030);
    if (bytes) appendPinyinOfGB18030(*bytes, out);
    s.remove_prefix(cut);
  }
  return out;
}

char firstLetter(std::string_view s) {
  const UChar32 c = firstCharacter(s);
  if (isAsciiLetter(c)) return static_cast<char>(c >= 'a' ? c - 32 : c);
  if (c >= static_cast<UChar32>(kFirstLetterFirst) && c <= static_cast<UChar32>(kFirstLetterLast)) {
    const char letter = kFirstLetters[static_cast<std::size_t>(c) - kFirstLetterFirst];
    return letter == '#' ? '#' : static_cast<char>(letter - 32);
  }
  return '#';
}

std::int32_t StringStartWithWhat(std::string_view s) { return classOf(firstCharacter(s)); }

std::int32_t compare_with_english_and_number_and_hanzi(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  // Equal first characters leave remainders that still differ, so the loop ends on a difference.
  for (;;) {
    const std::int32_t classA = StringStartWithWhat(a);
    const std::int32_t classB = StringStartWithWhat(b);
    if (classA != classB) return classA < classB ? -1 : 1;
    if (classA >= 3) {
      if (a.empty()) return -1;
      if (b.empty()) return 1;
      return sign(pinyinStringFromChinise(a)->compare(*pinyinStringFromChinise(b)));
    }
    // Classes 0 to 2 are ASCII: the first character is the first byte.
    const int keyA = characterKey(static_cast<unsigned char>(a.front()));
    const int keyB = characterKey(static_cast<unsigned char>(b.front()));
    if (keyA != keyB) return keyA < keyB ? -1 : 1;
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
}

}  // namespace NSStringPinyin
