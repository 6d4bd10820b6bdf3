#include "service/api/ZJServer.h"

#include <atomic>

namespace {
std::atomic<bool> gOnline{false};
}

ZJServer::ZJServer(std::string onlineURL, std::string offlineURL)
    : onlineURL_(std::move(onlineURL)), offlineURL_(std::move(offlineURL)) {}

void ZJServer::isOnline(bool online) { gOnline.store(online); }

std::string ZJServer::url() const { return gOnline.load() ? onlineURL() : offlineURL(); }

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
