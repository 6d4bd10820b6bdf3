/*
 * Turns dates into text and text into dates through ICU, and answers questions about time zones
 * held as plain ICU names. A zone object stores just its name; the ICU zone is rebuilt from it at
 * each use. Formatting and parsing both copy the settings under the formatter's lock, resolve the
 * zone and build a fresh ICU format, so no ICU object is shared between calls. A formatter without
 * its own zone falls back to the process-wide default, then to the machine's zone.
 */
#include "platform/core/NSDateFormatter.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>

#include "platform/home/SharedObject.h"

namespace {
// The zone that setDefaultTimeZone put in place; null for the system's.
platform::SharedValue<std::shared_ptr<NSTimeZone>>& defaultZone() {
  static auto& slot = platform::SharedValue<std::shared_ptr<NSTimeZone>>::make();
  return slot;
}

std::unique_ptr<icu::TimeZone> icuZone(const std::string& id) {
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

bool isKnownZone(const std::string& id) {
  auto z = icuZone(id);
  icu::UnicodeString got;
  z->getID(got);
  // ICU hands back "Etc/Unknown" for a name it does not know.
  return got != icu::UnicodeString("Etc/Unknown") || id == "Etc/Unknown";
}
}  // namespace

std::shared_ptr<NSTimeZone> NSTimeZone::timeZoneWithName(const std::string& name) {
  if (name.empty() || !isKnownZone(name)) return nullptr;
  return std::make_shared<NSTimeZone>(name);
}

// The offset becomes an ICU custom zone name, with the sign taken apart from the magnitude: 19800
// gives "GMT+05:30" and -12600 gives "GMT-03:30". Zero takes the plain name "GMT".
std::shared_ptr<NSTimeZone> NSTimeZone::timeZoneForSecondsFromGMT(int seconds) {
  if (seconds == 0) return std::make_shared<NSTimeZone>("GMT");
  int a = std::abs(seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
  return std::make_shared<NSTimeZone>(buf);
}

std::shared_ptr<NSTimeZone> NSTimeZone::systemTimeZone() {
  if (auto set = defaultZone().copy()) return set;
  std::unique_ptr<icu::TimeZone> z(icu::TimeZone::detectHostTimeZone());
  icu::UnicodeString id;
  z->getID(id);
  std::string s;
  id.toUTF8String(s);
  return std::make_shared<NSTimeZone>(s);
}

std::shared_ptr<NSTimeZone> NSTimeZone::defaultTimeZone() { return systemTimeZone(); }

void NSTimeZone::setDefaultTimeZone(std::shared_ptr<NSTimeZone> zone) {
  defaultZone().with([&](std::shared_ptr<NSTimeZone>& z) { z = std::move(zone); });
}

int NSTimeZone::secondsFromGMTForDate(const NSDate& date) const {
  auto z = icuZone(name_);
  int32_t raw = 0, dst = 0;
  UErrorCode st = U_ZERO_ERROR;
  // The false says the time is UTC, not local wall time. ICU works in milliseconds and reports the
  // standard offset and the daylight part separately: -18000000 plus 3600000 yields -14400
  // seconds.
  z->getOffset(date.timeIntervalSince1970() * 1000.0, false, raw, dst, st);
  if (U_FAILURE(st)) return 0;
  return (raw + dst) / 1000;
}

int NSTimeZone::secondsFromGMT() const { return secondsFromGMTForDate(*NSDate::date()); }

// Names are compared as text, so two names for the same offset, such as "GMT" and "Etc/GMT", are
// unequal. A null or an object of another class gives false.
bool NSTimeZone::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSTimeZone*>(other);
  return o && o->name_ == name_;
}

NSDateFormatter::NSDateFormatter() = default;

void NSDateFormatter::setDateFormat(const std::string& pattern) {
  std::lock_guard<std::mutex> g(m_);
  pattern_ = pattern;
}

void NSDateFormatter::setTimeZone(std::shared_ptr<NSTimeZone> zone) {
  std::lock_guard<std::mutex> g(m_);
  zone_ = std::move(zone);
}

std::shared_ptr<NSTimeZone> NSDateFormatter::timeZone() const {
  std::lock_guard<std::mutex> g(m_);
  return zone_ ? zone_ : NSTimeZone::defaultTimeZone();
}

void NSDateFormatter::setLocaleIdentifier(const std::string& locale) {
  std::lock_guard<std::mutex> g(m_);
  locale_ = locale;
}

namespace {
std::unique_ptr<icu::SimpleDateFormat> makeFormat(const std::string& pattern, const std::string& locale,
                                                  const std::string& zone) {
  UErrorCode st = U_ZERO_ERROR;
  auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                   icu::Locale(locale.c_str()), st);
  if (U_FAILURE(st)) return nullptr;
  // The format takes ownership of the zone, hence the release.
  f->adoptTimeZone(icuZone(zone).release());
  // Strict parsing refuses fields out of range, such as month 13, instead of rolling them into the
  // next year.
  f->setLenient(false);
  return f;
}
}  // namespace

std::string NSDateFormatter::stringFromDate(const std::shared_ptr<NSDate>& date) const {
  if (!date) return {};
  std::string pattern, locale;
  {
    // The lock must end with this block: timeZone() below takes the same mutex, which is not
    // recursive, so holding it there would deadlock.
    std::lock_guard<std::mutex> g(m_);
    pattern = pattern_;
    locale = locale_;
  }
  auto f = makeFormat(pattern, locale, timeZone()->name());
  if (!f) return {};
  icu::UnicodeString out;
  f->format(date->timeIntervalSince1970() * 1000.0, out);
  std::string s;
  out.toUTF8String(s);
  return s;
}

std::shared_ptr<NSDate> NSDateFormatter::dateFromString(const std::string& text) const {
  std::string pattern, locale;
  {
    std::lock_guard<std::mutex> g(m_);
    pattern = pattern_;
    locale = locale_;
  }
  auto f = makeFormat(pattern, locale, timeZone()->name());
  if (!f) return nullptr;
  icu::UnicodeString in = icu::UnicodeString::fromUTF8(text);
  icu::ParsePosition pos(0);
  UDate d = f->parse(in, pos);
  // An empty text holds no date (the parser reads nothing and reports no error).
  if (in.isEmpty() || pos.getErrorIndex() >= 0 || pos.getIndex() != in.length()) return nullptr;
  return NSDate::dateWithTimeIntervalSince1970(d / 1000.0);
}
