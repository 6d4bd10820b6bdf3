/*
 * Decides whether a member is due a reminder about an ending or ended membership, and shows it.
 * remindMemberRenew() records the user, the days left and the day table, then asks the service;
 * onReply() and onFailure() both lead to remind(), which relies on those fields being set.
 * remind() compares the days left with the band last stored for the user, stores the new one and
 * schedules deliver(). Outside the table's range finishMemberRenew() drops the user's record, so a
 * later expiry starts afresh. The request, its answers and the delivery all belong to the main
 * thread.
 */
#include "main/RemindMemberRenewManager.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/NSObject+X.h"
#include "foundation/NSString+X.h"
#include "main/RemindMemberRenewView.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/MemberInfo.h"
#include "platform/home/SharedObject.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/core/ThreadChecks.h"
#include "platform/net/HTTPSession.h"
#include "platform/ui/UIApplication.h"
#include "service/GetPeerID.h"
#include "service/NSString+Categories.h"
#include "service/ReportManager.h"
#include "service/ServiceSettings.h"
#include "service/VZTools.h"
#include "service/ZjUtil.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

namespace {

constexpr ReportEventId kRenewalNoticeScheduled = 153;
constexpr double kDeliveryDelay = 5;
constexpr double kNotificationHop = 1;

void log(const std::string& text) {
  ZJSystemLogger::write(text);
  ZJLogWriteToServer::writeLogLevelType(text, 1);
}

// Measures first, then prints into a string of that size. The second call may write its terminator
// at size(), where the string already holds one. A formatting error gives an empty string. The
// arguments go to snprintf unchecked, so they have to match the conversions in `fmt`.
std::string format(const char* fmt, auto... args) {
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  std::snprintf(out.data(), out.size() + 1, fmt, args...);
  return out;
}

// A band's two bounds: the most and the fewest days it covers; nullopt for a malformed band.
struct Band {
  long upper, lower;
};
std::optional<long> whole(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The end pointer has to reach the end of the text, so "7 " and "7a" are refused while "-7"
  // passes. errno catches values too large for a long.
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  return v;
}
// Needs exactly one '*' with a whole number on each side: "15*7" gives upper 15 and lower 7,
// "-3*-3" gives -3 twice, and "7" or "1*2*3" gives nullopt.
std::optional<Band> parseBand(const std::string& entry) {
  const auto star = entry.find('*');
  if (star == std::string::npos || entry.find('*', star + 1) != std::string::npos) return std::nullopt;
  auto upper = whole(entry.substr(0, star));
  auto lower = whole(entry.substr(star + 1));
  if (!upper || !lower) return std::nullopt;
  return Band{*upper, *lower};
}

// "isshow" read as an integer: a number, or a text that is a whole number.
std::optional<long long> integerOf(const Id& v) {
  if (auto n = cast<NSNumber>(v)) return n->longLongValue();
  if (auto t = cast<NSString>(v)) {
    if (auto w = whole(t->str())) return *w;
  }
  return std::nullopt;
}

std::string removingMarkers(std::string text) {
  for (const char* marker : {"{{", "}}"}) {
    // The search resumes at the place of the removal, so "{{{{" goes completely. "in {{3}} days"
    // becomes "in 3 days".
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) text.erase(at, 2);
  }
  return text;
}

std::string escapedValue(const std::string& v) { return NSStringX::URLEncoding(v); }

// The membership whose expiry counts: the product's own for a product member who is not a super
// member, else the main one.
std::optional<std::string> countedExpiryDate() {
  auto member = ZjMemberIosAdapter::instance();
  if (!MemberInfo::isSuperMember() && MemberInfo::isVelNoriaMember()) return member->otherExpireDate();
  return member->expireDate();
}

}  // namespace

std::shared_ptr<RemindMemberRenewManager> RemindMemberRenewManager::sharedInstance() {
  static auto& slot = platform::SharedObject<RemindMemberRenewManager>::make();
  return slot.get();
}

