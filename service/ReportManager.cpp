/*
 * Forwards numbered events, timed events and page views to the usage-statistics client. The first
 * sharedInstance call constructs the facade, which configures and starts the client, so reports
 * made through the shared object come after the start. Event ids become decimal text on the way,
 * for example 104 becomes "104".
 */
#include "service/ReportManager.h"

#include <mutex>

#include "platform/home/SharedObject.h"
#include "platform/core/NSBundle.h"
#include "platform/services/UsageStatistics.h"
#include "service/ServiceSettings.h"

namespace {
std::string idText(ReportEventId eventId) { return std::to_string(eventId); }
}  // namespace

// The start comes last, after crash reporting and the version are set. Constructing another
// instance would start the client again, so callers go through sharedInstance.
ReportManager::ReportManager() {
  UsageStatistics::setCrashReportEnabled(true);
  UsageStatistics::setAppVersion(
      platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString")));
  UsageStatistics::start(service::settings::value(service::settings::kStatsAppKey), 0, std::nullopt);
}

std::shared_ptr<ReportManager> ReportManager::sharedInstance() {
  static auto& slot = platform::SharedObject<ReportManager>::make();
  return slot.get();
}

bool ReportManager::report(ReportEventId eventId) { return reportWithUserData(eventId, nullptr); }

bool ReportManager::reportWithUserData(ReportEventId eventId, const std::shared_ptr<NSDictionary>& attributes) {
  if (attributes && attributes->count() > 0) {
    UsageStatistics::event(idText(eventId), attributes);
  } else {
    UsageStatistics::event(idText(eventId));
  }
  // The result is constant and says nothing about delivery.
  return true;
}

void ReportManager::beginEventWithUserData(ReportEventId eventId, const std::shared_ptr<NSDictionary>& attributes) {
  // Unlike reportWithUserData, only the pointer is tested, so an empty dictionary still selects
  // the form with a primary key.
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
