#pragma once
// The handset's state as this machine plays it: its network (status, Wi-Fi name and access
// point), its system version, model, interface idiom, screen and vendor identifier.
//
// Each fact is a setting read at the moment it is asked, first from the device-state file
// (<home>/device-state.conf, lines "NAME=value", '#' starts a comment), then from the
// process's setting of the same name (platform::Settings: its table, then the environment), then
// from the machine or a built-in default:
//
//   VELNORIA_NETWORK        "wifi", "cellular" or "none" (or 2, 1, 0)   machine: default route
//   VELNORIA_WIFI_SSID      the Wi-Fi network's name                      machine: where exposed
//   VELNORIA_WIFI_BSSID     the access point's hardware address           machine: where exposed
//   VELNORIA_SYSTEM_VERSION the system version text                       "9.3.2"
//   VELNORIA_DEVICE_MODEL   the device model text                          "iPhone"
//   VELNORIA_DEVICE_NAME    the name the owner gave the device             "iPhone"
//   VELNORIA_DEVICE_IDIOM   "phone" or "pad"                               "phone"
//   VELNORIA_SCREEN         the main screen's size in points and scale, "WxH[@S]"  "375x667@2"
//   VELNORIA_VENDOR_ID      the vendor identifier (UUID text)              made once, kept in the file
//
// A name present with an empty value stands for "no value" (an SSID or BSSID the platform
// withholds) and hides the environment and the machine. Changes made through setSetting or
// setNetwork reach every running reachability monitor at once; a hand edit of the file is seen
// at the monitors' next look (they look every few seconds outside tests). A change may also be
// kept for this run only (Keep::ThisRun): it then stands above the file and the environment
// until the process ends, and the file stays as it was.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::device {

// The network status as the handset's reachability reports it.
enum class NetworkKind : std::int32_t { None = 0, Cellular = 1, WiFi = 2 };

struct NetworkState {
  NetworkKind kind = NetworkKind::None;
  std::optional<std::string> ssid;   // only while on Wi-Fi, when known
  std::optional<std::string> bssid;  // only while on Wi-Fi, when known
};

class DeviceState {
 public:
  // Where a change is kept: in the device-state file (this run and the next ones), or for this
  // run only.
  enum class Keep { InFile, ThisRun };

  // The device-state file of the current home folder.
  static std::string settingsPath();

  // The setting's value: this run's entry, else the file's, else the process's setting
  // (platform::Settings); nullopt when none has it.
  static std::optional<std::string> setting(const std::string& name);
  // Sets (or, with nullopt, removes) the file's entry (or this run's), then tells the running
  // monitors. False when the file cannot be written.
  static bool setSetting(const std::string& name, const std::optional<std::string>& value, Keep keep = Keep::InFile);
  // Sets the network status with its Wi-Fi name and access point (nullopt: withheld) in one
  // write, then tells the running monitors.
  static bool setNetwork(NetworkKind kind, const std::optional<std::string>& ssid = std::nullopt,
                         const std::optional<std::string>& bssid = std::nullopt, Keep keep = Keep::InFile);

  // The network now: the settings over the machine.
  static NetworkState network();
  static std::string systemVersion();
  static std::string model();
  static std::string name();
  static bool isPad();
  // Width and height of the main screen in points.
  static std::pair<double, double> screenSize();
  static double screenScale();
  // The vendor identifier, upper-case UUID text; made and kept in the file on first use.
  static std::string vendorIdentifier();

  // Asks every running reachability monitor to look at the network again.
  static void notifyChanged();

  // Parses the status words of VELNORIA_NETWORK; nullopt for anything else.
  static std::optional<NetworkKind> parseNetworkKind(const std::string& text);
};

}  // namespace platform::device
