/*
 * Asks the system afresh on every call and keeps nothing in between. The Wi-Fi query walks the
 * captive-network interfaces, while the two address methods share one resolver helper that looks
 * up the name built by hostname(), so a failure there fails both of them.
 */
#include "foundation/ZJNetwork.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "platform/device/CaptiveNetwork.h"

std::string SSIDInfo::description() const {
  return "SSID: " + SSID_.value_or("(null)") + ", BSSID: " + BSSID_.value_or("(null)");
}

std::shared_ptr<SSIDInfo> ZJNetwork::currentSSID() {
  auto names = CNCopySupportedInterfaces();
  std::shared_ptr<NSDictionary> info;
  if (names) {
    for (const Id& name : *names) {
      info = CNCopyCurrentNetworkInfo(platform::stringValue(name));
      if (info && info->count() > 0) break;
    }
  }
  if (!info) return nullptr;
  // A missing key or a value that is not a string becomes nullopt, so one field can be absent
  // while the other is set.
  auto text = [&](const char* key) -> std::optional<std::string> {
    if (auto s = cast<NSString>(info->objectForKey(key))) return s->str();
    return std::nullopt;
  };
  return std::make_shared<SSIDInfo>(text(kCNNetworkInfoKeySSID), text(kCNNetworkInfoKeyBSSID));
}

std::optional<std::string> ZJNetwork::hostname() {
  char name[256];
  // A truncated name may come back without a terminator, so the call gets 255 of the 256 bytes and
  // the last one is set to zero.
  if (::gethostname(name, 255) != 0) return std::nullopt;
  name[255] = '\0';
  return std::string(name) + ".local";
}

namespace {
// The first IPv4 address of the host name (getaddrinfo: safe from any thread).
bool resolveFirstIPv4(in_addr* out) {
  auto host = ZJNetwork::hostname();
  if (!host) {
    std::fprintf(stderr, "resolv: %s\n", "no host name");
    return false;
  }
  addrinfo hints{};
  // Limiting the results to IPv4 is what makes the cast of ai_addr to sockaddr_in valid.
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host->c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    std::fprintf(stderr, "resolv: %s\n", rc != 0 ? ::gai_strerror(rc) : "no address");
    if (res) ::freeaddrinfo(res);
    return false;
  }
  *out = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr;
  ::freeaddrinfo(res);
  return true;
}
}  // namespace

std::uint32_t ZJNetwork::internalIp() {
  in_addr a{};
  return resolveFirstIPv4(&a) ? a.s_addr : 0;
}

std::optional<std::string> ZJNetwork::localIPAddress() {
  in_addr a{};
  if (!resolveFirstIPv4(&a)) return std::nullopt;
  char text[INET_ADDRSTRLEN];
  if (!::inet_ntop(AF_INET, &a, text, sizeof text)) return std::nullopt;
  return std::string(text);
}
