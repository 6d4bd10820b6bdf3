/*
 * Keeps the facts of the simulated handset as named text entries and reads them afresh for each
 * question. A getter loads this run's entries and the parsed file, looks a name up in that order
 * and then in the process settings, and falls back to the machine or a constant. The two setters
 * check the entries, change either the run table or the file, and only after success ask the
 * reachability monitors to look again. One mutex covers rewriting the file and making the vendor
 * identifier, while plain reads do not take it.
 */
#include "platform/device/DeviceState.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "platform/home/AppHome.h"
#include "platform/home/Settings.h"
#include "platform/home/SharedObject.h"
#include "platform/core/PropertyCoding.h"
#include "platform/device/MachineNetwork.h"
#include "platform/device/Reachability.h"

namespace platform::device {
namespace {

constexpr const char* kNetwork = "VELNORIA_NETWORK";
constexpr const char* kSSID = "VELNORIA_WIFI_SSID";
constexpr const char* kBSSID = "VELNORIA_WIFI_BSSID";
constexpr const char* kSystemVersion = "VELNORIA_SYSTEM_VERSION";
constexpr const char* kModel = "VELNORIA_DEVICE_MODEL";
constexpr const char* kName = "VELNORIA_DEVICE_NAME";
constexpr const char* kIdiom = "VELNORIA_DEVICE_IDIOM";
constexpr const char* kScreen = "VELNORIA_SCREEN";
constexpr const char* kVendorId = "VELNORIA_VENDOR_ID";

// Guards every read-modify-write of the file.
std::mutex& fileLock() {
  static auto* m = new std::mutex();
  return *m;
}

std::string trim(const std::string& s) {
  // The carriage return is stripped too, so a file with CRLF line ends reads like any other.
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits each line at its first '=', so "A = b=c" gives A the value "b=c". Lines without '=' or
// with an empty name are skipped, and the last of several entries with one name wins.
std::map<std::string, std::string> parseFile(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string name = trim(t.substr(0, eq));
    if (!name.empty()) out[name] = trim(t.substr(eq + 1));
  }
  return out;
}

// The settings kept for this run only, above the file.
platform::SharedValue<std::map<std::string, std::string>>& runSettings() {
  static auto& slot = platform::SharedValue<std::map<std::string, std::string>>::make();
  return slot;
}

struct Settings {
  std::map<std::string, std::string> run;
  std::map<std::string, std::string> file;
  std::optional<std::string> get(const std::string& name) const {
    // Presence decides, not content: an empty entry ends the search, and network() relies on this
    // to tell a withheld name from an unset one.
    if (auto it = run.find(name); it != run.end()) return it->second;
    if (auto it = file.find(name); it != file.end()) return it->second;
    return platform::Settings::lookUp(name);
  }
  // A fact with a default: an absent or empty setting gives the default.
  std::string valueOr(const std::string& name, const std::string& fallback) const {
    auto v = get(name);
    return v && !v->empty() ? *v : fallback;
  }
};

Settings load() {
  return Settings{runSettings().copy(), parseFile(platform::coding::readFile(DeviceState::settingsPath()).value_or(""))};
}

// Refuses what parseFile could not read back: a '=' in the name would move the split, a leading
// '#' would make the line a comment, a line break would begin another line, and outer blanks would
// be trimmed off. A removal has no value to check.
bool validEntry(const std::string& name, const std::optional<std::string>& value) {
  if (name.empty() || name.find_first_of("=#\r\n") != std::string::npos || trim(name) != name) return false;
  return !value || value->find_first_of("\r\n") == std::string::npos;
}

// Rewrites the file with the entries changed (nullopt removes one), keeping its other lines.
bool writeEntriesLocked(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  for (const auto& [name, value] : changes)
    if (!validEntry(name, value)) return false;
  const std::string path = DeviceState::settingsPath();
  std::istringstream in(platform::coding::readFile(path).value_or(""));
  std::string out, line;
  // Drops every old line of a changed name, duplicates included, and appends the new entries at
  // the end. With the lines A=1 and B=2, setting A to 3 leaves B=2 followed by A=3.
  while (std::getline(in, line)) {
    std::string t = trim(line);
    auto eq = t.find('=');
    bool replaced = false;
    if (!t.empty() && t[0] != '#' && eq != std::string::npos) {
      std::string name = trim(t.substr(0, eq));
      for (const auto& c : changes) replaced = replaced || c.first == name;
    }
    if (!replaced) out += line + "\n";
  }
  for (const auto& [name, value] : changes)
    if (value) out += name + "=" + *value + "\n";
  if (!platform::AppHome::ensureFolder(platform::AppHome::root())) return false;
  return platform::coding::writeFileAtomically(path, out, 0600);
}

std::string newUuid() {
  std::random_device rd;
  unsigned char b[16];
  for (auto& c : b) c = static_cast<unsigned char>(rd() & 0xff);
  // The masks keep the random low bits: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes
  // 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  // 32 digits, 4 hyphens and the terminator make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& v) {
  if (v && v->empty()) return std::nullopt;
  return v;
}

}  // namespace

std::string DeviceState::settingsPath() { return platform::AppHome::root() + "/device-state.conf"; }

std::optional<std::string> DeviceState::setting(const std::string& name) { return load().get(name); }

namespace {
// Writes the entries where `keep` says; false when the file cannot be written (nothing changed).
bool writeEntries(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes,
                  DeviceState::Keep keep) {
  if (keep == DeviceState::Keep::InFile) {
    std::lock_guard<std::mutex> g(fileLock());
    return writeEntriesLocked(changes);
  }
  for (const auto& [name, value] : changes)
    if (!validEntry(name, value)) return false;
  // Removing a run entry uncovers the file's entry of that name again.
  runSettings().with([&](std::map<std::string, std::string>& run) {
    for (const auto& [name, value] : changes) {
      if (value) run[name] = *value;
      else run.erase(name);
    }
  });
  return true;
}
}  // namespace

bool DeviceState::setSetting(const std::string& name, const std::optional<std::string>& value, Keep keep) {
  const bool ok = writeEntries({{name, value}}, keep);
  // The monitors read the settings anew, so they are told only once the write is done and the file
  // lock released.
  if (ok) notifyChanged();
  return ok;
}

bool DeviceState::setNetwork(NetworkKind kind, const std::optional<std::string>& ssid,
                             const std::optional<std::string>& bssid, Keep keep) {
  const char* word = kind == NetworkKind::WiFi ? "wifi" : kind == NetworkKind::Cellular ? "cellular" : "none";
  // A withheld name or address is written empty, so that the machine's own does not show.
  const bool ok =
      writeEntries({{kNetwork, std::string(word)}, {kSSID, ssid.value_or("")}, {kBSSID, bssid.value_or("")}}, keep);
  if (ok) notifyChanged();
  return ok;
}

std::optional<NetworkKind> DeviceState::parseNetworkKind(const std::string& text) {
  std::string t;
  for (char c : trim(text)) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "wifi" || t == "wi-fi" || t == "2") return NetworkKind::WiFi;
  if (t == "cellular" || t == "wwan" || t == "1") return NetworkKind::Cellular;
  if (t == "none" || t == "0") return NetworkKind::None;
  return std::nullopt;
}

