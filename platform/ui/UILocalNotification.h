#pragma once
// A local notification as the application schedules it: when it fires, in which time zone, how
// often, with which sound, text, badge number and user info. UIApplication keeps the scheduled
// ones (platform/ui/UIApplication.h); nothing is shown.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/NSDateFormatter.h"
#include "platform/core/Values.h"

// The name of the system's default notification sound.
inline constexpr const char* UILocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

class UILocalNotification : public NSObject {
  VELNORIA_OBJECT(UILocalNotification, NSObject)
 public:
  static std::shared_ptr<UILocalNotification> make() { return std::make_shared<UILocalNotification>(); }

  std::shared_ptr<NSDate> fireDate;
  std::shared_ptr<NSTimeZone> timeZone;   // null: the fire date is absolute
  std::int64_t repeatInterval = 0;        // a calendar unit; 0: no repeat
  std::optional<std::string> soundName;
  std::optional<std::string> alertBody;
  std::int64_t applicationIconBadgeNumber = 0;
  std::shared_ptr<NSDictionary> userInfo;

  // "fire=<date> zone=<name> repeat=<n> sound=<name> badge=<n> body=<text> userInfo=<description>".
  std::string description() const override;
};
