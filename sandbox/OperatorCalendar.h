#pragma once
// The operator's calendar, by which the sandbox's services write and judge dates: days counted
// from 1970-01-01 in the operator's zone (UTC+8), written "yyyyMMdd" (membership ends) and
// "yyyy-MM-dd HH:mm:ss" (order times).
#include <cstdint>
#include <optional>
#include <string>

#include <json/value.h>

namespace sandbox {

// The operator's day of a time (seconds since 1970).
int64_t dayOf(int64_t seconds);
// "yyyyMMdd" of a day.
std::string dateText(int64_t day);
// The day of a "yyyyMMdd" text of a real date; nullopt for anything else.
std::optional<int64_t> dayFromText(const Json::Value& value);
// The same day of the month `months` later, or that month's last day.
int64_t addMonths(int64_t day, int32_t months);
// "yyyy-MM-dd HH:mm:ss" of a time (seconds since 1970) at the operator.
std::string timeText(int64_t seconds);

}  // namespace sandbox
