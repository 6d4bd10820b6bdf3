// The member core's sign-in gateway requests (WeChat, Alipay, Weibo, QQ) against the sandbox's
// gateway: the bodies and signs as the gateway reads and checks them, the answers' results, and
// when the core refuses them; and the token sign-in (command 43) with its failover and storage.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "member/core/ZjMemberFailover.h"
#include "sandbox/Digests.h"
#include "sandbox/SignInGatewayService.h"
#include "tests/member/MemberCoreTestSupport.h"

namespace {

using namespace membertest;
using namespace zjmember;
using Service = sandbox::SignInGatewayService::Service;

// Read at each call instead of being kept, so it follows the settings in force at that moment.
std::string seed() { return settings::value(settings::kGatewaySignSeed); }

// One gateway request of each service: how the core starts it, what the listener hears, the
// service's refusal and the path the gateway serves it on.
struct GatewayRoad {
  const char* name;
  Service service;
  // Gives a positive number when the core takes the request and -1 when it refuses. The outcome
  // itself arrives later through the listener.
  std::function<int64_t(ZjMember&, const std::string& credential)> start;
  const char* heard;
  // The result reported when the gateway answers properly but does not accept the sign-in. Weibo
  // and QQ share 113, so the result alone does not tell the two apart.
  int32_t refusal;
  // Alipay, Weibo and QQ share the entrance path and differ in the module named in the query, so a
  // count on this path covers the three together.
  const char* path;
};

// The ids contain a space, "&" and "=" on purpose: a value sent unescaped, or a sign made over the
// escaped text, would show. The tests below match other tables to this one by index, so the order
// must be kept.
std::vector<GatewayRoad> roads() {
  return {
      {"WeChat", Service::WeiXin,
       [](ZjMember& m, const std::string& c) { return m.weiXinLogin("wx&id=1", c); }, "weiXin", 103,
       sandbox::SignInGatewayService::kWeiXinPath},
      {"Alipay", Service::ZhiFuBao,
       [](ZjMember& m, const std::string& c) { return m.zhiFuBaoLogin("2016 app", c); }, "zhiFuBao", 123,
       sandbox::SignInGatewayService::kEntrancePath},
      {"Weibo", Service::WeiBo,
       [](ZjMember& m, const std::string& c) { return m.weiBoLogin("key=1", "alice", c, "refresh&1"); }, "weiBo",
       113, sandbox::SignInGatewayService::kEntrancePath},
      {"QQ", Service::QQ,
       [](ZjMember& m, const std::string& c) { return m.qqLogin("100200300", "alice", c); }, "qq", 113,
       sandbox::SignInGatewayService::kEntrancePath},
  };
}

TEST(GatewaySignIn, BodiesAndSignsAreWhatTheGatewayChecks) {
  struct Expected {
    std::vector<std::pair<std::string, std::string>> form;  // decoded, without "sign"
    std::string signed_;                                     // after the seed
  };
  // The sign joins the values without separators, in an order of its own that need not follow the
  // form. For Weibo it is uid, access token, appid, version: "alice" + "wbtoken.alice.7" + "key=1"
  // + "1.1". The refresh token is sent but not signed, and Alipay has no version in either.
  const std::vector<Expected> expected = {
      {{{"code", "wxcode.alice.7"}, {"appid", "wx&id=1"}, {"version", "1.1"}}, "wxcode.alice.7wx&id=11.1"},
      {{{"appid", "2016 app"}, {"code", "zfbcode.alice.7"}}, "2016 appzfbcode.alice.7"},
      {{{"appid", "key=1"}, {"version", "1.1"}, {"uid", "alice"}, {"accessToken", "wbtoken.alice.7"},
        {"refreshToken", "refresh&1"}},
       "alicewbtoken.alice.7key=11.1"},
      {{{"appid", "100200300"}, {"openid", "alice"}, {"access_token", "qqtoken.alice.7"}, {"version", "1.1"}},
       "qqtoken.alice.7100200300alice1.1"},
  };
  // The first part of each credential, in the order of roads(). With the ending added below, the
  // sandbox sees for example "wxcode.alice.7", a credential of alice.
  const char* kinds[] = {"wxcode", "zfbcode", "wbtoken", "qqtoken"};
  const auto all = roads();
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    // A new world for each service keeps the indexes simple: the first thing heard and the single
    // request checked belong to this service.
    MemberWorld w;
    ASSERT_GT(all[i].start(*w.core, std::string(kinds[i]) + ".alice.7"), 0);
    const Heard heard = w.listener.at(0);
    EXPECT_EQ(heard.what, all[i].heard);
    EXPECT_EQ(heard.result, 0);
    EXPECT_EQ(w.core->getStatus(), MemberStatusSignedOut) << "a gateway request leaves the status alone";

    auto& gateway = w.services.signInGateway();
    const auto checked = gateway.checked();
    ASSERT_EQ(checked.size(), 1u);
    ASSERT_FALSE(checked[0].form.empty());
    auto form = checked[0].form;
    // The sign has to be the last member of the form; it is taken off so that the rest can be
    // compared in order.
    const auto sign = form.back();
    form.pop_back();
    EXPECT_EQ(form, expected[i].form) << "values arrive as they were given";
    EXPECT_EQ(sign.first, "sign");
    EXPECT_EQ(sign.second, sandbox::md5Hex(seed() + expected[i].signed_)) << "the sign covers the raw texts";
    EXPECT_EQ(checked[0].code, 200);

    const uint64_t linked = gateway.linkedUserId(all[i].service, "alice");
    // Zero would mean that the gateway linked no user, and the comparison after it would then
    // prove nothing.
    ASSERT_NE(linked, 0u);
    EXPECT_EQ(w.core->getUserInfo().getUserID(), linked);
    const auto sessions = w.services.memberService().sessions(linked);
    ASSERT_EQ(sessions.size(), 1u);
    // The session the core holds must be the one the member service opened for that user, not just
    // some non-empty text.
    EXPECT_EQ(w.core->getUserInfo().getSessionID(), sessions[0].id);
    EXPECT_EQ(sessions[0].businessType, 75);

    const auto request = w.services.server().requests(all[i].path).at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("User-Agent"), "iOS-async-http/zj-acc-sdk/version-1.1.12.53");
    // The raw body is checked for one service, to show the escaping on the wire. "wx&id=1" travels
    // as wx%26id%3D1, while the sign beside it is made over the unescaped text.
    if (all[i].service == Service::WeiXin) {
      EXPECT_EQ(request.target, "/tl/weixin_app");
      EXPECT_EQ(request.body, "code=wxcode.alice.7&appid=wx%26id%3D1&version=1.1&sign=" +
                                  sandbox::md5Hex(seed() + "wxcode.alice.7wx&id=11.1"));
    }
  }
  // The module of each entrance request.
  MemberWorld w;
  // The four requests start on one core without waiting for each other. That works because a
  // gateway request does not change the status the core checks before it takes the next one.
  for (const auto& road : roads()) ASSERT_GT(road.start(*w.core, "x"), 0);
  ASSERT_TRUE(w.listener.waitFor(4));
  std::vector<std::string> targets;
  for (const auto& r : w.services.server().requests()) targets.push_back(r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/tl/weixin_app", "/thirdlogin4/entrance.php?module=alipay_app",
                                               "/thirdlogin4/entrance.php?module=weibo_app",
                                               "/thirdlogin4/entrance.php?module=qq_app"}));
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(w.listener.at(i).result, roads()[i].refusal) << "a credential of no account";
}

