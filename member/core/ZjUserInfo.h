#pragma once
// The signed-in user as the member core knows it: identity, session, profile, the main
// membership and a second value-added membership (the "other_" fields). Filled from the member
// service's sign-in and user-information answers; a plain value, copied member by member. Texts
// are byte strings as the service sent them (GB 18030 but for the session id, the jump key and
// the personal signature, which are UTF-8).
//
//   zjmember::ZjUserInfo user;
//   user.readAnswer(answer);          // only for an answer with "errorCode" 0
//   uint64_t id = user.getUserID();
//
// The record holds no lock: its owner guards it.
#include <cstdint>
#include <string>

class ZjJsonValue;

namespace zjmember {

class ZjUserInfo {
 public:
  // Every number 0, every flag false, every text empty.
  ZjUserInfo() = default;

  // Updates the record from an answer object. Members read with their JSON type only: one that
  // is absent, of another type or out of range counts as absent. Then:
  //  - the identity, profile and main-membership members replace their fields when present, and
  //    leave them as they were when absent ("userName" only with a non-empty text; "jumpkey"
  //    wins over "jumpKey");
  //  - "isYear" and "register" always take the answer's value, 0 or empty when absent;
  //  - with "innerErrDes" (the service has no report of the second membership) that text is
  //    kept and every "other_" field is cleared; else "innerErrDes" is emptied and every
  //    "other_" field takes the answer's value, 0, false or empty when absent.
  void readAnswer(const ZjJsonValue& answer);

  // User ids are unsigned (the service's ids may pass 2^63).
  uint64_t getUserID() const { return userID_; }
  std::string getUserName() const { return userName_; }
  std::string getNickName() const { return nickName_; }
  int64_t getUserNewNo() const { return userNewNo_; }
  int64_t getAccount() const { return account_; }
  std::string getSessionID() const { return sessionID_; }
  std::string getJumpKey() const { return jumpKey_; }
  std::string getImgURL() const { return imgURL_; }
  bool getIsSubAccount() const { return isSubAccount_; }
  bool getIsRemind() const { return isRemind_; }
  bool getIsAutoDeduct() const { return isAutoDeduct_; }
  bool getIsSpecialNum() const { return isSpecialNum_; }
  int32_t getRole() const { return role_; }
  int32_t getRank() const { return rank_; }
  int64_t getOrder() const { return order_; }
  int64_t getTodayScore() const { return todayScore_; }
  int64_t getVipDayGrow() const { return vipDayGrow_; }
  int64_t getVipGrow() const { return vipGrow_; }
  std::string getCountry() const { return country_; }
  std::string getProvince() const { return province_; }
  std::string getCity() const { return city_; }
  std::string getPersonalSign() const { return personalSign_; }
  std::string getSex() const { return sex_; }
  std::string getBirthday() const { return birthday_; }
  int32_t getIsVip() const { return isVip_; }
  std::string getExpireDate() const { return expireDate_; }
  int32_t getVasType() const { return vasType_; }
  int32_t getVipLevel() const { return vipLevel_; }
  int32_t getPayId() const { return payId_; }
  int32_t getIsYear() const { return isYear_; }
  std::string getRegister() const { return register_; }
  std::string getPayName() const { return payName_; }
  std::string getInnerErrDes() const { return innerErrDes_; }
  int32_t getOtherIsVip() const { return other_isVip_; }
  int32_t getOtherVipLevel() const { return other_vipLevel_; }
  std::string getOtherExpireDate() const { return other_expireDate_; }
  int32_t getOtherVasType() const { return other_vasType_; }
  int32_t getOtherPayId() const { return other_payId_; }
  std::string getOtherPayName() const { return other_payName_; }
  int64_t getOtherVipGrow() const { return other_vipGrow_; }
  int64_t getOtherVipDayGrow() const { return other_vipDayGrow_; }
  bool getOtherIsAutoDeduct() const { return other_isAutoDeduct_; }
  bool getOtherIsRemind() const { return other_isRemind_; }
  int32_t getOtherIsYear() const { return other_isYear_; }
  std::string getOtherRegister() const { return other_register_; }

  // The password sign-in sets the typed account name before it sends; the sign-ins through
  // other account services set the id and session their gateway handed out.
  void setUserID(uint64_t userID) { userID_ = userID; }
  void setUserName(const std::string& userName) { userName_ = userName; }
  void setSessionID(const std::string& sessionID) { sessionID_ = sessionID; }

 private:
  void clearOtherMembership();

  uint64_t userID_ = 0;
  std::string userName_;
  std::string nickName_;
  int64_t userNewNo_ = 0;
  int64_t account_ = 0;
  std::string sessionID_;
  std::string jumpKey_;
  std::string imgURL_;
  bool isSubAccount_ = false;
  bool isRemind_ = false;
  bool isAutoDeduct_ = false;
  bool isSpecialNum_ = false;
  int32_t role_ = 0;
  int32_t rank_ = 0;
  int64_t order_ = 0;
  int64_t todayScore_ = 0;
  int64_t allowScore_ = 0;  // read, never handed out
  int64_t vipDayGrow_ = 0;
  int64_t vipGrow_ = 0;
  std::string country_;
  std::string province_;
  std::string city_;
  std::string personalSign_;
  std::string sex_;
  std::string birthday_;
  int32_t isVip_ = 0;
  std::string expireDate_;
  int32_t vasType_ = 0;
  int32_t vipLevel_ = 0;
  int32_t payId_ = 0;
  int32_t isYear_ = 0;
  std::string register_;
  std::string payName_;
  std::string innerErrDes_;
  int32_t other_isVip_ = 0;
  int32_t other_vipLevel_ = 0;
  std::string other_expireDate_;
  int32_t other_vasType_ = 0;
  int32_t other_payId_ = 0;
  std::string other_payName_;
  int64_t other_vipGrow_ = 0;
  int64_t other_vipDayGrow_ = 0;
  bool other_isAutoDeduct_ = false;
  bool other_isRemind_ = false;
  int32_t other_isYear_ = 0;
  std::string other_register_;
};

}  // namespace zjmember
