// The sandbox's sign-in gateway for outside accounts, spoken to as the member SDK would: the
// forms and signs it checks, the member account it links to each outside account, and the
// refusals a test names.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "member/core/ZjMemberSettings.h"
#include "sandbox/Digests.h"
#include "sandbox/OperatorSandbox.h"

namespace {

using Service = sandbox::SignInGatewayService::Service;
using Form = std::vector<std::pair<std::string, std::string>>;

// Members are built in declaration order, so the sandbox exists before the reference to its
// gateway is bound; swapping the two would read an unbuilt object. Each test gets a fresh sandbox,
// so links, refusals and recorded checks do not carry over.
struct SignInGatewayTest : ::testing::Test {
  sandbox::OperatorSandbox services;
  sandbox::SignInGatewayService& gateway = services.signInGateway();

  // The sign hashes the seed and the signed values run together with no separator, so the order in
  // which a caller joins them is part of what is checked.
  static std::string sign(const std::string& texts) {
    return sandbox::md5Hex(zjmember::settings::value(zjmember::settings::kGatewaySignSeed) + texts);
  }
  // POSTs the form (values encoded) with a sign of `signed_` after the seed; the answer.
  Json::Value post(const std::string& target, const Form& form, const std::string& signed_) {
    // Values are encoded for the body only. The sign is taken over the raw texts, so an appid of
    // "a&b=c" is signed as written although it travels encoded.
    std::string body;
    for (const auto& [name, value] : form) body += (body.empty() ? "" : "&") + name + "=" + sandbox::percentEncoded(value);
    body += "&sign=" + sign(signed_);
    httplib::Client client("127.0.0.1", services.server().port());
    auto res = client.Post(target, body, "application/x-www-form-urlencoded");
    Json::Value v;
    // No answer or another status leaves a null value, whose "code" equals no expected number. The
    // refusals below therefore have to arrive as HTTP 200 with the code inside the JSON.
    if (res && res->status == 200) Json::Reader().parse(res->body, v);
    return v;
  }
  // Signs code, appid and version in the order of the form: "wxcode.alice.1", "wx1" and "1.1" give
  // "wxcode.alice.1wx11.1".
  Json::Value weiXin(const std::string& code, const std::string& appId = "wx1") {
    return post("/tl/weixin_app", {{"code", code}, {"appid", appId}, {"version", "1.1"}}, code + appId + "1.1");
  }
};

TEST_F(SignInGatewayTest, EachServiceLinksItsAccountToAMemberWithANewSession) {
  const Json::Value w = weiXin("wxcode.alice.1");
  ASSERT_EQ(w["code"], 200) << w;
  const Json::Value z = post("/thirdlogin4/entrance.php?module=alipay_app", {{"appid", "2016"}, {"code", "zfbcode.alice.1"}},
                             "2016zfbcode.alice.1");
  // The signed order is not the form's order here: uid, accessToken, appid, version. The empty
  // refreshToken is sent, but adds nothing to the signed text.
  const Json::Value b = post("/thirdlogin4/entrance.php?module=weibo_app",
                             {{"appid", "k"}, {"version", "1.1"}, {"uid", "alice"}, {"accessToken", "wbtoken.alice.1"},
                              {"refreshToken", ""}},
                             "alicewbtoken.alice.1k1.1");
  // The text to sign is access_token, appid, openid, version: "qqtoken.alice.1" + "1" + "alice" +
  // "1.1".
  const Json::Value q = post("/thirdlogin4/entrance.php?module=qq_app",
                             {{"appid", "1"}, {"openid", "alice"}, {"access_token", "qqtoken.alice.1"}, {"version", "1.1"}},
                             "qqtoken.alice.11alice1.1");
  std::vector<std::string> uids;
  for (const Json::Value* v : {&w, &z, &b, &q}) {
    // These checks are fatal because the uid is parsed as a number next, and std::stoull throws on
    // text that holds none.
    ASSERT_EQ((*v)["code"], 200) << *v;
    ASSERT_TRUE((*v)["uid"].isString());
    uids.push_back((*v)["uid"].asString());
    const auto sessions = services.memberService().sessions(std::stoull((*v)["uid"].asString()));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, (*v)["sessionid"].asString());
    EXPECT_EQ(sessions[0].businessType, 75);
  }
  // One member per service and account; the same account signs in to the same member again.
  std::sort(uids.begin(), uids.end());
  // std::unique only drops equal neighbours, hence the sort; it returns the end just when all four
  // ids differ, although each service was given an account called alice.
  EXPECT_EQ(std::unique(uids.begin(), uids.end()), uids.end());
  // Only the last part of the code changed, so the link hangs on the account in the middle part
  // and not on the whole code.
  EXPECT_EQ(weiXin("wxcode.alice.2")["uid"], w["uid"]);
  EXPECT_EQ(std::to_string(gateway.linkedUserId(Service::WeiXin, "alice")), w["uid"].asString());
  EXPECT_EQ(gateway.linkedUserId(Service::WeiXin, "nobody"), 0u);
}