TEST(GatewaySignIn, AnswersGiveTheServicesResults) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    int32_t result;  // -1: the service's refusal
  };
  // Success needs the number 200 as the code, a uid given as decimal text other than 0, and a
  // session id that is not empty. Anything less in readable JSON is the service's refusal. Text
  // that is not JSON gives 104, and HTTP status 500 gives 105 even with a good body.
  const std::vector<Case> cases = {
      {"accepted", R"({"code":200,"uid":"777","sessionid":"s-new"})", 200, 0},
      {"code 201", R"({"code":201,"uid":"777","sessionid":"s-new"})", 200, -1},
      {"no code", R"({"uid":"777","sessionid":"s-new"})", 200, -1},
      {"code as text", R"({"code":"200","uid":"777","sessionid":"s-new"})", 200, -1},
      {"not JSON", "<html>busy</html>", 200, 104},
      {"status 500", R"({"code":200,"uid":"777","sessionid":"s-new"})", 500, 105},
      {"200 without uid", R"({"code":200,"sessionid":"s-new"})", 200, -1},
      {"200 with uid 0", R"({"code":200,"uid":"0","sessionid":"s-new"})", 200, -1},
      {"200 with a uid not decimal", R"({"code":200,"uid":"77x","sessionid":"s-new"})", 200, -1},
      {"200 with a uid as a number", R"({"code":200,"uid":777,"sessionid":"s-new"})", 200, -1},
      {"200 without sessionid", R"({"code":200,"uid":"777"})", 200, -1},
      {"200 with an empty sessionid", R"({"code":200,"uid":"777","sessionid":""})", 200, -1},
  };
  for (const auto& road : roads()) {
    SCOPED_TRACE(road.name);
    // One world serves the whole table, so case n is the n-th thing heard, and a failed answer
    // must not hinder the request after it.
    MemberWorld w;
    for (size_t n = 0; n < cases.size(); ++n) {
      const Case& c = cases[n];
      SCOPED_TRACE(c.what);
      // Ids an earlier sign-in left in the record.
      w.core->updateUserInfo([](ZjUserInfo& u) {
        u.setUserID(5);
        u.setSessionID("s-old");
      });
      // The queued answer takes the place of the gateway's own, so the credential given next does
      // not matter.
      w.services.server().enqueue(road.path, raw(c.body, c.status));
      ASSERT_GT(road.start(*w.core, "any"), 0);
      const Heard heard = w.listener.at(n);
      EXPECT_EQ(heard.what, road.heard);
      EXPECT_EQ(heard.result, c.result == -1 ? road.refusal : c.result);
      const ZjUserInfo user = w.core->getUserInfo();
      // The ids change together or not at all. An answer with a good uid but no session id must
      // leave 5 and "s-old", not 777 beside the old session.
      EXPECT_EQ(user.getUserID(), c.result == 0 ? 777u : 5u);
      EXPECT_EQ(user.getSessionID(), c.result == 0 ? "s-new" : "s-old");
    }
  }
}

