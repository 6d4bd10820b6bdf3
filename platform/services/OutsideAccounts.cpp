/*
 * Makes outside credentials from a checked account name and a process-wide counter, and
 * percent-encodes text for URL queries.
 */
#include "platform/services/OutsideAccounts.h"

#include "platform/home/SharedObject.h"

namespace {
platform::SharedValue<unsigned long long>& serial() {
  static auto& slot = platform::SharedValue<unsigned long long>::make(0ull);
  return slot;
}
}  // namespace

// The "." that separates a credential's parts is not in this alphabet, so an account cannot add a
// part of its own.
bool isOutsideAccountName(const std::string& account) {
  if (account.empty() || account.size() > 64) return false;
  for (char c : account) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> outsideCredential(const std::string& kind, const std::string& account) {
  if (!isOutsideAccountName(account)) return std::nullopt;
  // One counter serves every kind: after "wxcode.alice.1", a "micode" for bob is "micode.bob.2". A
  // refused name does not advance it.
  const unsigned long long n = serial().with([](unsigned long long& s) { return ++s; });
  return kind + "." + account + "." + std::to_string(n);
}

std::string outsideQueryValue(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so bytes from 0x80 up index kHex within 0 to 15: 0xE4 becomes "%E4".
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
