#pragma once
// A range of a text in UTF-16 units, as the platform's text operations give and take ranges.
#include <cstddef>
#include <cstdint>

// "Not found": the location of a range that found nothing (the platform's largest integer).
inline constexpr std::size_t NSNotFound = static_cast<std::size_t>(INT64_MAX);

struct NSRange {
  std::size_t location = NSNotFound;
  std::size_t length = 0;
  bool found() const { return location != NSNotFound; }
  std::size_t end() const { return location + length; }
  bool operator==(const NSRange&) const = default;
};

inline NSRange NSMakeRange(std::size_t location, std::size_t length) { return NSRange{location, length}; }
