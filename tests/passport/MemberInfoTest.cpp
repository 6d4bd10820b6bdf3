/*
 * Checks what MemberInfo makes of a member record: the kind of membership, the pay source codes,
 * the notification texts, the expiry and the line written to the logs. Each test fills in a
 * MemberTestAccount, passes it to signInForTest and then asks MemberInfo's static functions, which
 * take no record and read the signed-in member's state. A change to the account therefore counts
 * only after another signInForTest. The expiry test also depends on the cached time, and the log
 * test on two log writers that have to be switched on first.
 */
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/MemberTestAccounts.h"
#include "PassportTestSupport.h"
#include "foundation/NSDate+X.h"
#include "passport/JVUserService.h"
#include "passport/MemberInfo.h"
#include "service/log/ZJFileWritter.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

using passporttest::PassportFixture;
using Opt = std::optional<std::string>;

namespace {
// The notification texts with 20 (maximum bandwidth, type 1) and 4 (current, type 2) filled in.
const std::string kTrialStarted = "您正在试用墨桥提速，当前带宽已提升至20M，开通墨桥会员无限制提速吧！";
const std::string kTrialEnded = "墨桥试用结束，您的带宽已回落至4M，开通墨桥会员即可无限提速！";
// For super and product members the opening verb follows the membership's own flag: isVip or
// otherIsVip at 1 gives 使用, and 0 gives 试用. It does not follow isTryUser, since the super
// sub-account counts as a try user and still gets this text.
const std::string kSuperUsing = "您正在使用墨桥提速，当前带宽已提升至20M，超级会员畅享无限制提速！";
const std::string kSuperTrying = "您正在试用墨桥提速，当前带宽已提升至20M，超级会员畅享无限制提速！";
const std::string kSuperEnded = "墨桥提速结束，当前带宽已回落至4M，超级会员继续畅享无限制提速！";
const std::string kProductUsing = "您正在使用墨桥提速，当前带宽已提升至20M，墨桥会员畅享无限制提速！";
const std::string kProductTrying = "您正在试用墨桥提速，当前带宽已提升至20M，墨桥会员畅享无限制提速！";
const std::string kProductEnded = "墨桥提速结束，当前带宽已回落至4M，墨桥会员继续畅享无限制提速！";
// For members with a running membership that is neither super nor product, who are offered the
// upgrade instead of a first purchase.
const std::string kUpgradeStarted = "您正在试用墨桥提速，当前带宽已提升至20M，升级超级会员畅享无限提速！";
const std::string kUpgradeEnded = "墨桥试用结束，您的带宽已回落至4M，升级超级会员畅享无限提速！";

struct Notice {
  // Empty when no notice is given at all, as for the mini member.
  Opt code;
  std::string text;
};

// One member record and everything MemberInfo is expected to say about it. The fields are filled
// by position in the table, so a new one must be added at the same place in every row.
struct Row {
  const char* name;
  // the record
  bool signedIn, sub;
  // The rows use 0 for none or lapsed, 1 for active and 2 for suspended. A suspended member is
  // still expected to count as an upgrade user.
  std::int64_t isVip;
  int vipType;
  std::int64_t otherIsVip;
  // Read as year, month and day without separators. "20261231" alone makes a product member, while
  // "2026-12-31" is no date and makes none.
  std::string otherExpire;
  // the facts
  bool tryUser, super, product, upgrade, renew;
  std::string type;
  // pay0 to pay2 are the codes for the arguments 0 to 2 of memberPayStatistics; the other two come
  // from functions of their own.
  Opt pay0, pay1, pay2, button, renewCode;
  Notice started, ended;
};

Notice notice(const std::shared_ptr<NSDictionary>& d) {
  // A missing dictionary becomes an empty notice, so rows without one are compared in the same way
  // as the others.
  if (!d) return {std::nullopt, ""};
  // The code and the message are the only entries; a further one fails here. The odd spelling of
  // the first key is the one the dictionary really uses.
  EXPECT_EQ(d->count(), 2u);
  return {platform::stringValue(d->objectForKey("notiypaysouce")), platform::stringValue(d->objectForKey("message"))};
}
}  // namespace