TEST(GatewaySignIn, TheCoreRefusesUnlessReadyAndIdle) {
  MemberWorld w;
  // The result is not awaited before the loop, so the core is already busy with a password sign-in
  // when the four requests are tried.
  ASSERT_GT(w.core->loginByUserName(sandbox::MemberService::kMemberName, sandbox::MemberService::kMemberPassword), 0);
  for (const auto& road : roads()) EXPECT_EQ(road.start(*w.core, "wxcode.alice.1"), -1) << road.name;
  EXPECT_EQ(w.listener.at(0).what, "login");
  EXPECT_GT(w.core->logout(), 0);
  // Both results, sign-in and logout, are in before the core is shut down, so the second round of
  // refusals comes from the missing core and not from a running command.
  ASSERT_TRUE(w.listener.waitFor(2));
  w.core->uninit();
  for (const auto& road : roads()) EXPECT_EQ(road.start(*w.core, "wxcode.alice.1"), -1) << road.name;
  // A refusal happens before anything is sent: neither path has seen a request from the two
  // rounds.
  EXPECT_EQ(w.services.server().requestCount(sandbox::SignInGatewayService::kWeiXinPath), 0u);
  EXPECT_EQ(w.services.server().requestCount(sandbox::SignInGatewayService::kEntrancePath), 0u);
}

// ---- token sign-in

