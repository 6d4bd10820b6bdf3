#pragma once
// Time zones and date formatting with patterns ("yyyy-MM-dd HH:mm:ss", "yyyyMMdd",
// "yyyy年MM月dd日"), over ICU, as the platform's own formatter works.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Values.h"

class NSTimeZone : public NSObject {
  VELNORIA_OBJECT(NSTimeZone, NSObject)
 public:
  // Null for a name that is no time zone.
  static std::shared_ptr<NSTimeZone> timeZoneWithName(const std::string& name);
  static std::shared_ptr<NSTimeZone> timeZoneForSecondsFromGMT(int seconds);
  // The device's zone: the one a test set, else the machine's.
  static std::shared_ptr<NSTimeZone> systemTimeZone();
  static std::shared_ptr<NSTimeZone> localTimeZone() { return defaultTimeZone(); }
  static std::shared_ptr<NSTimeZone> defaultTimeZone();
  static void setDefaultTimeZone(std::shared_ptr<NSTimeZone> zone);  // null: back to the machine's

  const std::string& name() const { return name_; }
  int secondsFromGMTForDate(const NSDate& date) const;
  int secondsFromGMT() const;
  std::string description() const override { return name_; }
  bool isEqual(const NSObject* other) const override;

  explicit NSTimeZone(std::string icuId) : name_(std::move(icuId)) {}

 private:
  std::string name_;
};

class NSDateFormatter : public NSObject {
  VELNORIA_OBJECT(NSDateFormatter, NSObject)
 public:
  NSDateFormatter();
  void setDateFormat(const std::string& pattern);
  const std::string& dateFormat() const { return pattern_; }
  void setTimeZone(std::shared_ptr<NSTimeZone> zone);
  std::shared_ptr<NSTimeZone> timeZone() const;
  // A locale identifier such as "en_US_POSIX" or "zh_CN" (the default is "en_US_POSIX").
  void setLocaleIdentifier(const std::string& locale);

  std::string stringFromDate(const std::shared_ptr<NSDate>& date) const;
  // Null when the text does not match the pattern as a whole.
  std::shared_ptr<NSDate> dateFromString(const std::string& text) const;

 private:
  mutable std::mutex m_;
  std::string pattern_;
  std::shared_ptr<NSTimeZone> zone_;  // null: the default zone at the time of use
  std::string locale_ = "en_US_POSIX";
};
