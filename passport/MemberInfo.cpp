/*
 * Answers membership questions from the facade's values at the time of each call and keeps nothing
 * itself, so an answer can change with the next user information. Two memberships are weighed: the
 * main one (isVip, vipType, expireDate) and the other one (otherIsVip, otherExpireDate).
 * isSuperMember and isVelNoriaMember reduce them to two classes, which the membership text, the
 * log line and the statistics codes test in that order before falling back on vipType. Changing
 * either predicate therefore moves users between texts and statistics codes at once.
 */
#include "passport/MemberInfo.h"

#include <cstdio>

#include "foundation/NSDate+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/core/NSDateFormatter.h"
#include "service/NSString+Categories.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

namespace {
std::shared_ptr<ZjMemberIosAdapter> member() { return ZjMemberIosAdapter::instance(); }

// Either sign is enough: the state notMember or type 0. The other membership is not looked at, so
// callers test isVelNoriaMember first.
bool noMembership() {
  auto m = member();
  return m->isVip() == MemberVipStatuses::notMember || m->vipType() == 0;
}

// A date formatter of its own for each call, the device's default locale and time zone.
std::shared_ptr<NSDate> dayFromText(const std::optional<std::string>& text) {
  // Null stands for a missing text as well as for one that does not fit the format; callers treat
  // both as having no date.
  if (!text) return nullptr;
  NSDateFormatter formatter;
  formatter.setDateFormat("yyyyMMdd");
  return formatter.dateFromString(*text);
}

// The format must hold exactly one %d. The result is cut at 255 bytes; a Chinese character takes
// three in UTF-8, so 40 of them use 120.
std::string withNumber(const char* format, std::int32_t value) {
  char out[256];
  std::snprintf(out, sizeof out, format, static_cast<int>(value));
  return out;
}

std::shared_ptr<NSDictionary> payNotice(const char* code, const char* format, std::int32_t bandwidth) {
  return NSDictionary::make(
      {{"notiypaysouce", NSString::make(code)}, {"message", NSString::make(withNumber(format, bandwidth))}});
}

// The texts of the local notifications: "started" (type 1) and "ended" (type 2).
constexpr const char* kTrialStarted = "您正在试用墨桥提速，当前带宽已提升至%dM，开通墨桥会员无限制提速吧！";
// Started texts are filled with the maximum bandwidth and ended texts with the current one, so a
// new text needs its single %d in the matching sense.
constexpr const char* kTrialEnded = "墨桥试用结束，您的带宽已回落至%dM，开通墨桥会员即可无限提速！";
constexpr const char* kSuperUsing = "您正在使用墨桥提速，当前带宽已提升至%dM，超级会员畅享无限制提速！";
constexpr const char* kSuperTrying = "您正在试用墨桥提速，当前带宽已提升至%dM，超级会员畅享无限制提速！";
constexpr const char* kSuperEnded = "墨桥提速结束，当前带宽已回落至%dM，超级会员继续畅享无限制提速！";
constexpr const char* kProductUsing = "您正在使用墨桥提速，当前带宽已提升至%dM，墨桥会员畅享无限制提速！";
constexpr const char* kProductTrying = "您正在试用墨桥提速，当前带宽已提升至%dM，墨桥会员畅享无限制提速！";
constexpr const char* kProductEnded = "墨桥提速结束，当前带宽已回落至%dM，墨桥会员继续畅享无限制提速！";
constexpr const char* kUpgradeStarted = "您正在试用墨桥提速，当前带宽已提升至%dM，升级超级会员畅享无限提速！";
constexpr const char* kUpgradeEnded = "墨桥试用结束，您的带宽已回落至%dM，升级超级会员畅享无限提速！";
}  // namespace

// Type 5 counts unless the main membership is inactive while the other one is active. A type 5
// that is no longer active thus stays in this class until the other membership is active, and then
// falls to isVelNoriaMember.
bool MemberInfo::isSuperMember() {
  auto m = member();
  return m->vipType() == 5 && (m->isVip() == MemberVipStatuses::active || m->otherIsVip() != MemberVipStatuses::active);
}

