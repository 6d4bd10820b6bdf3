#pragma once
// The operator's promotions ("activities"): the record of one, and the shared manager that asks
// the promotion service for the list, keeps the last list received and picks activities out of
// it: the new-year share promotion ("new_year_gift") and the one of highest priority.
//
//   ActivityManager::sharedInstance()->questActivityInfo();          // the list, on the main queue
//   auto act = ActivityManager::sharedInstance()->getShichankaAct();  // the new-year activity or null
//
// The list is empty from the start of a request until its reply arrives; a failed request, an
// error code or an empty list leave it empty and tell nobody. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

// One activity. Texts keep the reply's values; an absent key leaves the field empty. The two
// numbers are -1 on a record never filled and read an absent or unreadable value as 0.
class ActivityInfoMode : public NSObject {
  VELNORIA_OBJECT(ActivityInfoMode, NSObject)
 public:
  static constexpr const char* kNewYearGiftType = "new_year_gift";
  ActivityInfoMode() = default;
  // A record filled from one row of the reply.
  static std::shared_ptr<ActivityInfoMode> withRow(const Id& row);

  using Text = std::optional<std::string>;
  const Text& promoteID() const { return promoteID_; }
  void setPromoteID(Text v) { promoteID_ = std::move(v); }
  const Text& promoteTitle() const { return promoteTitle_; }
  void setPromoteTitle(Text v) { promoteTitle_ = std::move(v); }
  const Text& promoteButtonText() const { return promoteButtonText_; }
  void setPromoteButtonText(Text v) { promoteButtonText_ = std::move(v); }
  std::int32_t userType() const { return userType_; }
  void setUserType(std::int32_t v) { userType_ = v; }
  const Text& promoteImageUrl() const { return promoteImageUrl_; }
  void setPromoteImageUrl(Text v) { promoteImageUrl_ = std::move(v); }
  const Text& promoteLink() const { return promoteLink_; }
  void setPromoteLink(Text v) { promoteLink_ = std::move(v); }
  // A larger value is a higher priority.
  std::int32_t sort() const { return sort_; }
  void setSort(std::int32_t v) { sort_ = v; }
  // "yyyy-MM-dd" for the new-year activity, whose dates date the duration cards.
  const Text& promoteStartDate() const { return promoteStartDate_; }
  void setPromoteStartDate(Text v) { promoteStartDate_ = std::move(v); }
  const Text& promoteEndDate() const { return promoteEndDate_; }
  void setPromoteEndDate(Text v) { promoteEndDate_ = std::move(v); }
  const Text& promoteType() const { return promoteType_; }
  void setPromoteType(Text v) { promoteType_ = std::move(v); }
  const Text& promoteFrequency() const { return promoteFrequency_; }
  void setPromoteFrequency(Text v) { promoteFrequency_ = std::move(v); }

 private:
  Text promoteID_, promoteTitle_, promoteButtonText_, promoteImageUrl_, promoteLink_;
  std::int32_t userType_ = -1;
  std::int32_t sort_ = -1;
  Text promoteStartDate_, promoteEndDate_, promoteType_, promoteFrequency_;
};

// Told of a received list, by message name when the delegate answers it (NSNumber YES).
struct ActivityManagerDelegate {
  static constexpr char onSuccessQuestActivityInfo[] = "onSuccessQuestActivityInfo:";
};

class ActivityManager : public NSObject {
  VELNORIA_OBJECT(ActivityManager, NSObject)
 public:
  static constexpr const char* kPath = "/mobile_promote/manage/self_gets";
  static std::shared_ptr<ActivityManager> sharedInstance();
  ActivityManager();

  // The request with user type "1", province and provider "no_limit".
  void questActivityInfo();
  // The request on the interface API host (plain HTTP). The type is not used; the other values
  // go into the query percent-encoded, in the service's order.
  void questActivityInfowithTypWithUserTypeWithProvinceWithProvider(const std::string& type, const std::string& userType,
                                                                  const std::string& province,
                                                                  const std::string& provider);
  // The address a request with these values asks.
  static std::string requestURL(const std::string& userType, const std::string& province, const std::string& provider);
  // The last activity of type "new_year_gift", or null.
  std::shared_ptr<ActivityInfoMode> getShichankaAct() const;
  // The first activity of the greatest sort, or null for an empty list.
  std::shared_ptr<ActivityInfoMode> getHighestPriorityAct() const;

  const std::shared_ptr<NSMutableArray>& actInfoArr() const { return actInfoArr_; }
  void setActInfoArr(std::shared_ptr<NSMutableArray> v) { actInfoArr_ = v ? std::move(v) : NSMutableArray::make({}); }
  bool isHaveAct() const { return isHaveAct_; }
  void setIsHaveAct(bool v) { isHaveAct_ = v; }
  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& delegate) { delegate_ = delegate; }

  // Reads a reply: fills the list and tells the delegate when it holds activities.
  void takeReply(const Id& reply);

 private:
  std::shared_ptr<NSMutableArray> actInfoArr_;
  bool isHaveAct_ = false;
  WeakId delegate_;
};