TEST_F(SignInGatewayTest, FormsSignsAndCredentialsAreChecked) {
  struct Case {
    const char* what;
    std::function<Json::Value()> send;
    int code;
  };
  // The order of the first two cases matters: the recorded checks are read by position after the
  // loop.
  const std::vector<Case> cases = {
      {"values holding & and =", [&] { return weiXin("wxcode.bob.1", "a&b=c"); }, 200},
      {"a wrong sign", [&] { return post("/tl/weixin_app", {{"code", "wxcode.bob.1"}, {"appid", "wx"}, {"version", "1.1"}}, "x"); }, 403},
      {"members in another order",
       [&] { return post("/tl/weixin_app", {{"appid", "wx"}, {"code", "wxcode.bob.1"}, {"version", "1.1"}}, "wxcode.bob.1wx1.1"); },
       400},
      {"another version",
       [&] { return post("/tl/weixin_app", {{"code", "wxcode.bob.1"}, {"appid", "wx"}, {"version", "1.2"}}, "wxcode.bob.1wx1.2"); },
       400},
      {"an unknown module", [&] { return post("/thirdlogin4/entrance.php?module=renren_app", {{"appid", "1"}}, "1"); }, 400},
      {"a credential of another service", [&] { return weiXin("qqtoken.bob.1"); }, 401},
      {"a credential of no form", [&] { return weiXin("bob"); }, 401},
      {"an open id of another account",
       [&] {
         // The sign is right for the form as sent, so the refusal has to come from the open id
         // carol not matching bob in the token.
         return post("/thirdlogin4/entrance.php?module=qq_app",
                     {{"appid", "1"}, {"openid", "carol"}, {"access_token", "qqtoken.bob.1"}, {"version", "1.1"}},
                     "qqtoken.bob.11carol1.1");
       },
       401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json::Value answer = c.send();
    EXPECT_EQ(answer["code"], c.code) << answer;
    EXPECT_EQ(answer.isMember("uid"), c.code == 200);
  }
  const auto checked = gateway.checked();
  // Refused forms are recorded as well as accepted ones, one record per request, which makes the
  // positions below line up with the cases.
  ASSERT_EQ(checked.size(), cases.size());
  EXPECT_EQ(checked[0].form.at(1), (std::pair<std::string, std::string>{"appid", "a&b=c"}));
  EXPECT_EQ(checked[0].account, "bob");
  // The recorded sign is the one the gateway worked out from the values it received, not the one
  // the request carried, which was made from "x".
  EXPECT_EQ(checked[1].expectedSign, sign("wxcode.bob.1wx1.1"));
}

TEST_F(SignInGatewayTest, ATestRefusesAnAccount) {
  gateway.refuseAccount(Service::WeiXin, "bob", 201);
  EXPECT_EQ(weiXin("wxcode.bob.1")["code"], 201);
  EXPECT_EQ(gateway.linkedUserId(Service::WeiXin, "bob"), 0u) << "a refusal links nothing";
  EXPECT_EQ(weiXin("wxcode.carol.1")["code"], 200);
  // A code of 0 lifts the refusal, so the same account can sign in and be linked afterwards.
  gateway.refuseAccount(Service::WeiXin, "bob", 0);
  EXPECT_EQ(weiXin("wxcode.bob.2")["code"], 200);
}

}  // namespace
