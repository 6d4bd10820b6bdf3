#pragma once
// The membership renewal reminder. A check counts the calendar days left to the signed-in
// member's expiry date, asks the operator's renewal service whether to remind and with which
// words, then decides from a table of day bands and the user's record in user defaults whether to
// remind: with the pop-up (RemindMemberRenewView) in the foreground, or a local notification in
// the background. Main thread only; one shared instance for the process.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"

// The user-defaults entry of the reminders given: an array of one-entry dictionaries, each the
// user id's decimal text mapped to the day band of the last reminder given to that user.
inline constexpr const char* kUserIdAndExpireTagArray = "constant_useridandexpiretar_arr";
// The mark of the reminder's local notification, under "notificationMark".
inline constexpr const char* kRenewalNotificationMark = "remendRenew";

class RemindMemberRenewManager : public NSObject {
  VELNORIA_OBJECT(RemindMemberRenewManager, NSObject)
 public:
  static std::shared_ptr<RemindMemberRenewManager> sharedInstance();

  bool isRemind() const { return isRemind_; }
  void setIsRemind(bool remind) { isRemind_ = remind; }
  // Starts a check: only for a super member or a product member, whose expiry date is sent to the
  // renewal service.
  void remindMemberRenew();
  // Forgets the current user's record; no reminder is decided any more.
  void finishMemberRenew();
  // Calendar days from today to the membership's expiry date (0: today, negative: days since).
  std::int32_t expireByDay();
  // The decision on the day table and the user's record, then the delivery 5 s later.
  void remind();

  // The day table: "most*fewest" days left, 15 bands from "15*7" to "-7*-7".
  static std::shared_ptr<NSArray> dayTable();
  // The local reminder text for a day count.
  static std::string localTipMessage(std::int32_t days);

  // Fields (tests and the console).
  std::int32_t expireDay() const { return expireDay_; }
  const std::optional<std::string>& tipMessage() const { return tipMessage_; }
  const std::optional<std::string>& expireMessage() const { return expireMessage_; }

  static void registerMethods(platform::MethodTable<RemindMemberRenewManager>& t) {
    t.method("remindMemberRenew", &RemindMemberRenewManager::remindMemberRenew);
    t.method("finishMemberRenew", &RemindMemberRenewManager::finishMemberRenew);
    t.method("expireByDay", &RemindMemberRenewManager::expireByDay);
    t.method("isRemind", &RemindMemberRenewManager::isRemind);
    t.method("setIsRemind:", &RemindMemberRenewManager::setIsRemind);
  }

 private:
  void onReply(const Id& reply);
  void onFailure();
  void deliver(const std::optional<std::string>& paySource);

  std::int32_t expireDay_ = 0;
  std::shared_ptr<NSArray> tipTimeArr_;
  std::optional<std::string> tipMessage_;
  std::optional<std::string> expireMessage_;
  bool isRemind_ = false;
  std::string userId_;  // the user of the check under way
};
