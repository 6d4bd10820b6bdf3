#pragma once
// A server object: the base address a request manager puts in front of its path, chosen between
// an online and an offline address by one switch shared by every server object of the process
// (offline when the process starts; the application switches it on at the end of launch).
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Values.h"

class ZJServer : public NSObject {
  VELNORIA_OBJECT(ZJServer, NSObject)
 public:
  ZJServer() = default;
  // Addresses: scheme, host and optional port, without a trailing "/".
  ZJServer(std::string onlineURL, std::string offlineURL);

  // The class-wide online switch.
  static void isOnline(bool online);

  // onlineURL while the switch is on, else offlineURL; read each time.
  std::string url() const;
  std::string onlineURL() const;
  void setOnlineURL(std::string url);
  std::string offlineURL() const;
  void setOfflineURL(std::string url);

 private:
  mutable std::mutex m_;
  std::string onlineURL_;
  std::string offlineURL_;
};
