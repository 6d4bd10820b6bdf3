/*
 * Merges a service answer into the user record under two policies. Fields read through keepOrTake
 * hold their old value when the answer lacks them, so a partial answer does not wipe the profile.
 * Fields read through take, takeInt and takeBool are overwritten even then, so nothing stale
 * survives in them. The second membership is replaced or cleared as a whole, depending on
 * innerErrDes.
 */
#include "member/core/ZjUserInfo.h"

#include "member/core/ZjJsonMembers.h"
#include "zjexternal/src/ZjJsonValue.h"

namespace zjmember {
namespace {

// Replaces the field when the member is there with its type; keeps it otherwise.
void keepOrTake(const ZjJsonValue& a, const char* name, std::string& field) {
  // The type of the field selects the overload and with it the JSON type accepted, so changing a
  // field's type in the class also changes which answers can fill it.
  if (auto v = stringMember(a, name)) field = *v;
}
void keepOrTake(const ZjJsonValue& a, const char* name, int32_t& field) {
  if (auto v = int32Member(a, name)) field = *v;
}
void keepOrTake(const ZjJsonValue& a, const char* name, int64_t& field) {
  if (auto v = int64Member(a, name)) field = *v;
}
void keepOrTake(const ZjJsonValue& a, const char* name, bool& field) {
  if (auto v = boolMember(a, name)) field = *v;
}
// A 64-bit field that the service fills with a 32-bit number.
void keepOrTakeWidened(const ZjJsonValue& a, const char* name, int64_t& field) {
  // The value is read as 32 bits and then widened: 3000000000 does not fit, counts as absent and
  // leaves the field unchanged.
  if (auto v = int32Member(a, name)) field = *v;
}

// The member's value, or the empty value when it is absent.
std::string take(const ZjJsonValue& a, const char* name) { return stringMember(a, name).value_or(std::string()); }
int32_t takeInt(const ZjJsonValue& a, const char* name) { return int32Member(a, name).value_or(0); }
bool takeBool(const ZjJsonValue& a, const char* name) { return boolMember(a, name).value_or(false); }

}  // namespace

void ZjUserInfo::readAnswer(const ZjJsonValue& a) {
  if (auto id = uint64Member(a, "userID")) userID_ = *id;
  // An empty name must not erase one set earlier, such as the account name typed for a password
  // sign-in.
  if (auto name = stringMember(a, "userName"); name && !name->empty()) userName_ = *name;
  keepOrTake(a, "nickName", nickName_);
  keepOrTake(a, "userNewNo", userNewNo_);
  keepOrTake(a, "account", account_);
  // Both spellings fill the same field, and the order decides: the later read wins when the answer
  // has both.
  keepOrTake(a, "jumpKey", jumpKey_);
  keepOrTake(a, "jumpkey", jumpKey_);
  keepOrTake(a, "sessionID", sessionID_);
  keepOrTake(a, "imgURL", imgURL_);
  keepOrTake(a, "isSubAccount", isSubAccount_);
  keepOrTake(a, "isRemind", isRemind_);
  keepOrTake(a, "isAutoDeduct", isAutoDeduct_);
  keepOrTake(a, "isSpecialNum", isSpecialNum_);
  keepOrTake(a, "role", role_);
  keepOrTake(a, "rank", rank_);
  keepOrTakeWidened(a, "order", order_);
  keepOrTakeWidened(a, "todayScore", todayScore_);
  keepOrTakeWidened(a, "allowScore", allowScore_);
  keepOrTakeWidened(a, "vipDayGrow", vipDayGrow_);
  keepOrTakeWidened(a, "vipGrow", vipGrow_);
  keepOrTake(a, "country", country_);
  keepOrTake(a, "province", province_);
  keepOrTake(a, "city", city_);
  keepOrTake(a, "personalSign", personalSign_);
  keepOrTake(a, "birthday", birthday_);
  keepOrTake(a, "sex", sex_);
  keepOrTake(a, "expireDate", expireDate_);
  keepOrTake(a, "vasType", vasType_);
  keepOrTake(a, "isVip", isVip_);
  keepOrTake(a, "vipLevel", vipLevel_);
  keepOrTake(a, "payName", payName_);
  keepOrTake(a, "payId", payId_);

  // No old value is kept from here on. If an answer lacks both vipLevel and isYear, a record with
  // level 3 and isYear 1 ends with level 3 and isYear 0.
  isYear_ = takeInt(a, "isYear");
  register_ = take(a, "register");

  // Presence decides, not content: even an empty innerErrDes text clears the second membership and
  // skips its members.
  if (auto inner = stringMember(a, "innerErrDes")) {
    innerErrDes_ = *inner;
    clearOtherMembership();
    return;
  }
  innerErrDes_.clear();
  other_isVip_ = takeInt(a, "other_isVip");
  other_vipLevel_ = takeInt(a, "other_vipLevel");
  other_expireDate_ = take(a, "other_expireDate");
  other_vasType_ = takeInt(a, "other_vasType");
  other_payId_ = takeInt(a, "other_payId");
  other_payName_ = take(a, "other_payName");
  // Unlike vipGrow_, which keeps its old value, this becomes 0 when the number is absent or
  // exceeds 32 bits.
  other_vipGrow_ = takeInt(a, "other_vipGrow");
  other_vipDayGrow_ = takeInt(a, "other_vipDayGrow");
  other_isAutoDeduct_ = takeBool(a, "other_isAutoDeduct");
  other_isRemind_ = takeBool(a, "other_isRemind");
  other_isYear_ = takeInt(a, "other_isYear");
  other_register_ = take(a, "other_register");
}

// Must reset the same fields that readAnswer fills after its early return; a field added there and
// not here would keep a former membership's value.
void ZjUserInfo::clearOtherMembership() {
  other_isVip_ = 0;
  other_vipLevel_ = 0;
  other_expireDate_.clear();
  other_vasType_ = 0;
  other_payId_ = 0;
  other_payName_.clear();
  other_vipGrow_ = 0;
  other_vipDayGrow_ = 0;
  other_isAutoDeduct_ = false;
  other_isRemind_ = false;
  other_isYear_ = 0;
  other_register_.clear();
}

}  // namespace zjmember
