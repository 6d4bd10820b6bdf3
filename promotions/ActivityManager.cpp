/*
 * Fetches the promotion list, turns each row of the reply into a record and lets callers pick one
 * of them. A request first empties the shared list and flag; its success block then hands the
 * reply to takeReply, which refills both and messages the delegate. The two getters only read that
 * list, so they find nothing until a usable reply has arrived.
 */
#include "promotions/ActivityManager.h"

#include "foundation/NSString+X.h"
#include "platform/home/SharedObject.h"
#include "platform/core/NSBundle.h"
#include "platform/core/ThreadChecks.h"
#include "platform/net/HTTPSession.h"
#include "service/ServiceSettings.h"

namespace {

// A reply's text as it came: a text, or a number's decimal form; anything else absent.
std::optional<std::string> textOf(const Id& v) {
  if (auto s = cast<NSString>(v)) return s->str();
  if (auto n = cast<NSNumber>(v)) return n->description();
  return std::nullopt;
}

// The value is narrowed to 32 bits, so the reply's numbers must fit that range.
std::int32_t integerOf(const Id& v) { return static_cast<std::int32_t>(platform::integerValue(v)); }

}  // namespace

// The setters run whether or not a key is present. A row that is no dictionary therefore still
// gives a record, with its texts absent and both numbers 0 instead of their initial -1.
std::shared_ptr<ActivityInfoMode> ActivityInfoMode::withRow(const Id& row) {
  auto record = std::make_shared<ActivityInfoMode>();
  auto d = cast<NSDictionary>(row);
  auto at = [&](const char* key) -> Id { return d ? d->objectForKey(key) : nullptr; };
  record->setPromoteID(textOf(at("pc_promote_id")));
  record->setPromoteTitle(textOf(at("title")));
  record->setPromoteButtonText(textOf(at("button_text")));
  record->setUserType(integerOf(at("user_type")));
  record->setPromoteImageUrl(textOf(at("image_url")));
  record->setPromoteLink(textOf(at("link")));
  record->setSort(integerOf(at("sort")));
  record->setPromoteStartDate(textOf(at("start_date")));
  record->setPromoteEndDate(textOf(at("end_date")));
  record->setPromoteType(textOf(at("activity_type")));
  record->setPromoteFrequency(textOf(at("popup_frequency")));
  return record;
}

std::shared_ptr<ActivityManager> ActivityManager::sharedInstance() {
  static auto& slot = platform::SharedObject<ActivityManager>::make();
  return slot.get();
}

// The list exists from construction on, and setActInfoArr swaps null for an empty array, so the
// methods here use it without a null check.
ActivityManager::ActivityManager() : actInfoArr_(NSMutableArray::make({})) {}

void ActivityManager::questActivityInfo() {
  questActivityInfowithTypWithUserTypeWithProvinceWithProvider("", "1", "no_limit", "no_limit");
}

// Each value is encoded on its own, so that a "&" or "=" inside one cannot start another
// parameter: "a&b" goes out as "a%26b".
std::string ActivityManager::requestURL(const std::string& userType, const std::string& province,
                                        const std::string& provider) {
  using NSStringX::URLEncoding;
  // CFBundleVersion is the bundle's build version, not the short version string shown to users.
  const std::string version = platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"));
  return service::settings::baseURL(service::settings::kInterfaceAPIURL) + kPath +
         "?system_type=1&user_type=" + URLEncoding(userType) + "&version=" + URLEncoding(version) +
         "&province=" + URLEncoding(province) + "&operator=" + URLEncoding(provider);
}

void ActivityManager::questActivityInfowithTypWithUserTypeWithProvinceWithProvider(const std::string&,
                                                                                  const std::string& userType,
                                                                                  const std::string& province,
                                                                                  const std::string& provider) {
  platform::assertMainThread();
  // Cleared before the request goes out, so a failure cannot leave an earlier reply's activities
  // behind.
  isHaveAct_ = false;
  actInfoArr_->removeAllObjects();
  auto client = HTTPSessionManager::manager();
  // The block holds the manager weakly: a pending request does not keep it alive, and a reply
  // arriving after it has gone is dropped.
  std::weak_ptr<ActivityManager> weakSelf = weakSelfAs<ActivityManager>();
  client->GETParametersProgressSuccessFailure(
      requestURL(userType, province, provider), nullptr, nullptr,
      [weakSelf](const std::shared_ptr<NSURLSessionTask>&, const Id& reply) {
        if (auto manager = weakSelf.lock()) manager->takeReply(reply);
      },
      [](const std::shared_ptr<NSURLSessionTask>&, const std::shared_ptr<NSError>&) {});
}

namespace {
// Success is an absent code, the number 0 or the text "0"; any other value is a failure.
bool isSuccessCode(const Id& code) {
  if (!code) return true;
  // A boolean false also has the value 0, so booleans are ruled out first: 0 and 0.0 pass, false
  // and 1 do not.
  if (auto n = cast<NSNumber>(code)) return !n->isBool() && n->doubleValue() == 0;
  if (auto t = cast<NSString>(code)) return t->str() == "0";
  return false;
}
}  // namespace

// Rows are appended here, not swapped in; the clearing at the start of a request is what keeps the
// previous list out. Each early return leaves the list and the flag untouched.
void ActivityManager::takeReply(const Id& reply) {
  auto object = cast<NSDictionary>(reply);
  if (!object) return;
  if (!isSuccessCode(object->objectForKey("error_code"))) return;
  auto rows = cast<NSArray>(object->objectForKey("rows"));
  if (!rows || rows->count() == 0) return;
  isHaveAct_ = true;
  for (const auto& row : *rows) actInfoArr_->addObject(ActivityInfoMode::withRow(row));
  // The message goes out after the flag and the list are filled, so the delegate can call the
  // getters from inside its handler.
  auto delegate = this->delegate();
  if (delegate && delegate->respondsToSelector(ActivityManagerDelegate::onSuccessQuestActivityInfo))
    delegate->performSelector(ActivityManagerDelegate::onSuccessQuestActivityInfo, {NSNumber::make(true)});
}

std::shared_ptr<ActivityInfoMode> ActivityManager::getShichankaAct() const {
  std::shared_ptr<ActivityInfoMode> found;
  for (const auto& item : *actInfoArr_) {
    auto act = cast<ActivityInfoMode>(item);
    // There is no break, so a later match replaces an earlier one. An absent type never equals the
    // constant.
    if (act && act->promoteType() == std::optional<std::string>(ActivityInfoMode::kNewYearGiftType)) found = act;
  }
  return found;
}

std::shared_ptr<ActivityInfoMode> ActivityManager::getHighestPriorityAct() const {
  std::shared_ptr<ActivityInfoMode> best;
  for (const auto& item : *actInfoArr_) {
    auto act = cast<ActivityInfoMode>(item);
    // The strict comparison keeps the earlier of two equals: sorts 3, 7, 7 give the second record.
    // Testing for an empty best first lets a negative sort win when nothing larger follows.
    if (act && (!best || act->sort() > best->sort())) best = act;
  }
  return best;
}
