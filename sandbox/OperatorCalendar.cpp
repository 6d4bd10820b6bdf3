/*
 * Turns times into the operator's day numbers, and day numbers into dates and back. It rests on
 * two inverse functions between a day number and a year, month and day, to which the public
 * functions add the zone, the text forms and the range checks. Divisions are corrected to round
 * down, so days before 1970 work too.
 */
#include "sandbox/OperatorCalendar.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace sandbox {
namespace {

constexpr int64_t kOperatorZoneSeconds = 8 * 3600;  // UTC+8

struct Day {
  int64_t y;
  unsigned m, d;
};

// Years run from March, so the leap day falls at the end. For 1970-01-01: y 1969, era 4, yoe 369,
// doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

Day civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

unsigned daysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

int64_t dayOf(int64_t seconds) {
  const int64_t local = seconds + kOperatorZoneSeconds;
  // Division rounds toward zero, so negatives are shifted first: local -1 gives -86400 / 86400 =
  // day -1, not 0.
  return local >= 0 ? local / 86400 : (local - 86399) / 86400;
}

std::string dateText(int64_t day) {
  const Day c = civilFromDays(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld%02u%02u", static_cast<long long>(c.y), c.m, c.d);
  return text;
}

std::optional<int64_t> dayFromText(const Json::Value& value) {
  if (!value.isString()) return std::nullopt;
  const std::string text = value.asString();
  if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int64_t y = std::stoll(text.substr(0, 4));
  const unsigned m = static_cast<unsigned>(std::stoi(text.substr(4, 2))), d = static_cast<unsigned>(std::stoi(text.substr(6, 2)));
  // The month is checked before daysInMonth uses it as an index; "20230229" fails on its day.
  if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
  return daysFromCivil(y, m, d);
}

int64_t addMonths(int64_t day, int32_t months) {
  const Day c = civilFromDays(day);
  // 2024-01-31 plus 1 month: index 24289, y 2024, m 2, and day 31 is cut to 29.
  const int64_t index = c.y * 12 + (c.m - 1) + months;
  const int64_t y = index >= 0 ? index / 12 : (index - 11) / 12;
  const unsigned m = static_cast<unsigned>(index - y * 12) + 1;
  return daysFromCivil(y, m, std::min(c.d, daysInMonth(y, m)));
}

std::string timeText(int64_t seconds) {
  const int64_t day = dayOf(seconds);
  const int64_t inDay = seconds + kOperatorZoneSeconds - day * 86400;
  const Day c = civilFromDays(day);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(c.y), c.m, c.d,
                static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60),
                static_cast<long long>(inDay % 60));
  return text;
}

}  // namespace sandbox
