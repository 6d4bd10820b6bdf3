/*
 * Works out the machine's network from the kernel's text tables under /proc and /sys. One reading
 * picks the best default route, asks whether its interface is wireless and, for the real system
 * only, queries the driver for the network name and access point. The other lookups list
 * interfaces and read their index or address, and help choose which one plays the handset's Wi-Fi.
 * The two roots are shared state, copied by the calls that read files, so tests can redirect them;
 * a table that cannot be read counts as empty.
 */
#include "platform/device/MachineNetwork.h"

#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <sstream>

#include "platform/home/SharedObject.h"
#include "platform/core/PropertyCoding.h"

namespace platform::device {
namespace {

constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

// The real flag is true only while both roots are the system's own; it keeps the driver query,
// which asks the live kernel, from mixing with a test's tree.
struct Roots {
  std::string proc = "/proc";
  std::string sys = "/sys";
  bool real = true;
};
platform::SharedValue<Roots>& rootsSlot() {
  static auto& slot = platform::SharedValue<Roots>::make();
  return slot;
}
Roots roots() { return rootsSlot().copy(); }

std::string fileText(const std::string& path) { return platform::coding::readFile(path).value_or(""); }

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Interface names come from the kernel's own tables, but they become path components here.
bool saneInterfaceName(const std::string& name) {
  // The kernel's name buffer holds 16 bytes with the terminator, so 15 characters is the limit. A
  // slash or a dot name would lead to another folder.
  return !name.empty() && name.size() < 16 && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool parseHex(const std::string& s, unsigned long* out) {
  if (s.empty() || s.size() > 16) return false;
  char* end = nullptr;
  *out = std::strtoul(s.c_str(), &end, 16);
  return end && *end == '\0';
}

struct Candidate {
  std::string interface;
  unsigned long metric = std::numeric_limits<unsigned long>::max();
};

void consider(Candidate& best, bool& found, const std::string& iface, unsigned long metric) {
  // Equal metrics keep the earlier line. The found flag, not the initial maximum, marks an empty
  // result, so a route with that very metric still counts.
  if (!found || metric < best.metric) {
    best = Candidate{iface, metric};
    found = true;
  }
}

std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string f;
  while (in >> f) out.push_back(f);
  return out;
}

// Asks the wireless extensions of the interface for its network name and access point.
void readWirelessIdentity(const std::string& iface, MachineNetwork& out) {
  if (iface.size() >= IFNAMSIZ) return;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  iwreq req{};
  // The copy leaves out the terminator; the zeroed request supplies it, which is why the length
  // was checked against IFNAMSIZ.
  std::memcpy(req.ifr_ifrn.ifrn_name, iface.c_str(), iface.size());
  char essid[IW_ESSID_MAX_SIZE + 1] = {};
  req.u.essid.pointer = essid;
  req.u.essid.length = IW_ESSID_MAX_SIZE;
  if (::ioctl(fd, SIOCGIWESSID, &req) == 0) {
    std::size_t n = std::min<std::size_t>(req.u.essid.length, IW_ESSID_MAX_SIZE);
    if (n > 0) out.ssid = std::string(essid, n);
  }
  iwreq ap{};
  std::memcpy(ap.ifr_ifrn.ifrn_name, iface.c_str(), iface.size());
  if (::ioctl(fd, SIOCGIWAP, &ap) == 0) {
    const auto* b = reinterpret_cast<const unsigned char*>(ap.u.ap_addr.sa_data);
    bool allZero = std::all_of(b, b + 6, [](unsigned char c) { return c == 0; });
    bool allOnes = std::all_of(b, b + 6, [](unsigned char c) { return c == 0xff; });
    // All zeros or all ones is not an access point's own address, so bssid stays unset.
    if (!allZero && !allOnes) {
      char text[18];
      std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
      out.bssid = text;
    }
  }
  ::close(fd);
}

}  // namespace

std::optional<std::string> MachineNetwork::defaultRouteInterface(const std::string& ipv4Routes,
                                                                 const std::string& ipv6Routes) {
  Candidate best;
  bool found = false;
  std::istringstream v4(ipv4Routes);
  std::string line;
  // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  while (std::getline(v4, line)) {
    auto f = fields(line);
    if (f.size() < 8 || f[0] == "Iface" || !saneInterfaceName(f[0])) continue;
    unsigned long dest = 0, flags = 0, mask = 0, metric = 0;
    if (!parseHex(f[1], &dest) || !parseHex(f[3], &flags) || !parseHex(f[7], &mask)) continue;
    char* end = nullptr;
    metric = std::strtoul(f[6].c_str(), &end, 10);
    if (!end || *end) continue;
    // A default route has a zero destination and mask. Flags 0003 pass, since the up bit is set
    // and the reject bit is not; with metrics 100 on eth0 and 600 on wlan0, eth0 wins.
    if (dest != 0 || mask != 0 || !(flags & kRouteUp) || (flags & kRouteReject)) continue;
    consider(best, found, f[0], metric);
  }
  // IPv6 is consulted only without a usable IPv4 default; metrics are not compared between the
  // two.
  if (found) return best.interface;
  // dest prefix src srcprefix nexthop metric refcnt use flags iface
  std::istringstream v6(ipv6Routes);
  while (std::getline(v6, line)) {
    auto f = fields(line);
    if (f.size() < 10 || !saneInterfaceName(f[9]) || f[9] == "lo") continue;
    unsigned long prefix = 0, metric = 0, flags = 0;
    // An IPv6 address is 32 hex digits, more than parseHex takes, so it is tested as text.
    if (f[0].size() != 32 || f[0].find_first_not_of('0') != std::string::npos) continue;
    // The metric is hexadecimal here, unlike the decimal IPv4 column: 00000400 means 1024.
    if (!parseHex(f[1], &prefix) || !parseHex(f[5], &metric) || !parseHex(f[8], &flags)) continue;
    if (prefix != 0 || !(flags & kRouteUp) || (flags & kRouteReject)) continue;
    consider(best, found, f[9], metric);
  }
  if (found) return best.interface;
  return std::nullopt;
}