// An active other membership is enough. Without one, a readable other expiry date also counts,
// whether past or still to come, as long as the main membership is not active; a lapsed member
// thus keeps this class.
bool MemberInfo::isVelNoriaMember() {
  auto m = member();
  if (m->otherIsVip() == MemberVipStatuses::active) return true;
  auto other = m->otherExpireDate();
  return NSStringCategories::notEmpty(other) && dayFromText(other) && m->isVip() != MemberVipStatuses::active;
}

bool MemberInfo::isTryUser() {
  auto m = member();
  // Stricter than isSuperMember: type 5 must be active here, so an inactive type 5 without an
  // active other membership is a super member there but a try user here.
  const bool fullMember = (m->isVip() == MemberVipStatuses::active && m->vipType() == 5) ||
                          m->otherIsVip() == MemberVipStatuses::active;
  return !(m->isLogined() && !m->isSubAccount() && fullMember);
}

// Holds for main types other than 0 and 5 in any state but notMember, so the membership need not
// be active.
bool MemberInfo::isUpgradeUser() {
  auto m = member();
  const auto type = m->vipType();
  if (type == 5 || type == 0 || isVelNoriaMember()) return false;
  return m->isVip() != MemberVipStatuses::notMember;
}

// Type 5 counts whatever its state, since a lapsed membership can be renewed too.
bool MemberInfo::isRenewUser() { return member()->vipType() == 5 || isVelNoriaMember(); }

bool MemberInfo::isExpireDate() {
  auto m = member();
  auto text = (m->vipType() != 5 && isVelNoriaMember()) ? m->otherExpireDate() : m->expireDate();
  auto day = dayFromText(text);
  // The text names only a day and is read as local midnight at its start, so a membership dated
  // the 15th counts as expired from the first moment of the 15th. A missing or unreadable date
  // counts as expired.
  return !day || day->compare(*NSDateX::now()) <= 0;
}

std::string MemberInfo::memberType() {
  auto m = member();
  if (m->isSubAccount()) return "子账号";
  if (isSuperMember()) return "超级会员";
  if (isVelNoriaMember()) return "墨桥会员";
  // Type 5 does not get this far: when isSuperMember rejects it, the other membership is active
  // and isVelNoriaMember accepts it. Within type 4, level 5 is still "钻石会员" and level 6 becomes
  // "白金钻石会员".
  switch (m->vipType()) {
    case 0: return "非会员";
    case 1: return "迷你会员";
    case 2: return "普通会员";
    case 3: return "白金会员";
    case 4: return m->vipLevel() >= 6 ? "白金钻石会员" : "钻石会员";
    default: return "未知";
  }
}

std::optional<std::string> MemberInfo::membeRexpireDate() {
  auto m = member();
  // Uses the same order of classes as memberType, so the date belongs to the membership that text
  // names.
  auto text = (!isSuperMember() && isVelNoriaMember()) ? m->otherExpireDate() : m->expireDate();
  auto day = dayFromText(text);
  if (!day) return std::nullopt;
  NSDateFormatter formatter;
  formatter.setDateFormat("yyyy年MM月dd日");
  return formatter.stringFromDate(day);
}