// The rows show which membership wins. Type 5 is super even with isVip 0, but a lapsed one gives
// way to a running product membership. A product date counts only while isVip is 0: with isVip 1
// and type 2 the same "20261231" leaves an ordinary 普通会员. A sub-account is named 子账号 and is a try
// user whatever it holds, yet its pay codes are those of the membership behind it.
TEST_F(PassportFixture, MembershipFactsPaySourcesAndNotificationTexts) {
  const Opt none;
  const Row rows[] = {
      {"signed out", false, false, 0, 0, 0, "",
       true, false, false, false, false, "非会员",
       "zbqs_ios_kt_tria_001", "zbqs_ios_kt_tria_002", "zbqs_ios_kt_tria_003", "zbqs_ios_kt_tria_007", none,
       {"zbqs_ios_kt_tria_004", kTrialStarted}, {"zbqs_ios_kt_tria_005", kTrialEnded}},
      // A sign-out empties the record: a super member signed out keeps none of the membership.
      {"signed out after a super member", false, false, 1, 5, 0, "",
       true, false, false, false, false, "非会员",
       "zbqs_ios_kt_tria_001", "zbqs_ios_kt_tria_002", "zbqs_ios_kt_tria_003", "zbqs_ios_kt_tria_007", none,
       {"zbqs_ios_kt_tria_004", kTrialStarted}, {"zbqs_ios_kt_tria_005", kTrialEnded}},
      {"super member", true, false, 1, 5, 0, "",
       false, true, false, false, true, "超级会员",
       "zbqs_ios_xf_zs_001", "zbqs_ios_kt_zs_001", "zbqs_ios_kt_zs_001", "zbqs_ios_xf_super_005",
       "zbqs_ios_xf_super_006",
       {"zbqs_ios_xf_zs_002", kSuperUsing}, {"zebqo_ios_xf_zs_003", kSuperEnded}},
      {"lapsed super member", true, false, 0, 5, 0, "",
       true, true, false, false, true, "超级会员",
       "zbqs_ios_xf_zs_001", "zbqs_ios_xf_zs_005", "zbqs_ios_xf_zs_006", "zbqs_ios_xf_super_005",
       "zbqs_ios_xf_super_006",
       {"zbqs_ios_xf_zs_002", kSuperTrying}, {"zebqo_ios_xf_zs_003", kSuperEnded}},
      {"lapsed super member with the product membership", true, false, 0, 5, 1, "20261231",
       false, false, true, false, true, "墨桥会员",
       "zbqs_ios_xf_jv_001", "zbqs_ios_xf_jv_005", "zbqs_ios_xf_jv_006", "zbqs_ios_xf_jv_005", "zbqs_ios_xf_zs_005",
       {"zbqs_ios_xf_jv_002", kProductUsing}, {"zbqs_ios_xf_jv_003", kProductEnded}},
      {"product member by its expiry date only", true, false, 0, 0, 0, "20261231",
       true, false, true, false, true, "墨桥会员",
       "zbqs_ios_xf_jv_001", "zbqs_ios_xf_jv_005", "zbqs_ios_xf_jv_006", "zbqs_ios_xf_jv_005", "zbqs_ios_xf_zs_005",
       {"zbqs_ios_xf_jv_002", kProductTrying}, {"zbqs_ios_xf_jv_003", kProductEnded}},
      {"product member while isVip 1 (then none)", true, false, 1, 2, 0, "20261231",
       true, false, false, true, false, "普通会员",
       "zbqs_ios_sj_nor_001", "zbqs_ios_sj_nor_002", "zbqs_ios_sj_nor_003", "zbqs_ios_sj_nor_007",
       "zbqs_ios_sj_nor_008",
       {"zbqs_ios_sj_nor_004", kUpgradeStarted}, {"zbqs_ios_sj_nor_005", kUpgradeEnded}},
      {"an expiry date that is no date", true, false, 0, 0, 0, "2026-12-31",
       true, false, false, false, false, "非会员",
       "zbqs_ios_kt_tria_001", "zbqs_ios_kt_tria_002", "zbqs_ios_kt_tria_003", "zbqs_ios_kt_tria_007", none,
       {"zbqs_ios_kt_tria_004", kTrialStarted}, {"zbqs_ios_kt_tria_005", kTrialEnded}},
      {"platinum member", true, false, 1, 3, 0, "",
       true, false, false, true, false, "白金会员",
       "zbqs_ios_sj_baijin_001", "zbqs_ios_sj_baijin_002", "zbqs_ios_sj_baijin_003", "zbqs_ios_sj_baijin_007",
       "zbqs_ios_sj_baijin_008",
       {"zbqs_ios_sj_baijin_004", kUpgradeStarted}, {"zbqs_ios_sj_baijin_005", kUpgradeEnded}},
      {"diamond member", true, false, 1, 4, 0, "",
       true, false, false, true, false, "钻石会员",
       "zbqs_ios_sj_baijin_001", "zbqs_ios_sj_baijin_002", "zbqs_ios_sj_baijin_003", "zbqs_ios_sj_baijin_007", none,
       {"zbqs_ios_sj_baijin_004", kUpgradeStarted}, {"zbqs_ios_sj_baijin_005", kUpgradeEnded}},
      {"suspended normal member", true, false, 2, 2, 0, "",
       true, false, false, true, false, "普通会员",
       "zbqs_ios_sj_nor_001", "zbqs_ios_sj_nor_002", "zbqs_ios_sj_nor_003", "zbqs_ios_sj_nor_007",
       "zbqs_ios_sj_nor_008",
       {"zbqs_ios_sj_nor_004", kUpgradeStarted}, {"zbqs_ios_sj_nor_005", kUpgradeEnded}},
      {"mini member", true, false, 1, 1, 0, "",
       true, false, false, true, false, "迷你会员",
       none, none, none, none, none, {none, ""}, {none, ""}},
      {"lapsed platinum member", true, false, 0, 3, 0, "",
       true, false, false, false, false, "白金会员",
       "zbqs_ios_kt_tria_001", "zbqs_ios_kt_tria_002", "zbqs_ios_kt_tria_003", "zbqs_ios_kt_tria_007",
       "zbqs_iOS_kt_tria_008",
       {"zbqs_ios_kt_tria_004", kTrialStarted}, {"zbqs_ios_kt_tria_005", kTrialEnded}},
      {"lapsed normal member", true, false, 0, 2, 0, "",
       true, false, false, false, false, "普通会员",
       "zbqs_ios_kt_tria_001", "zbqs_ios_kt_tria_002", "zbqs_ios_kt_tria_003", "zbqs_ios_kt_tria_007",
       "zbqs_iOS_kt_tria_008",
       {"zbqs_ios_kt_tria_004", kTrialStarted}, {"zbqs_ios_kt_tria_005", kTrialEnded}},
      {"super sub-account", true, true, 1, 5, 0, "",
       true, true, false, false, true, "子账号",
       "zbqs_ios_xf_zs_001", "zbqs_ios_kt_zs_001", "zbqs_ios_kt_zs_001", "zbqs_ios_xf_super_005",
       "zbqs_ios_xf_super_006",
       {"zbqs_ios_xf_zs_002", kSuperUsing}, {"zebqo_ios_xf_zs_003", kSuperEnded}},
      {"product sub-account", true, true, 0, 0, 1, "",
       true, false, true, false, true, "子账号",
       "zbqs_ios_xf_jv_001", "zbqs_ios_xf_jv_005", "zbqs_ios_xf_jv_006", "zbqs_ios_xf_jv_005", "zbqs_ios_xf_zs_005",
       {"zbqs_ios_xf_jv_002", kProductUsing}, {"zbqs_ios_xf_jv_003", kProductEnded}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MemberTestAccount r;
    r.signedIn = row.signedIn;
    r.userId = 12;
    r.isSubAccount = row.sub;
    r.isVip = row.isVip;
    r.vipType = row.vipType;
    r.otherIsVip = row.otherIsVip;
    r.otherExpireDate = row.otherExpire;
    // The same on every row, so differences between the rows cannot come from the member's own
    // date.
    r.expireDate = "20261231";
    signInForTest(r);

    EXPECT_EQ(MemberInfo::isTryUser(), row.tryUser);
    // The two functions are opposites, so one must be true exactly when the other is false.
    EXPECT_NE(JVUserService::isJVVip(), MemberInfo::isTryUser()) << "never agree";
    EXPECT_EQ(JVUserService::isLogin(), row.signedIn);
    EXPECT_EQ(MemberInfo::isSuperMember(), row.super);
    EXPECT_EQ(MemberInfo::isVelNoriaMember(), row.product);
    EXPECT_EQ(MemberInfo::isUpgradeUser(), row.upgrade);
    EXPECT_EQ(MemberInfo::isRenewUser(), row.renew);
    EXPECT_EQ(MemberInfo::memberType(), row.type);
    EXPECT_EQ(MemberInfo::memberPayStatistics(0), row.pay0);
    EXPECT_EQ(MemberInfo::memberPayStatistics(1), row.pay1);
    EXPECT_EQ(MemberInfo::memberPayStatistics(2), row.pay2);
    // Only 0, 1 and 2 have codes; the values just outside either end give none.
    EXPECT_EQ(MemberInfo::memberPayStatistics(3), none);
    EXPECT_EQ(MemberInfo::memberPayStatistics(-1), none);
    EXPECT_EQ(MemberInfo::buttonMemberPayStatistics(), row.button);
    EXPECT_EQ(MemberInfo::renewExpireMemberPayStatistics(), row.renewCode);
    // The arguments are the type, the current bandwidth and the maximum. Type 1 puts the maximum
    // into the text (20M), type 2 the current one (4M).
    auto started = notice(MemberInfo::NotiyPayStatisticsCurrentBWMaxBW(1, 4, 20));
    EXPECT_EQ(started.code, row.started.code);
    EXPECT_EQ(started.text, row.started.text);
    auto ended = notice(MemberInfo::NotiyPayStatisticsCurrentBWMaxBW(2, 4, 20));
    EXPECT_EQ(ended.code, row.ended.code);
    EXPECT_EQ(ended.text, row.ended.text);
    // Types other than 1 and 2 give no dictionary at all, rather than one without a message.
    EXPECT_EQ(MemberInfo::NotiyPayStatisticsCurrentBWMaxBW(0, 4, 20), nullptr);
    EXPECT_EQ(MemberInfo::NotiyPayStatisticsCurrentBWMaxBW(3, 4, 20), nullptr);
  }
}

// Walks one account through several states. Fields not set again keep their earlier values, so the
// order of the steps matters.
TEST_F(PassportFixture, MembershipTextsDatesAndTheUncalledNoticeCodes) {
  MemberTestAccount r;
  r.signedIn = true;
  r.isVip = MemberVipStatuses::active;
  r.vipType = 4;
  r.vipLevel = 5;
  r.expireDate = "20260131";
  signInForTest(r);
  EXPECT_EQ(MemberInfo::memberType(), "钻石会员");
  EXPECT_EQ(MemberInfo::membeRexpireDate(), "2026年01月31日");
  EXPECT_EQ(MemberInfo::NotiyPayStatistics(0), "zbqs_ios_sj_baijin_001");
  // 0 gives the code memberPayStatistics(0) has for this kind of member, and 1 the code of the
  // notice for the end of the speed-up.
  EXPECT_EQ(MemberInfo::NotiyPayStatistics(1), "zbqs_ios_sj_baijin_005");
  EXPECT_EQ(MemberInfo::NotiyPayStatistics(2), std::nullopt);
  // Level 6 and the unknown type are set together: type 7 gives 未知 whatever the level. With type 4
  // back and the level still 6, the name becomes 白金钻石会员, where level 5 gave 钻石会员.
  r.vipLevel = 6;
  r.vipType = 7;
  signInForTest(r);
  EXPECT_EQ(MemberInfo::memberType(), "未知");
  EXPECT_EQ(MemberInfo::NotiyPayStatistics(0), std::nullopt);
  r.vipType = 4;
  signInForTest(r);
  EXPECT_EQ(MemberInfo::memberType(), "白金钻石会员");

  // A product member who is no super member shows the product membership's date.
  r.isVip = MemberVipStatuses::notMember;
  // The member's own date is still 20260131, so the July date below can only come from the product
  // membership.
  r.otherIsVip = 1;
  r.otherExpireDate = "20260704";
  signInForTest(r);
  EXPECT_EQ(MemberInfo::membeRexpireDate(), "2026年07月04日");
  EXPECT_EQ(MemberInfo::NotiyPayStatistics(0), "zbqs_ios_xf_jv_001");
  // With the flag and the date both gone the product membership ends, and the empty date of the
  // member's own gives no text rather than a malformed one.
  r.otherIsVip = 0;
  r.otherExpireDate = "";
  r.expireDate = "";
  signInForTest(r);
  EXPECT_EQ(MemberInfo::membeRexpireDate(), std::nullopt);
  signOutForTest();
  EXPECT_EQ(MemberInfo::membeRexpireDate(), std::nullopt) << "no record, no date";
  EXPECT_EQ(MemberInfo::NotiyPayStatistics(1), "zbqs_ios_kt_tria_005");
}

TEST_F(PassportFixture, ExpiryComparesWithTheCachedNow) {
  NSDateX::sync();  // now: 2026-01-15 08:00 UTC
  // Moves the clock to 18 January while the cached time stays at the 15th. By the clock "20260116"
  // would be over; by the cached time it is not.
  env.fastForwardBy(3 * 86400);
  MemberTestAccount r;
  r.signedIn = true;
  r.isVip = MemberVipStatuses::active;
  r.vipType = 2;
  // The day itself already counts as expired, and so does a date that is empty or cannot be read.
  const std::pair<std::string, bool> cases[] = {
      {"20260114", true}, {"20260115", true}, {"20260116", false}, {"", true}, {"soon", true}};
  for (const auto& [date, expired] : cases) {
    SCOPED_TRACE(date);
    r.expireDate = date;
    signInForTest(r);
    EXPECT_EQ(MemberInfo::isExpireDate(), expired) << "the cached date, not the clock three days on";
  }
  // A product member (vipType not 5) is judged by the product membership's date.
  r.isVip = MemberVipStatuses::notMember;
  // The member's own date is long past and the product date lies ahead, so the answer shows which
  // of the two was used. otherIsVip is left unset: the date alone makes the product membership.
  r.expireDate = "20200101";
  r.otherExpireDate = "20270101";
  signInForTest(r);
  EXPECT_FALSE(MemberInfo::isExpireDate());
}

TEST_F(PassportFixture, TheMembershipLineGoesToBothLogs) {
  // Both writers are set up before the first line is written. The system logger is switched off
  // again once the files are read, so it does not stay on for later tests.
  ZJSystemLogger::setEnable(true);
  ZJLogWriteToServer::instance()->setLevel(1);
  ZJLogWriteToServer::instance()->setIsNeedPost(true);
  MemberTestAccount r;
  r.signedIn = true;
  r.isVip = MemberVipStatuses::active;
  r.vipType = 5;
  r.vipLevel = 3;
  r.isYear = 1;
  r.expireDate = "20261231";
  // The product values differ from the member's own (level 2 against 3, 2027 against 2026), so
  // each line shows which membership it was built from.
  r.otherVipLevel = 2;
  r.otherIsYear = 1;
  r.otherExpireDate = "20270101";
  signInForTest(r);
  MemberInfo::writeMemberInfo();
  // Type 5 stays, but with isVip gone and otherIsVip set the product membership wins. Its line has
  // the fixed vastype 204 and no issub field.
  r.isVip = MemberVipStatuses::notMember;
  r.otherIsVip = 1;  // now a product member
  signInForTest(r);
  MemberInfo::writeMemberInfo();
  // Type 2 without the product membership goes back to the member's own values, now with issub=1
  // and isvip=0.
  r.vipType = 2;
  r.otherIsVip = 0;
  r.otherExpireDate = "";
  r.isSubAccount = true;
  signInForTest(r);
  MemberInfo::writeMemberInfo();
  signOutForTest();
  MemberInfo::writeMemberInfo();
  // Signed out, the record exists but is empty, so its date is written as nothing. Without a core
  // there is no record, and the date is written as "(null)".
  member->uninitZjMember();  // no core: no record at all
  MemberInfo::writeMemberInfo();
  // Lets the queued writing finish before the files are read.
  env.runUntilIdle();
  // A file that does not exist reads as empty text, so the searches below fail and print the line
  // they missed.
  std::string log = ZJFileWritter::contentOfFile(ZJFileWritter::instance()->fileName()).value_or("");
  // The signed-in user's lines go to that user's file (user 42), the others to user 0's.
  std::string serverLog = ZJFileWritter::contentOfFile("serverLog_42_20260115").value_or("") +
                          ZJFileWritter::contentOfFile("serverLog_0_20260115").value_or("");
  ZJSystemLogger::setEnable(false);
  // One line for each of the five writeMemberInfo calls, in the same order.
  for (const char* line : {"过期时间＝ 20261231 vastype=5 viplevel=3 issub=0 isvip=1 isyear=1",
                           "过期时间＝ 20270101 vastype=204 viplevel=2  isvip=1 isyear=1",
                           "过期时间＝ 20261231 vastype=2 viplevel=3 issub=1 isvip=0 isyear=1",
                           "过期时间＝  vastype=0 viplevel=0 issub=0 isvip=0 isyear=0",
                           "过期时间＝ (null) vastype=0 viplevel=0 issub=0 isvip=0 isyear=0"}) {
    // The dashes on both sides make the search match a whole entry: a further field at the end of
    // the line would break it. The order of the entries is not checked.
    EXPECT_NE(log.find(std::string("\n--------------\n") + line + "\n--------------\n"), std::string::npos)
        << line << "\nin:\n" << log;
    EXPECT_NE(serverLog.find(std::string("\n--------------\n") + line + "\n--------------\n"), std::string::npos)
        << line << "\nin:\n" << serverLog;
  }
}