bool MachineNetwork::isWireless(const std::string& interface) {
  if (!saneInterfaceName(interface)) return false;
  Roots r = roots();
  std::string base = r.sys + "/class/net/" + interface;
  if (exists(base + "/wireless") || exists(base + "/phy80211")) return true;
  // /proc/net/wireless: two header lines, then " wlan0: 0000 ..." per wireless interface.
  std::istringstream in(fileText(r.proc + "/net/wireless"));
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto start = line.find_first_not_of(" \t");
    // The whole name is compared, so wlan1 does not match wlan10. In " wlan0: 0000" start is 1 and
    // the colon 6, giving the five characters wlan0.
    if (start < colon && line.substr(start, colon - start) == interface) return true;
  }
  return false;
}

std::vector<std::string> MachineNetwork::interfaces() {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(roots().sys + "/class/net", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (saneInterfaceName(name)) out.push_back(name);
  }
  // Directory order is unspecified; sorting keeps the first match in handsetWifiInterface the same
  // for the same set of names.
  std::sort(out.begin(), out.end());
  return out;
}

unsigned MachineNetwork::interfaceIndex(const std::string& interface) {
  if (!saneInterfaceName(interface)) return 0;
  std::string text = fileText(roots().sys + "/class/net/" + interface + "/ifindex");
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  // 0 doubles as the failure value. The text "3" with its newline gives 3, while empty text, "3x"
  // or a number beyond a signed 32-bit index gives 0.
  if (end == text.c_str() || (*end && *end != '\n') || v == 0 || v > 0x7fffffffUL) return 0;
  return static_cast<unsigned>(v);
}

std::optional<std::vector<unsigned char>> MachineNetwork::hardwareAddress(const std::string& interface) {
  if (!saneInterfaceName(interface)) return std::nullopt;
  std::string text = fileText(roots().sys + "/class/net/" + interface + "/address");
  unsigned v[6];
  char tail = 0;
  // tail catches a character after the sixth byte: a newline is fine, but a colon means a longer
  // address, which is refused.
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) < 6)
    return std::nullopt;
  if (tail != 0 && tail != '\n') return std::nullopt;
  std::vector<unsigned char> bytes(v, v + 6);
  if (std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c == 0; })) return std::nullopt;
  return bytes;
}

std::string MachineNetwork::handsetWifiInterface() {
  auto names = interfaces();
  if (std::find(names.begin(), names.end(), "en0") != names.end()) return "en0";
  Roots r = roots();
  auto route = defaultRouteInterface(fileText(r.proc + "/net/route"), fileText(r.proc + "/net/ipv6_route"));
  if (route && isWireless(*route)) return *route;
  for (const auto& n : names)
    if (isWireless(n)) return n;
  if (route) return *route;
  for (const auto& n : names)
    if (hardwareAddress(n)) return n;
  return {};
}

MachineNetwork MachineNetwork::read() {
  MachineNetwork out;
  Roots r = roots();
  auto route = defaultRouteInterface(fileText(r.proc + "/net/route"), fileText(r.proc + "/net/ipv6_route"));
  if (!route) return out;
  out.interface = *route;
  // A route that is not wireless, a wired one included, counts as cellular, since NetworkKind has
  // no other reachable value.
  out.kind = isWireless(*route) ? NetworkKind::WiFi : NetworkKind::Cellular;
  if (out.kind == NetworkKind::WiFi && r.real) readWirelessIdentity(*route, out);
  return out;
}

void MachineNetwork::setRootsForTesting(const std::string& procRoot, const std::string& sysRoot) {
  rootsSlot().with([&](Roots& r) {
    r.proc = procRoot.empty() ? "/proc" : procRoot;
    r.sys = sysRoot.empty() ? "/sys" : sysRoot;
    r.real = procRoot.empty() && sysRoot.empty();
  });
}

}  // namespace platform::device