TEST(TokenSignIn, AnIssuedTokenSignsInAndStoresTheKeyButNoCredential) {
  MemberWorld w;
  const auto token = w.services.memberService().issueThirdToken("xm", "mi-42", kMember);
  ASSERT_GT(w.core->loginByThirdToken(token.thirdType, token.thirdID, token.thirdToken, token.thirdSig), 0);
  // Unlike a gateway request, the token sign-in moves the status, first while it runs and again
  // when it succeeds.
  EXPECT_EQ(w.core->getStatus(), MemberStatusSigningIn);
  EXPECT_EQ(w.listener.at(0).result, 0);
  EXPECT_EQ(w.core->getStatus(), MemberStatusSignedIn);
  EXPECT_EQ(w.core->getUserInfo().getUserID(), kMember);
  const Command sent = w.commands().at(0);
  EXPECT_EQ(sent.cmd, 43);
  // Members sent beside the token's own four. Their presence is checked and not their values,
  // since some, such as the time stamp, change with each run.
  for (const char* name : {"protocolVersion", "sdkVersion", "sequenceNo", "platformVersion", "isCompressed",
                           "businessType", "clientVersion", "timeStamp", "devicesign", "appName"})
    EXPECT_TRUE(sent.body.isMember(name)) << name;
  EXPECT_EQ(sent.body["thirdType"], "xm");
  EXPECT_EQ(sent.body["thirdID"], "mi-42");
  EXPECT_EQ(sent.body["thirdToken"], token.thirdToken);
  EXPECT_EQ(sent.body["thirdSig"], token.thirdSig);

  EXPECT_EQ(storedInteger(kMemberStoreName, kUserIdKey), static_cast<int64_t>(kMember));
  EXPECT_EQ(storedInteger(kMemberStoreName, kStorageVersionKey), 101);
  // The login key is stored encrypted, so the stored text has to be decrypted before it can equal
  // the service's key.
  EXPECT_EQ(decryptStoredText(storedString(kMemberStoreName, loginKeyStoreKey(kMember))),
            w.services.memberService().loginKey(kMember));
  EXPECT_EQ(storedString(kMemberStoreName, credentialStoreKey(kMember)), "") << "no credential";
  EXPECT_EQ(storedString(kMemberStoreName, kSignDeviceDataKey), "");

  // Statistics are stored by a run of their own, so that run is awaited before the records are
  // read.
  ASSERT_TRUE(w.core->waitStatRuns(1));
  const auto records = storedStatRecords();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].getCmdId(), 105000);

  // A token signs in once.
  ASSERT_GT(w.core->logout(), 0);
  ASSERT_TRUE(w.listener.waitFor(2));
  ASSERT_GT(w.core->loginByThirdToken(token.thirdType, token.thirdID, token.thirdToken, token.thirdSig), 0);
  // Index 2 because the first sign-in and the logout were heard before it. The four texts are the
  // same as before, but the token is used up and the service answers 10.
  EXPECT_EQ(w.listener.at(2).result, 10);
}