NetworkState DeviceState::network() {
  Settings s = load();
  std::optional<MachineNetwork> machine;
  // Reads the machine at most once per call and only when a setting leaves a gap, so the kind,
  // name and address taken from it agree.
  auto machineNow = [&]() -> const MachineNetwork& {
    if (!machine) machine = MachineNetwork::read();
    return *machine;
  };
  NetworkState out;
  auto setKind = s.get(kNetwork);
  // An unknown word, such as "lan", counts as unset and leaves the kind to the machine.
  auto kind = setKind ? parseNetworkKind(*setKind) : std::nullopt;
  out.kind = kind ? *kind : machineNow().kind;
  if (out.kind != NetworkKind::WiFi) return out;
  auto ssid = s.get(kSSID);
  auto bssid = s.get(kBSSID);
  out.ssid = ssid ? nonEmpty(ssid) : machineNow().ssid;
  out.bssid = bssid ? nonEmpty(bssid) : machineNow().bssid;
  return out;
}

std::string DeviceState::systemVersion() { return load().valueOr(kSystemVersion, "9.3.2"); }

std::string DeviceState::model() { return load().valueOr(kModel, "iPhone"); }

std::string DeviceState::name() { return load().valueOr(kName, "iPhone"); }

bool DeviceState::isPad() {
  std::string v = load().valueOr(kIdiom, "phone");
  // Case is ignored, but the whole word must match: "PAD" is a pad, "iPad" is not.
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v == "pad";
}

namespace {
// "WxH" or "WxH@S": the size in points and the scale.
bool parseScreen(const std::string& v, double* w, double* h, double* scale) {
  char x = 0, at = 0, tail = 0;
  double s = 0;
  // The count of converted items tells the forms apart: "375x667" gives 3 and "375x667@2" gives 5.
  // A dangling "375x667@" gives 4, and "375x667@2x" fills tail and gives 6, so both are refused.
  int n = std::sscanf(v.c_str(), "%lf%c%lf%c%lf%c", w, &x, h, &at, &s, &tail);
  if (n < 3 || (x != 'x' && x != 'X') || *w <= 0 || *h <= 0 || *w >= 1e5 || *h >= 1e5) return false;
  if (n == 3) return true;
  if (n == 5 && at == '@' && s > 0 && s <= 4) {
    *scale = s;
    return true;
  }
  return false;
}
constexpr double kDefaultWidth = 375, kDefaultHeight = 667, kDefaultScale = 2;
}  // namespace

std::pair<double, double> DeviceState::screenSize() {
  double w = 0, h = 0, s = kDefaultScale;
  if (parseScreen(load().valueOr(kScreen, ""), &w, &h, &s)) return {w, h};
  // A refused text may already have written w and h, so the constants are returned instead.
  return {kDefaultWidth, kDefaultHeight};
}

double DeviceState::screenScale() {
  double w = 0, h = 0, s = kDefaultScale;
  if (parseScreen(load().valueOr(kScreen, ""), &w, &h, &s)) return s;
  return kDefaultScale;
}

std::string DeviceState::vendorIdentifier() {
  if (auto v = load().get(kVendorId); v && !v->empty()) return *v;
  std::lock_guard<std::mutex> g(fileLock());
  // Looks again under the lock, since another thread may have stored an identifier after the first
  // look.
  if (auto v = load().get(kVendorId); v && !v->empty()) return *v;
  // Made once for this home folder; when it cannot be kept, at least the process keeps it.
  static auto& unkept = platform::SharedValue<std::map<std::string, std::string>>::make();
  const std::string path = settingsPath();
  if (auto kept = unkept.with([&](auto& m) -> std::optional<std::string> {
        auto it = m.find(path);
        if (it == m.end()) return std::nullopt;
        return it->second;
      }))
    return *kept;
  std::string id = newUuid();
  // The Locked form is called directly because fileLock is already held here, and a std::mutex
  // cannot be locked twice by one thread.
  if (!writeEntriesLocked({{kVendorId, id}})) unkept.with([&](auto& m) { m[path] = id; });
  return id;
}

void DeviceState::notifyChanged() { Reachability::lookAgainEverywhere(); }

}  // namespace platform::device
