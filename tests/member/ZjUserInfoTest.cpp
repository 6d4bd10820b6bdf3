/*
 * Feeds JSON answers to a user record and checks what the record keeps, replaces or clears. The
 * table cases start from one full answer with known values, and readAll applies the next answer to
 * the same record, so each result shows how a second answer acts on fields that are already
 * filled. The rules differ by group: the main fields checked here keep their value when a member
 * is absent or unusable, while isYear, register and the second membership are read afresh from
 * each answer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "member/core/ZjUserInfo.h"
#include "zjexternal/src/ZjJsonValue.h"

using zjmember::ZjUserInfo;

namespace {

// Reads the answers in order into one record.
ZjUserInfo readAll(const std::vector<std::string>& answers) {
  // One record takes all answers in turn, so their order matters. Each text gets a JSON value of
  // its own, so no member of an earlier answer can leak into the next one. A text that does not
  // parse is reported but does not end the loop.
  ZjUserInfo user;
  for (const auto& text : answers) {
    ZjJsonValue answer(0);
    EXPECT_TRUE(answer.parse(text)) << text;
    user.readAnswer(answer);
  }
  return user;
}

// The two memberships carry different values where they can, such as isVip 1 against other_isVip 2
// and payId 12 against 13, so a field filled from the wrong member shows up. The table below
// relies on these values as its starting state.
const std::string kFull = R"({"errorCode":0,"userID":42,"userName":"alice","nickName":"A","userNewNo":7,"account":9,
  "sessionID":"S1","jumpKey":"J1","imgURL":"http://img/a.jpg","isSubAccount":true,"isRemind":false,
  "isAutoDeduct":true,"isSpecialNum":true,"role":3,"rank":4,"order":5,"todayScore":6,"allowScore":8,
  "vipDayGrow":10,"vipGrow":11,"country":"CN","province":"GD","city":"SZ","personalSign":"hi","sex":"f",
  "birthday":"1990-01-02","isVip":1,"expireDate":"20991231","vasType":2,"vipLevel":3,"payId":12,"isYear":1,
  "register":"2015-06-01","payName":"monthly","other_isVip":2,"other_vipLevel":4,"other_expireDate":"20301231",
  "other_vasType":5,"other_payId":13,"other_payName":"super","other_vipGrow":14,"other_vipDayGrow":15,
  "other_isAutoDeduct":true,"other_isRemind":true,"other_isYear":1,"other_register":"2016-01-01"})";

}  // namespace

TEST(ZjUserInfoTest, ANewRecordIsEmptyAndAFullAnswerFillsEveryField) {
  ZjUserInfo empty;
  EXPECT_EQ(empty.getUserID(), 0u);
  EXPECT_EQ(empty.getUserName(), "");
  EXPECT_EQ(empty.getSessionID(), "");
  EXPECT_EQ(empty.getIsVip(), 0);
  EXPECT_FALSE(empty.getIsSubAccount());
  EXPECT_EQ(empty.getOtherRegister(), "");

  ZjUserInfo u = readAll({kFull});
  EXPECT_EQ(u.getUserID(), 42u);
  EXPECT_EQ(u.getUserName(), "alice");
  EXPECT_EQ(u.getNickName(), "A");
  EXPECT_EQ(u.getUserNewNo(), 7);
  EXPECT_EQ(u.getAccount(), 9);
  EXPECT_EQ(u.getSessionID(), "S1");
  EXPECT_EQ(u.getJumpKey(), "J1");
  EXPECT_EQ(u.getImgURL(), "http://img/a.jpg");
  EXPECT_TRUE(u.getIsSubAccount());
  EXPECT_FALSE(u.getIsRemind());
  EXPECT_TRUE(u.getIsAutoDeduct());
  EXPECT_TRUE(u.getIsSpecialNum());
  EXPECT_EQ(u.getRole(), 3);
  EXPECT_EQ(u.getRank(), 4);
  EXPECT_EQ(u.getOrder(), 5);
  EXPECT_EQ(u.getTodayScore(), 6);
  EXPECT_EQ(u.getVipDayGrow(), 10);
  EXPECT_EQ(u.getVipGrow(), 11);
  EXPECT_EQ(u.getCountry() + u.getProvince() + u.getCity(), "CNGDSZ");
  EXPECT_EQ(u.getPersonalSign(), "hi");
  EXPECT_EQ(u.getSex(), "f");
  EXPECT_EQ(u.getBirthday(), "1990-01-02");
  EXPECT_EQ(u.getIsVip(), 1);
  EXPECT_EQ(u.getExpireDate(), "20991231");
  EXPECT_EQ(u.getVasType(), 2);
  EXPECT_EQ(u.getVipLevel(), 3);
  EXPECT_EQ(u.getPayId(), 12);
  EXPECT_EQ(u.getIsYear(), 1);
  EXPECT_EQ(u.getRegister(), "2015-06-01");
  EXPECT_EQ(u.getPayName(), "monthly");
  // The full answer has no innerErrDes, which is why the other_ members checked next are read at
  // all.
  EXPECT_EQ(u.getInnerErrDes(), "");
  EXPECT_EQ(u.getOtherIsVip(), 2);
  EXPECT_EQ(u.getOtherVipLevel(), 4);
  EXPECT_EQ(u.getOtherExpireDate(), "20301231");
  EXPECT_EQ(u.getOtherVasType(), 5);
  EXPECT_EQ(u.getOtherPayId(), 13);
  EXPECT_EQ(u.getOtherPayName(), "super");
  EXPECT_EQ(u.getOtherVipGrow(), 14);
  EXPECT_EQ(u.getOtherVipDayGrow(), 15);
  EXPECT_TRUE(u.getOtherIsAutoDeduct());
  EXPECT_TRUE(u.getOtherIsRemind());
  EXPECT_EQ(u.getOtherIsYear(), 1);
  EXPECT_EQ(u.getOtherRegister(), "2016-01-01");

  ZjUserInfo copy = u;  // a plain value: copies own their texts
  // Changing the original after the copy was taken would show through in the copy if the two
  // shared their text.
  u.setUserName("bob");
  EXPECT_EQ(copy.getUserName(), "alice");
}

// Each case: the full answer first, then one more answer; the check looks at the result.
TEST(ZjUserInfoTest, TableOfAnswersAfterAFullOne) {
  struct Case {
    const char* what;
    // Applied after kFull, so a check that expects a value of kFull proves that this answer left
    // the field alone.
    const char* next;
    std::function<void(const ZjUserInfo&)> check;
  };
  const std::vector<Case> cases = {
      {"an empty user name keeps the previous one", R"({"userName":""})",
       [](const ZjUserInfo& u) { EXPECT_EQ(u.getUserName(), "alice"); }},
      {"absent members keep their fields, but isYear and register are cleared", R"({"nickName":"B"})",
       [](const ZjUserInfo& u) {
         EXPECT_EQ(u.getNickName(), "B");
         EXPECT_EQ(u.getIsVip(), 1);
         EXPECT_EQ(u.getExpireDate(), "20991231");
         EXPECT_EQ(u.getSessionID(), "S1");
         // These two were 1 and "2015-06-01" after the full answer. Being absent is enough to
         // reset them, unlike isVip and expireDate above.
         EXPECT_EQ(u.getIsYear(), 0);
         EXPECT_EQ(u.getRegister(), "");
       }},
      {"jumpkey wins over jumpKey", R"({"jumpKey":"upper","jumpkey":"lower"})",
       [](const ZjUserInfo& u) { EXPECT_EQ(u.getJumpKey(), "lower"); }},
      {"innerErrDes clears the second membership and reads none of it",
       R"({"innerErrDes":"no report","other_isVip":1,"other_isYear":1,"other_register":"x","other_payName":"y"})",
       [](const ZjUserInfo& u) {
         EXPECT_EQ(u.getInnerErrDes(), "no report");
         // The full answer had set this to 2 and the new one sends 1, so 0 shows both that the old
         // value is dropped and that the new one is ignored. The level, 4 before, goes to 0
         // although this answer does not mention it.
         EXPECT_EQ(u.getOtherIsVip(), 0);
         EXPECT_EQ(u.getOtherIsYear(), 0);
         EXPECT_EQ(u.getOtherRegister(), "");
         EXPECT_EQ(u.getOtherPayName(), "");
         EXPECT_EQ(u.getOtherVipLevel(), 0);
         EXPECT_FALSE(u.getOtherIsRemind());
         EXPECT_EQ(u.getIsVip(), 1) << "the main membership stays";
       }},
      {"without innerErrDes absent other_ members read as empty", R"({"other_isVip":1})",
       [](const ZjUserInfo& u) {
         EXPECT_EQ(u.getOtherIsVip(), 1);
         // It was "super" before. One other_ member in an answer does not protect the rest: the
         // whole second membership is replaced, with 0, false or empty text for what is absent.
         EXPECT_EQ(u.getOtherPayName(), "");
         EXPECT_EQ(u.getOtherVipGrow(), 0);
         EXPECT_FALSE(u.getOtherIsAutoDeduct());
       }},
      {"wrong-typed members read as absent",
       R"({"userID":"43","isVip":"0","nickName":5,"sessionID":null,"role":[1],"isSubAccount":"false","isYear":"1",
           "register":7,"other_isVip":"2","expireDate":{"d":1}})",
       [](const ZjUserInfo& u) {
         EXPECT_EQ(u.getUserID(), 42u);
         EXPECT_EQ(u.getIsVip(), 1) << "a text \"0\" is not 0";
         EXPECT_EQ(u.getNickName(), "A");
         EXPECT_EQ(u.getSessionID(), "S1");
         EXPECT_EQ(u.getRole(), 3);
         EXPECT_TRUE(u.getIsSubAccount());
         // The text "1" is not taken as the number 1. Since it counts as absent, isYear falls to 0
         // instead of keeping the earlier 1, and the number sent for register likewise leaves an
         // empty text.
         EXPECT_EQ(u.getIsYear(), 0);
         EXPECT_EQ(u.getRegister(), "");
         EXPECT_EQ(u.getOtherIsVip(), 0);
         EXPECT_EQ(u.getExpireDate(), "20991231");
       }},
      {"numbers out of their field's range read as absent",
       R"({"userID":1e30,"role":4294967296,"order":1099511627776,"userNewNo":18446744073709551615,"vipGrow":-2147483649})",
       [](const ZjUserInfo& u) {
         EXPECT_EQ(u.getUserID(), 42u);
         // 4294967296 is 2 to the power of 32, so cutting it to 32 bits would give 0; the earlier
         // 3 shows that it is refused rather than cut. The vipGrow value lies one below the
         // smallest 32-bit number and would wrap in the same way.
         EXPECT_EQ(u.getRole(), 3);
         EXPECT_EQ(u.getOrder(), 5) << "order is read as a 32-bit number";
         EXPECT_EQ(u.getUserNewNo(), 7);
         EXPECT_EQ(u.getVipGrow(), 11);
       }},
      {"user ids are unsigned", R"({"userID":18446744073709551615})",
       [](const ZjUserInfo& u) { EXPECT_EQ(u.getUserID(), 18446744073709551615ull); }},
      {"a negative user id reads as absent", R"({"userID":-1})",
       [](const ZjUserInfo& u) { EXPECT_EQ(u.getUserID(), 42u); }},
      {"flags take booleans and integers", R"({"isSubAccount":0,"isRemind":1,"isSpecialNum":false})",
       [](const ZjUserInfo& u) {
         // Each of the three flags ends up opposite to its value in the full answer, so none of
         // these checks can pass on a value that was merely kept.
         EXPECT_FALSE(u.getIsSubAccount());
         EXPECT_TRUE(u.getIsRemind());
         EXPECT_FALSE(u.getIsSpecialNum());
       }},
      {"GB 18030 and UTF-8 bytes are kept as received",
       "{\"nickName\":\"\xBB\xE1\xD4\xB1\x81\x30\x81\x30\",\"city\":\"\x81\\\\\",\"personalSign\":\"\xE6\x8F\x90\xE9\x80\x9F\"}",
       [](const ZjUserInfo& u) {
         // The last four bytes form one GB 18030 character that contains the ASCII digit 0x30
         // twice. Nothing is converted or checked as UTF-8 on the way in.
         EXPECT_EQ(u.getNickName(), "\xBB\xE1\xD4\xB1\x81\x30\x81\x30");
         EXPECT_EQ(u.getCity(), "\x81\\") << "a trail byte 0x5C arrives escaped";
         EXPECT_EQ(u.getPersonalSign(), "\xE6\x8F\x90\xE9\x80\x9F");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case builds its record anew from kFull, so cases can be added or reordered without
    // affecting each other.
    c.check(readAll({kFull, c.next}));
  }
}
