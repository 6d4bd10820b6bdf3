/*
 * Answers the captive-network queries from the device state, read once per lookup so that the name
 * and access point belong to the same reading.
 */
#include "platform/device/CaptiveNetwork.h"

#include "platform/device/DeviceState.h"

namespace {
constexpr char kWifiInterface[] = "en0";
}

std::shared_ptr<NSArray> CNCopySupportedInterfaces() { return NSArray::make({platform::str(kWifiInterface)}); }

std::shared_ptr<NSDictionary> CNCopyCurrentNetworkInfo(const std::string& interfaceName) {
  if (interfaceName != kWifiInterface) return nullptr;
  auto net = platform::device::DeviceState::network();
  if (net.kind != platform::device::NetworkKind::WiFi) return nullptr;
  auto info = NSMutableDictionary::make();
  // Both may be unknown; the dictionary is then empty but not null, as Wi-Fi is joined.
  if (net.ssid) {
    info->setObjectForKey(platform::str(*net.ssid), kCNNetworkInfoKeySSID);
    info->setObjectForKey(NSData::make(*net.ssid), kCNNetworkInfoKeySSIDData);
  }
  if (net.bssid) info->setObjectForKey(platform::str(*net.bssid), kCNNetworkInfoKeyBSSID);
  return info;
}
