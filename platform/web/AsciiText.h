#pragma once
// ASCII case folding for the names the web layer compares case-blind: schemes, host names,
// header and attribute names, cookie attributes. Only the letters A-Z change; every other byte
// (UTF-8 sequences among them) stays as it is, so a text never changes length or meaning
// beyond ASCII, whatever the locale.
#include <string>

namespace platform::web {

inline std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace platform::web