void MemberInfo::writeMemberInfo() {
  auto m = member();
  char line[512];
  if (isSuperMember()) {
    // The casts must match the format's %d and %lld, as snprintf cannot convert its arguments. The
    // temporary strings behind c_str() live until the call ends, and a line beyond 511 bytes is
    // cut.
    std::snprintf(line, sizeof line, "过期时间＝ %s vastype=%d viplevel=%lld issub=%d isvip=%lld isyear=%lld",
                  m->expireDate().value_or("(null)").c_str(), static_cast<int>(m->vipType()),
                  static_cast<long long>(m->vipLevel()), m->isSubAccount() ? 1 : 0, static_cast<long long>(m->isVip()),
                  static_cast<long long>(m->isYear()));
  } else if (isVelNoriaMember()) {
    // Here vastype is a fixed 204 instead of a value from the facade, and issub is left out, so a
    // reader of the log cannot count on the same fields in each line.
    std::snprintf(line, sizeof line, "过期时间＝ %s vastype=204 viplevel=%lld  isvip=%lld isyear=%lld",
                  m->otherExpireDate().value_or("(null)").c_str(), static_cast<long long>(m->otherVipLevel()),
                  static_cast<long long>(m->otherIsVip()), static_cast<long long>(m->otherIsYear()));
  } else {
    std::snprintf(line, sizeof line, "过期时间＝ %s vastype=%u viplevel=%lld issub=%d isvip=%lld isyear=%lld",
                  m->expireDate().value_or("(null)").c_str(), static_cast<unsigned>(m->vipType()),
                  static_cast<long long>(m->vipLevel()), m->isSubAccount() ? 1 : 0, static_cast<long long>(m->isVip()),
                  static_cast<long long>(m->isYear()));
  }
  ZJSystemLogger::write(std::string(line));
  ZJLogWriteToServer::writeLogLevelType(std::string(line), 1);
}

std::optional<std::string> MemberInfo::memberPayStatistics(std::int32_t type) {
  // Rejected first because pick treats any value other than 0 and 1 as 2.
  if (type < 0 || type > 2) return std::nullopt;
  auto pick = [type](const char* t0, const char* t1, const char* t2) -> std::optional<std::string> {
    return type == 0 ? t0 : type == 1 ? t1 : t2;
  };
  auto m = member();
  if (!m->isLogined()) return pick("zbqs_ios_kt_tria_001", "zbqs_ios_kt_tria_002", "zbqs_ios_kt_tria_003");
  // Must come before isVelNoriaMember: an active type 5 with an active other membership satisfies
  // both.
  if (isSuperMember()) {
    // A type 5 in the state notMember can still be in this class; its codes differ only for types
    // 1 and 2.
    if (m->isVip() != MemberVipStatuses::notMember)
      return pick("zbqs_ios_xf_zs_001", "zbqs_ios_kt_zs_001", "zbqs_ios_kt_zs_001");
    return pick("zbqs_ios_xf_zs_001", "zbqs_ios_xf_zs_005", "zbqs_ios_xf_zs_006");
  }
  if (isVelNoriaMember()) {
    if (m->isVip() != MemberVipStatuses::notMember)
      return pick("zbqs_ios_xf_jv_001", "zbqs_ios_kt_jv_001", "zbqs_ios_kt_jv_001");
    return pick("zbqs_ios_xf_jv_001", "zbqs_ios_xf_jv_005", "zbqs_ios_xf_jv_006");
  }
  if (noMembership()) return pick("zbqs_ios_kt_tria_001", "zbqs_ios_kt_tria_002", "zbqs_ios_kt_tria_003");
  const auto vipType = m->vipType();
  if (vipType == 3 || vipType == 4) return pick("zbqs_ios_sj_baijin_001", "zbqs_ios_sj_baijin_002", "zbqs_ios_sj_baijin_003");
  if (vipType == 2) return pick("zbqs_ios_sj_nor_001", "zbqs_ios_sj_nor_002", "zbqs_ios_sj_nor_003");
  // Main type 1 ends here, having no codes of its own.
  return std::nullopt;
}

// Follows the order of checks in memberPayStatistics, with one code for each class.
std::optional<std::string> MemberInfo::buttonMemberPayStatistics() {
  auto m = member();
  if (!m->isLogined()) return "zbqs_ios_kt_tria_007";
  if (isSuperMember()) return "zbqs_ios_xf_super_005";
  if (isVelNoriaMember()) return "zbqs_ios_xf_jv_005";
  if (noMembership()) return "zbqs_ios_kt_tria_007";
  const auto vipType = m->vipType();
  if (vipType == 3 || vipType == 4) return "zbqs_ios_sj_baijin_007";
  if (vipType == 2) return "zbqs_ios_sj_nor_007";
  return std::nullopt;
}

