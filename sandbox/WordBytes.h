#pragma once
// Bytes looked at eight at a time, as one 64-bit word: where a text's bytes are mostly of one kind
// (printable ASCII, nothing to escape), a word at a time finds the first of another kind, or tells
// that there is none, at once.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sandbox::wordbytes {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;

// The eight bytes at `at`.
inline std::uint64_t load(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The high bits of the bytes of `word` that are `c`: of the first such byte, and of none before it
// (a later one may be marked wrongly, so only whether any is, and which is the first, are told).
constexpr std::uint64_t bytesOf(std::uint64_t word, unsigned char c) {
  const std::uint64_t y = word ^ (kOnes * c);
  return (y - kOnes) & ~y & kHighBits;
}

// The same for the bytes below `n` (at most 0x80).
constexpr std::uint64_t bytesBelow(std::uint64_t word, unsigned char n) { return (word - kOnes * n) & ~word & kHighBits; }

// Which byte of the word the lowest high bit of `found` (not 0) marks.
constexpr std::size_t firstMarked(std::uint64_t found) { return static_cast<std::size_t>(__builtin_ctzll(found)) / 8; }

}  // namespace sandbox::wordbytes
