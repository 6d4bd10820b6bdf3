#pragma once
// A whole speed in Mbit/s as the dial and the trial chart write it: "%ldM" ("40M").
#include <cstdint>
#include <cstdio>
#include <string>

namespace speedtext {

inline std::string megabits(std::int64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lldM", static_cast<long long>(value));
  return buf;
}

}  // namespace speedtext
