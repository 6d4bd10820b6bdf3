/*
 * Independent helpers for time, text, numbers, host names and escaping, which keep no changing
 * state of their own. The trim functions edit the caller's string and return it, so calls can be
 * nested; the others build a new value. Number conversions that go through a stream use the
 * classic locale, so the program's global locale cannot change the result.
 */
#include "zjexternal/src/ZjUtils.h"

#include "zjexternal/src/ZjClock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <ctime>
#include <locale>
#include <sstream>

namespace zjexternal {
namespace {
constexpr const char* kBlanks = " \t";
}  // namespace

int64_t currentTimeSeconds() { return currentClock()->calendarSeconds(); }

std::string& trimLeft(std::string& text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first != std::string::npos) text.erase(0, first);
  return text;
}

std::string& trimRight(std::string& text) {
  const size_t last = text.find_last_not_of(kBlanks);
  if (last != std::string::npos) text.erase(last + 1);
  return text;
}

std::string& trim(std::string& text) { return trimLeft(trimRight(text)); }

bool startsWith(const std::string& text, const std::string& prefix) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> splitString(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  // find matches an empty separator at once without moving on, so the loop below would never end.
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  for (;;) {
    const size_t found = text.find(separator, start);
    const size_t end = found == std::string::npos ? text.size() : found;
    // For "a,,b" split at "," the ranges are 0 to 1, 2 to 2 and 3 to 4; the middle one is empty
    // and skipped, which leaves "a" and "b".
    if (end > start) pieces.emplace_back(text, start, end - start);
    if (found == std::string::npos) break;
    start = found + separator.size();
  }
  return pieces;
}

std::string appendPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  if (last == '/' || last == '\\') return directory + name;
  return directory + "/" + name;
}

std::string longToString(int64_t value) { return std::to_string(value); }

std::string intToString(int32_t value) { return std::to_string(value); }

int64_t stringToLong(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  long long value = 0;
  in >> value;
  // A number beyond the range of long long comes out as the nearest limit, not as 0.
  return static_cast<int64_t>(value);
}

std::string doubleToString(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

std::string hostToIpString(const std::string& host) {
  if (host.empty()) return std::string();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || results == nullptr) {
    return std::string();
  }
  std::string ip;
  for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    char buffer[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address->sin_addr, buffer, sizeof buffer) != nullptr) ip = buffer;
    // Only the first IPv4 entry is tried; leaving by break still reaches the release of the list.
    break;
  }
  ::freeaddrinfo(results);
  return ip;
}

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

std::string bytesToHexString(const unsigned char* bytes, int32_t length) {
  std::string hex;
  if (bytes == nullptr || length < 1) return hex;
  hex.reserve(static_cast<size_t>(length) * 2);
  for (int32_t i = 0; i < length; ++i) {
    hex.push_back(kHexDigits[bytes[i] >> 4]);
    hex.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  return hex;
}

std::string percentEncode(const std::string& value, std::string_view keptMarks) {
  std::string out;
  out.reserve(value.size());
  // The byte is taken as unsigned so that 0x80 and above shift to an index from 8 to 15; a signed
  // char could give a negative one. C3 A9 becomes "%C3%A9".
  for (unsigned char c : value) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      (c != 0 && keptMarks.find(static_cast<char>(c)) != std::string_view::npos);
    if (kept) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace zjexternal
