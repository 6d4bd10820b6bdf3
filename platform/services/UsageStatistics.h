#pragma once
// The usage-statistics service client, as the application calls it: crash reporting, the
// application version, a start with the application key, counted events (with or without
// attributes), timed events (with or without a primary key) and page views.
//
// The stand-in sends nothing anywhere. It records every call in order, so that tests can read
// what the application reported, and writes the record to a file under the application's home
// folder on request (one JSON object per line).
//
//   UsageStatistics::event("104");
//   UsageStatistics::recordedCalls().back().description()   // "event 104"
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class UsageStatistics {
 public:
  struct Call {
    enum class Kind {
      SetCrashReportEnabled,
      SetAppVersion,
      Start,
      Event,
      BeginEvent,
      EndEvent,
      BeginPageView,
      EndPageView,
    };
    Kind kind = Kind::Event;
    // The event or page name, the application version, or (for a start) the application key.
    std::string name;
    // The attributes given with an event; null when none were given (an empty dictionary when
    // an empty one was given).
    std::shared_ptr<NSDictionary> attributes;
    // A timed event's primary key, when it was begun with one.
    std::optional<std::string> primaryKey;
    bool enabled = false;                  // SetCrashReportEnabled
    int reportPolicy = 0;                  // Start
    std::optional<std::string> channelId;  // Start

    // One line: "event 102 {result = success}", "beginEvent 105 key=105 {}", "start <key> policy=0 channel=nil".
    std::string description() const;
    // The call as a dictionary of its kind and the fields it carries.
    std::shared_ptr<NSDictionary> dictionary() const;
  };

  static void setCrashReportEnabled(bool enabled);
  static void setAppVersion(const std::string& version);
  static void start(const std::string& appKey, int reportPolicy, const std::optional<std::string>& channelId);
  static void event(const std::string& eventId);
  static void event(const std::string& eventId, const std::shared_ptr<NSDictionary>& attributes);
  static void beginEvent(const std::string& eventId);
  static void beginEvent(const std::string& eventId, const std::string& primaryKey,
                         const std::shared_ptr<NSDictionary>& attributes);
  static void endEvent(const std::string& eventId);
  static void beginPageView(const std::string& pageName);
  static void endPageView(const std::string& pageName);

  // Every call so far, in order.
  static std::vector<Call> recordedCalls();
  static void clearRecordedCalls();
  // <home>/Library/Caches/usage-statistics.jsonl
  static std::string defaultRecordPath();
  // Writes the record (one JSON object per line) to the file, atomically; false when it cannot.
  static bool writeRecordedCallsToFile(const std::string& path = defaultRecordPath());
};
