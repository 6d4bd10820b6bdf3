#pragma once
// What this Linux machine says of its network: reachable when a default route is up (IPv4 in
// /proc/net/route, else IPv6 in /proc/net/ipv6_route), through Wi-Fi when that route's
// interface is wireless (/sys/class/net/<if>/wireless or phy80211, or listed in
// /proc/net/wireless). The Wi-Fi name and access point come from the wireless extensions
// where the driver answers them to an unprivileged process.
//
// The /proc and /sys roots can be moved for tests, which lay out a small tree of their own.
#include <optional>
#include <string>
#include <vector>

#include "platform/device/DeviceState.h"

namespace platform::device {

struct MachineNetwork {
  NetworkKind kind = NetworkKind::None;
  std::string interface;  // the default route's interface; empty when there is none
  std::optional<std::string> ssid;
  std::optional<std::string> bssid;

  static MachineNetwork read();

  // The interface of the best (lowest metric) default route that is up, from the texts of
  // /proc/net/route and /proc/net/ipv6_route; nullopt when there is none. Malformed lines are
  // skipped.
  static std::optional<std::string> defaultRouteInterface(const std::string& ipv4Routes, const std::string& ipv6Routes);
  static bool isWireless(const std::string& interface);
  // The interface names of the machine (/sys/class/net), sorted; loopback included.
  static std::vector<std::string> interfaces();
  // The kernel's index of the interface (/sys/class/net/<if>/ifindex); 0 when there is none.
  static unsigned interfaceIndex(const std::string& interface);
  // The link-level address of an interface as six bytes; nullopt when it has none.
  static std::optional<std::vector<unsigned char>> hardwareAddress(const std::string& interface);
  // The interface that plays the handset's Wi-Fi interface "en0": one really named so, else the
  // wireless interface of the default route, else any wireless interface, else the default
  // route's interface, else the first one with a hardware address; empty when none.
  static std::string handsetWifiInterface();

  // Tests: read /proc and /sys below other folders (empty text restores the real ones).
  static void setRootsForTesting(const std::string& procRoot, const std::string& sysRoot);
};

}  // namespace platform::device
