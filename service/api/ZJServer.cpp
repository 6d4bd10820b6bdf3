/*
 * Keeps two guarded addresses per server and picks one by a switch that lives outside the objects,
 * so one isOnline() call redirects them all. url() reads the switch first and the address second,
 * so a flip between the two shows at the next call.
 */
#include "service/api/ZJServer.h"

#include "platform/home/SharedObject.h"

namespace {
// The process-wide online switch.
platform::SharedValue<bool>& online() {
  static auto& slot = platform::SharedValue<bool>::make();
  return slot;
}
}  // namespace

ZJServer::ZJServer(std::string onlineURL, std::string offlineURL)
    : onlineURL_(std::move(onlineURL)), offlineURL_(std::move(offlineURL)) {}

void ZJServer::isOnline(bool value) {
  online().with([value](bool& o) { o = value; });
}

std::string ZJServer::url() const { return online().copy() ? onlineURL() : offlineURL(); }

// Returns a copy made under the lock, so a setter on another thread cannot change the text during
// the read.
std::string ZJServer::onlineURL() const {
  std::lock_guard<std::mutex> g(m_);
  return onlineURL_;
}

void ZJServer::setOnlineURL(std::string url) {
  std::lock_guard<std::mutex> g(m_);
  onlineURL_ = std::move(url);
}

std::string ZJServer::offlineURL() const {
  std::lock_guard<std::mutex> g(m_);
  return offlineURL_;
}

void ZJServer::setOfflineURL(std::string url) {
  std::lock_guard<std::mutex> g(m_);
  offlineURL_ = std::move(url);
}
