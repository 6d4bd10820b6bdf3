#pragma once
// The member facades' progress lines, printed on standard output where the console shows them
// beside its own.
#include <cstdio>
#include <string>

namespace zjmember {

inline void consoleLine(const std::string& line) { std::printf("%s\n", line.c_str()); }

}  // namespace zjmember