std::shared_ptr<NSArray> RemindMemberRenewManager::dayTable() {
  std::vector<Id> entries;
  entries.push_back(NSString::make("15*7"));
  // After the wide first band come fourteen single days, "6*6" down to "-7*-7". The order from
  // high to low matters: remind() takes the upper bound of the first entry and the lower bound of
  // the last as the limits of the whole table.
  for (int d = 6; d >= -7; --d) entries.push_back(NSString::make(format("%d*%d", d, d)));
  return NSArray::make(std::move(entries));
}

// Picks the wording by sign: 3 names the days left, 0 says the membership ends today, and a
// negative count says it has ended.
std::string RemindMemberRenewManager::localTipMessage(std::int32_t days) {
  if (days >= 1) return format("您的会员服务将在%d日后到期，过期后将失去现有会员特权。", days);
  if (days == 0) return "您的会员服务将在今日到期，过期后将失去现有会员特权。";
  return "您的会员服务已到期，现在回归，继续享受会员超值特权。";
}

// Counts calendar days from today to the expiry date, whose text stands for midnight at the start
// of that day. For an expiry of 20 June, 10:00 on 17 June leaves 2 days 14 hours, truncated to 2
// and raised to 3. At 10:00 on 20 June the difference is -10 hours and gives 0; a day later it
// gives -1.
std::int32_t RemindMemberRenewManager::expireByDay() {
  auto formatter = std::make_shared<NSDateFormatter>();
  formatter->setDateFormat("yyyyMMdd");
  const auto text = countedExpiryDate();
  auto expiry = text && !text->empty() ? formatter->dateFromString(*text) : nullptr;
  // A missing or unreadable date becomes 1970, thousands of days past, so remind() finds it below
  // the table and ends without a reminder.
  if (!expiry) expiry = NSDate::dateWithTimeIntervalSince1970(0);
  auto now = NSDate::date();
  auto zone = NSTimeZone::systemTimeZone();
  // Both instants as wall-clock seconds of the system's zone at that instant.
  const double expiryLocal = expiry->timeIntervalSince1970() + zone->secondsFromGMTForDate(*expiry);
  const double nowLocal = now->timeIntervalSince1970() + zone->secondsFromGMTForDate(*now);
  const double diff = expiryLocal - nowLocal;
  double days = std::trunc(diff / 86400);
  if (diff >= 0 && static_cast<long long>(diff) % 86400 != 0) days += 1;
  // Clamped first, since converting a double outside the range of int32 is undefined.
  if (days > INT32_MAX) return INT32_MAX;
  if (days < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(days);
}

void RemindMemberRenewManager::remindMemberRenew() {
  platform::assertMainThread();
  isRemind_ = false;
  auto member = ZjMemberIosAdapter::instance();
  userId_ = ZjUtil::trasnUInt64ToString(member->userId());
  const bool superMember = MemberInfo::isSuperMember();
  // The same choice of date as in countedExpiryDate(), so the limit date sent to the service and
  // the days counted here refer to one membership. A user with neither membership leaves without a
  // request.
  int userType = 0;
  std::optional<std::string> limitDate;
  if (superMember) {
    userType = 2;
    limitDate = member->expireDate();
  } else if (MemberInfo::isVelNoriaMember()) {
    userType = 1;
    limitDate = member->otherExpireDate();
  } else {
    return;
  }
  log(format("是否是超级：%d\n 会员类型：%d\n 过期时间：%s\n 是否是其他会员：%ld\n 过期时间: %s", superMember ? 1 : 0,
             static_cast<int>(member->vipType()), member->expireDate().value_or("(null)").c_str(),
             static_cast<long>(member->otherIsVip()), member->otherExpireDate().value_or("(null)").c_str()));
  // Both fields are filled before the request goes out, because remind() and the local message
  // read them when the answer arrives.
  expireDay_ = expireByDay();
  tipTimeArr_ = dayTable();

  const std::string version =
      platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
  const std::string url = service::settings::baseURL(service::settings::kExtensionAPIURL) + "/renewal" +
                          "?sequence=513&peerid=" + escapedValue(GetPeerID::peerID()) + "&userid=" + escapedValue(userId_) +
                          "&user_type=" + std::to_string(userType) + "&limitdate=" + escapedValue(limitDate.value_or("")) +
                          "&client_type=ios-zebqo-" + escapedValue(version) + "&client_version=" + escapedValue(version);
  log("续费配置请求：\n" + url);

  // The answer may come after the manager is gone; the handlers then do nothing.
  std::weak_ptr<NSObject> weak = self();
  auto manager = HTTPSessionManager::manager();
  manager->GETParametersProgressSuccessFailure(
      url, nullptr, nullptr,
      [weak](const std::shared_ptr<NSURLSessionTask>&, const Id& reply) {
        if (auto me = cast<RemindMemberRenewManager>(weak.lock())) me->onReply(reply);
      },
      [weak](const std::shared_ptr<NSURLSessionTask>&, const std::shared_ptr<NSError>&) {
        if (auto me = cast<RemindMemberRenewManager>(weak.lock())) me->onFailure();
      });
}

void RemindMemberRenewManager::onReply(const Id& reply) {
  platform::assertMainThread();
  auto object = cast<NSDictionary>(reply);
  if (!object) {
    // Only an object carries the service's answer; anything else is a failed request.
    onFailure();
    return;
  }
  log("续费配置请求返回：\n" + object->description());
  // A missing or unreadable "isshow" is nullopt, which differs from 1 and so counts as no. Such an
  // answer ends here: the day table is consulted only after a yes or a failed request.
  if (integerOf(object->objectForKey("isshow")) != 1) return;
  auto tip = cast<NSString>(object->objectForKey("tipmsg"));
  expireMessage_ = tip ? std::optional<std::string>(tip->str()) : std::nullopt;
  // Set before remind(), so the service's yes holds even when the stored band already covers
  // today. Only days outside the table still cancel it.
  isRemind_ = true;
  remind();
}

void RemindMemberRenewManager::onFailure() {
  platform::assertMainThread();
  // isRemind_ stays as it was, false after remindMemberRenew(), so here the day table alone
  // decides whether to remind.
  tipMessage_ = localTipMessage(expireDay_);
  remind();
}

void RemindMemberRenewManager::finishMemberRenew() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  // Takes the id of the current member rather than userId_, so this does not depend on an earlier
  // remindMemberRenew().
  const std::string user = ZjUtil::trasnUInt64ToString(ZjMemberIosAdapter::instance()->userId());
  if (auto stored = cast<NSArray>(defaults->objectForKey(kUserIdAndExpireTagArray))) {
    // Works on a mutable copy and writes the whole array back, since the stored one is not changed
    // in place. The loop ends at the first match, before the shifted indices could matter.
    auto records = NSMutableArray::make(stored->items());
    for (std::size_t i = 0; i < records->count(); ++i) {
      auto record = cast<NSDictionary>(records->objectAtIndex(i));
      if (record && record->objectForKey(user)) {
        records->removeObjectAtIndex(i);
        defaults->setObjectForKey(records, kUserIdAndExpireTagArray);
        // A failed write keeps the change in memory, written again at the next synchronize.
        (void)defaults->synchronize();
        break;
      }
    }
  }
  isRemind_ = false;
}

