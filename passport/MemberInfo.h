#pragma once
// The membership facts: every membership question the screens ask, answered from the member
// facade's user record at the moment of asking (nothing is kept): the kind of member, the text
// and date shown for the membership, whether the user may upgrade or renew, and the pay-source
// code (the "referfrom" of a purchase and its statistics) of each pay entry point.
//
// Terms of the tables: "super" is isSuperMember, "product member" isVelNoriaMember, and "no
// membership" means isVip 0 or vipType 0.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"

class MemberInfo : public NSObject {
  VELNORIA_OBJECT(MemberInfo, NSObject)
 public:
  // ---- flags
  // vipType 5 and (isVip 1 or otherIsVip not 1).
  static bool isSuperMember();
  // otherIsVip 1; or otherExpireDate a non-empty "yyyyMMdd" date while isVip is not 1.
  static bool isVelNoriaMember();
  // Not (signed in, no sub-account, and (isVip 1 with vipType 5, or otherIsVip 1)).
  static bool isTryUser();
  // vipType neither 0 nor 5, no product member, and isVip not 0.
  static bool isUpgradeUser();
  // vipType 5 or a product member.
  static bool isRenewUser();
  // The relevant expiry date (otherExpireDate for a product member whose vipType is not 5, else
  // expireDate) is not later than NSDateX::now, or does not parse.
  static bool isExpireDate();

  // ---- texts
  // "子账号", "超级会员", "墨桥会员", or by vipType: "非会员", "迷你会员", "普通会员", "白金会员",
  // "钻石会员" ("白金钻石会员" from vipLevel 6), anything else "未知".
  static std::string memberType();
  // The expiry date shown ("yyyy年MM月dd日"): otherExpireDate for a product member who is no
  // super member, else expireDate; nil when it does not parse.
  static std::optional<std::string> membeRexpireDate();
  // One line of the membership fields to the local debug log and, at level 1, to the
  // server-controlled log.
  static void writeMemberInfo();

  // ---- pay-source codes (nil: no code for this membership)
  // Type 0 the main screen's view, 1 (not asked), 2 a trial's end; other types nil.
  static std::optional<std::string> memberPayStatistics(std::int32_t type);
  static std::optional<std::string> buttonMemberPayStatistics();
  static std::optional<std::string> renewExpireMemberPayStatistics();
  // The main screen's local notification: type 1 a speed-up started (the text shows maxBW), type
  // 2 it ended (the text shows currentBW). {"notiypaysouce": code, "message": text}, or nil.
  static std::shared_ptr<NSDictionary> NotiyPayStatisticsCurrentBWMaxBW(std::int32_t type, std::int32_t currentBW,
                                                                        std::int32_t maxBW);
  // Types 0 and 1; nothing calls it.
  static std::optional<std::string> NotiyPayStatistics(std::int32_t type);
};
