#include "service/ReportManager.h"

#include <mutex>

#include "platform/core/NSBundle.h"
#include "platform/services/UsageStatistics.h"
#include "service/ServiceSettings.h"

namespace {
std::mutex& sharedLock() {
  static auto* m = new std::mutex();
  return *m;
}
std::shared_ptr<ReportManager>& shared() {
  static auto* s = new std::shared_ptr<ReportManager>();
  return *s;
}
std::string idText(ReportEventId eventId) { return std::to_string(eventId); }
}  // namespace

ReportManager::ReportManager() {
  UsageStatistics::setCrashReportEnabled(true);
  UsageStatistics::setAppVersion(
      platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString")));
  UsageStatistics::start(service::settings::value(service::settings::kStatsAppKey), 0, std::nullopt);
}

std::shared_ptr<ReportManager> ReportManager::sharedInstance() {
  std::lock_guard<std::mutex> g(sharedLock());
  if (!shared()) shared() = std::make_shared<ReportManager>();
  return shared();
}

void ReportManager::resetForTesting() {
  std::lock_guard<std::mutex> g(sharedLock());
  shared().reset();
}

bool ReportManager::report(ReportEventId eventId) { return reportWithUserData(eventId, nullptr); }

bool ReportManager::reportWithUserData(ReportEventId eventId, const std::shared_ptr<NSDictionary>& attributes) {
  if (attributes && attributes->count() > 0) {
    UsageStatistics::event(idText(eventId), attributes);
  } else {
    UsageStatistics::event(idText(eventId));
  }
  return true;
}

void ReportManager::beginEventWithUserData(ReportEventId eventId, const std::shared_ptr<NSDictionary>& attributes) {
  if (attributes) {
    UsageStatistics::beginEvent(idText(eventId), idText(eventId), attributes);
  } else {
    UsageStatistics::beginEvent(idText(eventId));
  }
}

void ReportManager::endEvent(ReportEventId eventId) { UsageStatistics::endEvent(idText(eventId)); }

void ReportManager::beginLogPageView(const std::string& pageName) { UsageStatistics::beginPageView(pageName); }

void ReportManager::endLogPageView(const std::string& pageName) { UsageStatistics::endPageView(pageName); }

bool ReportManager::checkDataClassType(const Id& object, const platform::ClassInfo& classType) const {
  return object && object->isKindOfClass(classType);
}