void RemindMemberRenewManager::remind() {
  platform::assertMainThread();
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto stored = cast<NSArray>(defaults->objectForKey(kUserIdAndExpireTagArray));
  auto records = stored ? NSMutableArray::make(stored->items()) : nullptr;
  // Each record is a dictionary from a user id to the band last reminded. The index is kept so the
  // record can be replaced below instead of gaining a second one.
  std::optional<std::size_t> index;
  std::optional<std::string> band;
  if (records) {
    for (std::size_t i = 0; i < records->count(); ++i) {
      auto record = cast<NSDictionary>(records->objectAtIndex(i));
      if (!record) continue;
      if (Id value = record->objectForKey(userId_)) {
        index = i;
        if (auto text = cast<NSString>(value)) band = text->str();
        break;
      }
    }
  }
  log(format("userid = %s, expiretag = %s expriceday = %d", userId_.c_str(), band.value_or("(null)").c_str(), expireDay_));

  // A stored text that is no valid band counts as none, so the user is reminded and the record
  // overwritten.
  const auto storedBand = band ? parseBand(*band) : std::nullopt;
  auto table = tipTimeArr_ ? tipTimeArr_ : dayTable();
  const std::size_t count = table->count();
  for (std::size_t i = 0; i < count; ++i) {
    auto entry = parseBand(platform::stringValue(table->objectAtIndex(i)));
    if (!entry) return;
    // More days left than the table covers, as after a renewal: 16 is above the 15 of "15*7". The
    // record goes, and even a yes from the service is dropped.
    if (i == 0 && expireDay_ > entry->upper) {
      finishMemberRenew();
      return;
    }
    if (i + 1 == count && expireDay_ < entry->lower) {
      finishMemberRenew();
      return;
    }
    if (entry->lower <= expireDay_ && expireDay_ <= entry->upper) {
      // Reminds once per band, and only when moving to a later one. With "15*7" stored, day 10
      // fails because 7 is not above 15, while day 6 passes because 7 is above 6. With "6*6"
      // stored, a second look on day 6 stays silent.
      if (!storedBand || storedBand->lower > entry->upper) {
        isRemind_ = true;
        band = platform::stringValue(table->objectAtIndex(i));
        break;
      }
    }
  }
  if (!isRemind_) return;

  log(format("userid = %s, expiretag = %s expriceday = %d", userId_.c_str(), band.value_or("(null)").c_str(), expireDay_));
  auto record = NSDictionary::make({{userId_, NSString::make(band.value_or(""))}});
  if (!records) records = NSMutableArray::make();
  if (index) records->replaceObjectAtIndex(*index, record);
  else records->addObject(record);
  // Stored when the reminder is scheduled, not when it is shown, so another failed request on the
  // same day does not schedule a second one.
  defaults->setObjectForKey(records, kUserIdAndExpireTagArray);
  // A failed write keeps the change in memory, written again at the next synchronize.
  (void)defaults->synchronize();

  // Read now and carried along, so the delivery uses the payment source of the moment the reminder
  // was decided.
  auto paySource = MemberInfo::renewExpireMemberPayStatistics();
  std::weak_ptr<NSObject> weak = self();
  NSObjectX::syncTaskOnMainAfter(
      this,
      [weak, paySource] {
        if (auto me = cast<RemindMemberRenewManager>(weak.lock())) me->deliver(paySource);
      },
      kDeliveryDelay);
}

void RemindMemberRenewManager::deliver(const std::optional<std::string>& paySource) {
  platform::assertMainThread();
  std::string text;
  // The service's words come first, then the message kept by onFailure().
  if (NSStringCategories::notEmpty(expireMessage_)) text = *expireMessage_;
  else if (NSStringCategories::notEmpty(tipMessage_)) text = *tipMessage_;
  else text = localTipMessage(expireDay_);  // the service said remind but gave no words

  // Checked at delivery, because the app may have moved to the background during the delay. Any
  // other state, inactive included, gets the view.
  if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateBackground) {
    // Only the notification loses the markers; the view receives the text with them.
    const std::string body = removingMarkers(text);
    NSDictionary::Map info{{"notificationMark", NSString::make(kRenewalNotificationMark)}};
    if (paySource) info["paysource"] = NSString::make(*paySource);
    auto userInfo = NSDictionary::make(std::move(info));
    ReportManager::sharedInstance()->report(kRenewalNoticeScheduled);
    NSObjectX::asyncTaskAfter(
        this, [body, userInfo] { VZTools::pushNotifyUserInfo(body, userInfo); }, kNotificationHop);
    return;
  }
  auto view = std::make_shared<RemindMemberRenewView>(paySource, text);
  view->show();
}
