/*
 * Maps between pinyin syllables, their names and GB 2312 codes. Names and level-1 run starts
 * expand from the same macro lists as the Syllable enum, so an enumerator's number is also its
 * array index. Level-1 codes are found by binary search over the run starts, level-2 codes by
 * arithmetic into a flat table.
 */
#include "foundation/PinyinTables.h"

#include <algorithm>

namespace foundation::pinyin {

namespace {

#define VELNORIA_PINYIN_LEVEL1_NAME(name, start) #name,
#define VELNORIA_PINYIN_LEVEL2_NAME(name) #name,
constexpr std::array<std::string_view, kSyllableCount> kNames = {
    VELNORIA_PINYIN_LEVEL1(VELNORIA_PINYIN_LEVEL1_NAME) VELNORIA_PINYIN_LEVEL2_ONLY(VELNORIA_PINYIN_LEVEL2_NAME)};
#undef VELNORIA_PINYIN_LEVEL1_NAME
#undef VELNORIA_PINYIN_LEVEL2_NAME

#define VELNORIA_PINYIN_LEVEL1_START(name, start) start,
constexpr std::array<std::uint16_t, kLevel1RunCount> kLevel1Starts = {VELNORIA_PINYIN_LEVEL1(VELNORIA_PINYIN_LEVEL1_START)};
#undef VELNORIA_PINYIN_LEVEL1_START

// Too few entries would leave empty names at the array's end without an error; this stops the
// build instead.
static_assert(static_cast<std::size_t>(Syllable::kNOU) + 1 == kSyllableCount);
static_assert(static_cast<std::size_t>(Syllable::kZUO) + 1 == kLevel1RunCount);
static_assert(kLevel1Starts.front() == kLevel1FirstCode);
// The binary search in level1Syllable needs ascending starts.
static_assert(std::is_sorted(kLevel1Starts.begin(), kLevel1Starts.end()));

}  // namespace

std::string_view syllableName(Syllable s) {
  const auto i = static_cast<std::size_t>(s);
  return i < kNames.size() ? kNames[i] : std::string_view();
}

Syllable syllableNamed(std::string_view name) {
  const auto it = std::find(kNames.begin(), kNames.end(), name);
  return it == kNames.end() ? Syllable::kNone : static_cast<Syllable>(it - kNames.begin());
}

Syllable level1Syllable(unsigned code) {
  if (code < kLevel1FirstCode || code > kLevel1LastCode) return Syllable::kNone;
  // The run with the greatest start code not above the code.
  const auto after = std::upper_bound(kLevel1Starts.begin(), kLevel1Starts.end(), code);
  // For 1602 the first greater start is 1603 at index 1, giving 0, kA. The range check above keeps
  // the index from going below zero.
  return static_cast<Syllable>(after - kLevel1Starts.begin() - 1);
}

std::size_t level2Index(unsigned code) {
  const unsigned row = code / 100;
  const unsigned column = code % 100;
  // 5601 gives 0, 5701 gives 94 and 8794 gives 3007; the failure value 3008 is one past the end,
  // so test it before indexing.
  if (row < kLevel2FirstRow || row > kLevel2LastRow || column < 1 || column > kRowLength) return kLevel2Size;
  return (row - kLevel2FirstRow) * kRowLength + column - 1;
}

std::string level2Listing(const std::array<Syllable, kLevel2Size>& table) {
  std::string out;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] == Syllable::kNone) continue;
    const std::size_t code = (kLevel2FirstRow + i / kRowLength) * 100 + i % kRowLength + 1;
    out += std::to_string(code);
    out += ' ';
    out += syllableName(table[i]);
    out += '\n';
  }
  return out;
}

std::uint64_t tableChecksum(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace foundation::pinyin