TEST(TokenSignIn, AnswersAndWhatTheyLeave) {
  struct Case {
    const char* what;
    std::string answer;  // empty: the member service's own (an unknown token)
    int32_t result;
    bool storesKey;
    std::string verifyType;
  };
  // A login key is stored only when the answer brings one; without it the sign-in still succeeds
  // and the user id is still stored. Result 6 keeps the verify type for the caller to ask for, but
  // its description "d" and its retry flag do not reach the listener.
  const std::vector<Case> cases = {
      {"empty texts", "", 10, false, ""},
      {"success without a login key", R"({"errorCode":0,"userID":10001,"sessionID":"s1"})", 0, false, ""},
      {"success with a login key", R"({"errorCode":0,"userID":10001,"sessionID":"s1","loginKey":"K1"})", 0, true, ""},
      {"a verification code asked", R"({"errorCode":6,"verifyType":"2","errorDesc":"d","errorIsRetry":true})", 6,
       false, "2"},
      {"not JSON", "busy", 104, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberWorld w;
    // With nothing queued the member service judges the empty token itself, which gives result 10.
    if (!c.answer.empty()) w.login().enqueue("/", raw(c.answer));
    ASSERT_GT(w.core->loginByThirdToken("", "", "", ""), 0);
    const Heard heard = w.listener.at(0);
    EXPECT_EQ(heard.result, c.result);
    if (c.result == 6 || c.result == 10) {
      EXPECT_EQ(heard.error.errorCode, c.result);
      EXPECT_EQ(heard.error.errorDesc, "") << "the error record carries the result alone";
      EXPECT_FALSE(heard.error.errorIsRetry);
    }
    const Command sent = w.commands().at(0);
    // Empty texts are still sent as members. A member left out would read as null, which does not
    // equal an empty text.
    for (const char* name : {"thirdType", "thirdID", "thirdToken", "thirdSig"}) EXPECT_EQ(sent.body[name], "") << name;
    EXPECT_EQ(storedString(kMemberStoreName, loginKeyStoreKey(10001)) != "", c.storesKey);
    // The user id is written on success alone; -1 is what the lookup gives when none has been
    // stored.
    EXPECT_EQ(storedInteger(kMemberStoreName, kUserIdKey), c.result == 0 ? 10001 : -1);
    EXPECT_EQ(w.core->getVerifyType(), c.verifyType);
    EXPECT_EQ(w.core->getStatus(), c.result == 0 ? MemberStatusSignedIn : MemberStatusSignedOut);
  }
}

TEST(TokenSignIn, FailsOverOverTheAddressListOnItsOwnCounter) {
  MemberWorld w;
  // The first server is the configured login address and the other three form the device login
  // list, so a request count on each shows how far the failover went.
  const auto servers = refusingHttpsServers(4);
  w.settings.set("VELNORIA_MEMBER_LOGIN_URL", servers[0]->baseURL());
  w.settings.set("VELNORIA_MEMBER_DEVICE_LOGIN_LIST",
                 serverListJson({servers[1]->port(), servers[2]->port(), servers[3]->port()}));
  // The password sign-in's list names nobody: the token sign-in does not read it.
  w.settings.set("VELNORIA_MEMBER_LOGIN_LIST", serverListJson({1}));
  // The address in use outlives a single sign-in, so it is reset after the settings change;
  // otherwise the attempts could begin at an older address.
  resetCurrentLoginUrl();
  ASSERT_GT(w.core->loginByThirdToken("xm", "id", "token", "sig"), 0);
  const Heard heard = w.listener.at(0);
  // The listener gets the general result 105, while the error record keeps the last HTTP status,
  // 503.
  EXPECT_EQ(heard.result, 105);
  EXPECT_EQ(heard.error.errorCode, 503);
  // These make 2 + 1 + 1 + 1 = 5 requests: the first attempt and four retries, which is the 4
  // expected in the statistics record below.
  const std::vector<size_t> attempts = {2, 1, 1, 1};
  for (size_t s = 0; s < servers.size(); ++s) EXPECT_EQ(servers[s]->requestCount("/"), attempts[s]) << "server " << s;
  // Once the sign-in has given up, its counter is back at 0 and the address is the first server's
  // again, so the next sign-in starts from the beginning of the list.
  EXPECT_EQ(failoverCount(ZjFailoverKind::TokenLogin), 0);
  EXPECT_EQ(failoverCount(ZjFailoverKind::Login), 0);
  EXPECT_EQ(currentLoginUrl(), servers[0]->baseURL());
  ASSERT_TRUE(w.core->waitStatRuns(1));
  const auto records = storedStatRecords();
  // Five requests leave one record, written for the sign-in as a whole, and it holds the reported
  // result 105 rather than the status 503.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].getRetryNum(), 4);
  EXPECT_EQ(records[0].getCmdId(), 105000);
  EXPECT_EQ(records[0].getErrorCode(), 105);
}

}  // namespace
