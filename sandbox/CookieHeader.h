#pragma once
// Reading the Cookie header line of a request the sandbox received.
#include <string>

namespace sandbox {

// The value of the cookie of that name in a Cookie header line ("a=1; b=2"); empty when absent.
inline std::string cookieValue(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    pair.erase(0, pair.find_first_not_of(' '));
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}

}  // namespace sandbox
