#pragma once
// The current Wi-Fi network and the handset's host name and address.
//
// SSIDInfo carries one Wi-Fi network's name (SSID) and access point address (BSSID), either of
// which the platform may withhold (nullopt). ZJNetwork reads the current network through the
// captive-network interface, and the host name and its first IPv4 address.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation.h"

class SSIDInfo : public NSObject {
  VELNORIA_OBJECT(SSIDInfo, NSObject)
 public:
  SSIDInfo() = default;
  SSIDInfo(std::optional<std::string> ssid, std::optional<std::string> bssid)
      : SSID_(std::move(ssid)), BSSID_(std::move(bssid)) {}

  const std::optional<std::string>& SSID() const { return SSID_; }
  void setSSID(std::optional<std::string> v) { SSID_ = std::move(v); }
  const std::optional<std::string>& BSSID() const { return BSSID_; }
  void setBSSID(std::optional<std::string> v) { BSSID_ = std::move(v); }

  std::string description() const override;

 private:
  std::optional<std::string> SSID_;
  std::optional<std::string> BSSID_;
};

class ZJNetwork : public NSObject {
  VELNORIA_OBJECT(ZJNetwork, NSObject)
 public:
  // The network of the first supported interface that reports one; null when none does.
  static std::shared_ptr<SSIDInfo> currentSSID();
  // The system host name followed by ".local"; nullopt when it cannot be read.
  static std::optional<std::string> hostname();
  // The first IPv4 address of the host name, in network byte order; 0 when it cannot be
  // resolved (the resolver's message goes to the error output after "resolv: ").
  static std::uint32_t internalIp();
  // The same address as dotted-decimal text; nullopt when it cannot be resolved.
  static std::optional<std::string> localIPAddress();
};
