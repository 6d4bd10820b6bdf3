#pragma once
// The statistics facade: the application's one entry to usage statistics. Screens and services
// report numbered events, timed events and page views here; the facade hands them to the
// usage-statistics client, the event id as its decimal text.
//
//   ReportManager::sharedInstance()->report(104);                              // event "104"
//   ReportManager::sharedInstance()->reportWithUserData(102, attributes);      // with attributes
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Values.h"

// A statistics event id, sent as its decimal text. The ids in use lie between 101 and 154
// (119, 125, 132, 136 and 147 to 149 are not used); timed: 105, the running speed-up.
using ReportEventId = std::int32_t;

class ReportManager : public NSObject {
  VELNORIA_OBJECT(ReportManager, NSObject)
 public:
  // The shared facade, created once. Creating it starts the usage-statistics client: crash
  // reporting on, the application version (the bundle's short version), then the start with the
  // application key (setting VELNORIA_STATS_APP_KEY), report policy 0 and no channel.
  static std::shared_ptr<ReportManager> sharedInstance();

  // A counted event without attributes; true.
  bool report(ReportEventId eventId);
  // A counted event, with the attributes when they are given and not empty, else without; true.
  bool reportWithUserData(ReportEventId eventId, const std::shared_ptr<NSDictionary>& attributes);
  // Begins a timed event: with attributes (even an empty dictionary) under the id text as
  // primary key, else plainly.
  void beginEventWithUserData(ReportEventId eventId, const std::shared_ptr<NSDictionary>& attributes);
  // Ends the timed event plainly (without a primary key).
  void endEvent(ReportEventId eventId);
  // Page-view timing of a page ("RootPage", "aboutApppage", "loginpage", "paymemberpage").
  void beginLogPageView(const std::string& pageName);
  void endLogPageView(const std::string& pageName);
  // True when the object is present and of the class or a subclass.
  bool checkDataClassType(const Id& object, const platform::ClassInfo& classType) const;

  ReportManager();
};