std::optional<std::string> MemberInfo::renewExpireMemberPayStatistics() {
  auto m = member();
  if (isSuperMember()) return "zbqs_ios_xf_super_006";
  if (isVelNoriaMember()) return "zbqs_ios_xf_zs_005";
  const auto vipType = m->vipType();
  // Tested before the type alone, or types 2 and 3 in the state notMember would get the codes
  // below.
  if (m->isVip() == MemberVipStatuses::notMember && (vipType == 3 || vipType == 2)) return "zbqs_iOS_kt_tria_008";
  if (vipType == 3) return "zbqs_ios_sj_baijin_008";
  if (vipType == 2) return "zbqs_ios_sj_nor_008";
  return std::nullopt;
}

std::shared_ptr<NSDictionary> MemberInfo::NotiyPayStatisticsCurrentBWMaxBW(std::int32_t type, std::int32_t currentBW,
                                                                           std::int32_t maxBW) {
  if (type != 1 && type != 2) return nullptr;
  const bool started = type == 1;
  // With currentBW 20 and maxBW 100, the started notice says 100M and the ended notice 20M.
  const std::int32_t bandwidth = started ? maxBW : currentBW;
  auto notice = [&](const char* startCode, const char* startText, const char* endCode, const char* endText) {
    return started ? payNotice(startCode, startText, bandwidth) : payNotice(endCode, endText, bandwidth);
  };
  auto m = member();
  if (!m->isLogined()) return notice("zbqs_ios_kt_tria_004", kTrialStarted, "zbqs_ios_kt_tria_005", kTrialEnded);
  if (isSuperMember()) {
    // Only the started text depends on this; the ended text and both codes stay the same.
    const bool inUse = m->isVip() != MemberVipStatuses::notMember;
    return notice("zbqs_ios_xf_zs_002", inUse ? kSuperUsing : kSuperTrying, "zebqo_ios_xf_zs_003", kSuperEnded);
  }
  if (isVelNoriaMember()) {
    const bool inUse = m->otherIsVip() != MemberVipStatuses::notMember;
    return notice("zbqs_ios_xf_jv_002", inUse ? kProductUsing : kProductTrying, "zbqs_ios_xf_jv_003", kProductEnded);
  }
  if (noMembership()) return notice("zbqs_ios_kt_tria_004", kTrialStarted, "zbqs_ios_kt_tria_005", kTrialEnded);
  const auto vipType = m->vipType();
  if (vipType == 3 || vipType == 4)
    return notice("zbqs_ios_sj_baijin_004", kUpgradeStarted, "zbqs_ios_sj_baijin_005", kUpgradeEnded);
  if (vipType == 2) return notice("zbqs_ios_sj_nor_004", kUpgradeStarted, "zbqs_ios_sj_nor_005", kUpgradeEnded);
  // A signed-in member of main type 1 gets no notice, so callers must expect null for a valid type
  // too.
  return nullptr;
}

std::optional<std::string> MemberInfo::NotiyPayStatistics(std::int32_t type) {
  auto m = member();
  const auto vipType = m->vipType();
  const bool trial = !m->isLogined() || vipType == 0;
  if (type == 0) {
    if (isSuperMember()) return "zbqs_ios_xf_zs_001";
    if (isVelNoriaMember()) return "zbqs_ios_xf_jv_001";
    if (trial) return "zbqs_ios_kt_tria_001";
    if (vipType == 3 || vipType == 4) return "zbqs_ios_sj_baijin_001";
    if (vipType == 2) return "zbqs_ios_sj_nor_001";
    return std::nullopt;
  }
  // Only trial users and main types 2, 3 and 4 have codes here; a signed-in type 5 falls through
  // to nullopt.
  if (type == 1) {
    if (trial) return "zbqs_ios_kt_tria_005";
    if (vipType == 3 || vipType == 4) return "zbqs_ios_sj_baijin_005";
    if (vipType == 2) return "zbqs_ios_sj_nor_005";
  }
  return std::nullopt;
}
