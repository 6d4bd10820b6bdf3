#pragma once
// The captive-network interface: the handset's Wi-Fi interface names and, per interface, the
// network it has joined. The handset has one Wi-Fi interface, "en0"; its network is the device
// state's (platform/device/DeviceState.h) while the status is Wi-Fi.
#include <memory>
#include <string>

#include "platform/core/Values.h"

inline constexpr char kCNNetworkInfoKeySSIDData[] = "SSIDDATA";
inline constexpr char kCNNetworkInfoKeySSID[] = "SSID";
inline constexpr char kCNNetworkInfoKeyBSSID[] = "BSSID";

// The names of the interfaces that support captive-network information.
std::shared_ptr<NSArray> CNCopySupportedInterfaces();
// The network the interface has joined: a dictionary whose SSID, SSIDDATA and BSSID entries
// are present where known (all absent when the platform withholds them); null when the
// interface has joined no Wi-Fi network or is not one of the supported ones.
std::shared_ptr<NSDictionary> CNCopyCurrentNetworkInfo(const std::string& interfaceName);
