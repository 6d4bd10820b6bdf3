// The sandbox's registration gateway, spoken to as a client would, with requests built here by
// hand.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "member/core/ZjMemberSettings.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/TestCA.h"
#include "tests/sandbox/CodePictureCheck.h"
#include "zjexternal/src/ZjCrypto.h"
#include "zjexternal/src/ZjUtils.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;
// Goes into both appName and the hash of the device sign, which have to name the same bundle.
constexpr char kBundle[] = "com.example.app";
constexpr char kMobile[] = "13900000002";

struct RegisterGatewayTest : ::testing::Test {
  sandbox::OperatorSandbox services;
  sandbox::RegisterGateway& gateway = services.registerGateway();
  std::unique_ptr<zjexternal::ZjCrypto> crypto{zjexternal::createCrypto()};

  // The sign is "div100.", the MD5 of the device (32 hex digits) and a 32-digit hash over that
  // MD5, the bundle, the business type and the MD5 of the GUID: 71 characters. The "75" has to
  // equal businessType in common(). The default GUID is read at each call, so it is the value then
  // in force.
  std::string deviceSign(const std::string& guid = zjmember::settings::value(zjmember::settings::kDeviceSignGuid)) {
    const std::string u = crypto->md5Hex("DEVICE");
    return "div100." + u + crypto->md5Hex(crypto->sha1Hex(u + kBundle + "75" + crypto->md5Hex(guid)));
  }
  // deviceID stays last: a test swaps in a malformed sign through back().
  Params common() {
    return {{"appName", std::string("IOS-") + kBundle},
            {"sdkVersion", "54"},
            {"clientVersion", "3.2.0.1"},
            {"businessType", "75"},
            {"deviceID", deviceSign()}};
  }
  // The caller's own parameters come first and keep their positions, which the tests rely on when
  // they replace a value by index, as in strong[3] or email[4].
  Params withCommon(Params p) {
    for (auto& item : common()) p.push_back(item);
    return p;
  }
  // Hashes the sender, the number and the key with nothing between them; the sender has to be the
  // "from" that smsParams sends.
  std::string smsSign(const std::string& mobile) {
    return crypto->md5Hex("velnoria_ios" + mobile + zjmember::settings::value(zjmember::settings::kSmsSignKey));
  }
  // The sign goes in after the common parameters, so back() is the sign here and not the device
  // sign.
  Params smsParams(const std::string& mobile) {
    Params p = withCommon({{"from", "velnoria_ios"}, {"mobile", mobile}, {"type", "1"}});
    p.push_back({"sign", smsSign(mobile)});
    return p;
  }

  struct Reply {
    int status = 0;
    Json::Value json;
    std::string body;
    std::vector<std::string> cookies;
    // -1 stands for an answer without a whole-number result, so a missing or unreadable body
    // matches none of the expected codes.
    int result() const { return json["result"].isInt() ? json["result"].asInt() : -1; }
  };
  // The op first, then the parameters, percent-encoded: in the query for a GET, as a form body
  // for a POST.
  Reply call(const std::string& method, const std::string& op, const Params& params) {
    std::string text = "op=" + op;
    // Only values are encoded, so a number such as "1&2" reaches the gateway as one value and does
    // not split into two parameters.
    for (const auto& [name, value] : params) text += "&" + name + "=" + zjexternal::percentEncode(value);
    httplib::SSLClient client("127.0.0.1", services.secureServer().port());
    client.set_ca_cert_path(sandbox::TestCA::instance().caFile().c_str());
    client.enable_server_certificate_verification(true);
    auto res = method == "GET" ? client.Get("/regapi?" + text)
                               : client.Post("/regapi", text, "application/x-www-form-urlencoded");
    Reply reply;
    // Without an answer the reply keeps status 0 and a null JSON value, so result() gives -1.
    if (!res) return reply;
    reply.status = res->status;
    reply.body = res->body;
    // The headers are a multimap with one entry for each Set-Cookie line; a picture's answer
    // carries two.
    for (auto [it, end] = res->headers.equal_range("Set-Cookie"); it != end; ++it) reply.cookies.push_back(it->second);
    Json::Reader().parse(res->body, reply.json);
    return reply;
  }
  // Returns the code the gateway holds for the number, as no message is really sent. A failed
  // request is recorded but does not stop the test. Each call counts towards the number's limit
  // within a minute.
  std::string sendSmsCode(const std::string& mobile) {
    EXPECT_EQ(call("POST", "sendSmsSignLimit", smsParams(mobile)).result(), 200);
    return gateway.smsCode(mobile);
  }
};

}  // namespace

TEST_F(RegisterGatewayTest, RequestsThatDoNotPassItsChecks) {
  struct Case {
    const char* what;
    std::string method, op;
    Params params;
    int result;
  };
  // The sign is well formed but belongs to another number, which gives 408 and not the 301 of a
  // malformed value.
  Params badSign = smsParams(kMobile);
  badSign.back().second = smsSign("13900000009");
  // Written out by hand because common() would add the valid device sign. Apart from the GUID
  // inside the hash everything matches, so the result is 408.
  Params otherGuid = {{"from", "velnoria_ios"}, {"appName", std::string("IOS-") + kBundle}, {"sdkVersion", "54"},
                      {"clientVersion", "3.2.0.1"}, {"businessType", "75"}, {"deviceID", deviceSign("OTHER")}};
  Params shortSign = withCommon({{"from", "velnoria_ios"}});
  shortSign.back().second = "div100.abc";
  const std::vector<Case> cases = {
      {"unknown operation", "GET", "noSuchOp", withCommon({}), 407},
      {"a POST operation by GET", "GET", "pwdStrength", withCommon({{"pwd", "x"}}), 407},
      {"a parameter missing", "GET", "checkBind", withCommon({{"account", kMobile}}), 300},
      {"a common parameter missing", "GET", "needValidate", {{"from", "velnoria_ios"}}, 300},
      {"from not let in", "GET", "needValidate", withCommon({{"from", "other_app"}}), 402},
      {"a device sign of another key", "GET", "needValidate", otherGuid, 408},
      {"a malformed device sign", "GET", "needValidate", shortSign, 301},
      {"an SMS sign of another number", "POST", "sendSmsSignLimit", badSign, 408},
      {"a mobile number that is none", "POST", "sendSmsSignLimit", smsParams("1&2"), 301},
      {"a device id that is none", "GET", "deviceReg", {{"deviceid", "xyz"}, {"orderid", "P"}}, 301},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply r = call(c.method, c.op, c.params);
    // A refusal is told by the result in the body; the HTTP status stays 200.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.result(), c.result) << r.body;
  }
  // The same operation with every parameter right passes, which shows that the refusals above come
  // from what each row changed.
  EXPECT_EQ(call("GET", "needValidate", withCommon({{"from", "velnoria_ios"}})).json["need"], 0);
}

TEST_F(RegisterGatewayTest, SmsCodesPictureCodesAndTheirLimits) {
  // This is the first of three messages the number may have within a minute; the two requests
  // below use up the rest.
  const std::string first = sendSmsCode(kMobile);
  EXPECT_EQ(first.size(), 6u);
  EXPECT_EQ(call("POST", "sendSmsSignLimit", smsParams(kMobile)).result(), 200);
  EXPECT_EQ(call("POST", "sendSmsSignLimit", smsParams(kMobile)).result(), 200);
  EXPECT_EQ(call("POST", "sendSmsSignLimit", smsParams(kMobile)).result(), 401) << "a fourth within a minute";
  EXPECT_EQ(call("POST", "sendSmsSignLimit", smsParams("13900000003")).result(), 200) << "another number";

  // A picture code first: 409 with its type, then the code of a picture.
  gateway.setSmsNeedsPicture(true);
  // A number not used so far, so that the limit on messages cannot answer 401 before the picture
  // is asked for.
  const Reply asked = call("POST", "sendSmsSignLimit", smsParams("13900000004"));
  EXPECT_EQ(asked.result(), 409);
  EXPECT_EQ(asked.json["verifyType"], "M");
  const Reply picture = call("GET", "validateImg", withCommon({{"from", "velnoria_ios"}, {"size", "M"}}));
  EXPECT_EQ(picture.status, 200);
  const auto code = gateway.lastPictureCode();
  ASSERT_TRUE(code);
  // The whole list is compared, so a further cookie or another order fails too.
  EXPECT_EQ(picture.cookies, (std::vector<std::string>{"VERIFY_KEY=" + code->key + "; Path=/; HttpOnly",
                                                       "VERIFY_TYPE=M; Path=/"}));
  codepicture::expectLegibleCode(picture.body, code->code);
  Params withPicture = smsParams("13900000004");
  // Picks a code sure to be wrong: "0000", or "1111" in the case where the picture really shows
  // 0000.
  withPicture.push_back({"verifyCode", "0000" == code->code ? "1111" : "0000"});
  withPicture.push_back({"verifyKey", code->key});
  withPicture.push_back({"verifyType", "M"});
  EXPECT_EQ(call("POST", "sendSmsSignLimit", withPicture).result(), 600) << "a wrong code uses the picture up";
  call("GET", "validateImg", withCommon({{"from", "velnoria_ios"}, {"size", ""}}));
  const auto second = gateway.lastPictureCode();
  EXPECT_EQ(second->type, "M") << "no size: the usual one";
  // The last three parameters are verifyCode, verifyKey and verifyType, so size() - 3 is the code
  // and size() - 2 the key. The type stays M, as the second picture has it.
  withPicture[withPicture.size() - 3].second = second->code;
  withPicture[withPicture.size() - 2].second = second->key;
  EXPECT_EQ(call("POST", "sendSmsSignLimit", withPicture).result(), 200);
  EXPECT_EQ(gateway.smsCode("13900000004").size(), 6u);
}

TEST_F(RegisterGatewayTest, RegistrationsBecomeMemberAccounts) {
  // By mobile number and password.
  const std::string code = sendSmsCode(kMobile);
  // The positions matter below: 0 is from, 1 mobile, 2 code and 3 pwd, with the common parameters
  // after them.
  const Params weak = withCommon({{"from", "velnoria_ios"}, {"mobile", kMobile}, {"code", code}, {"pwd", "123"}});
  Params weakChecked = weak;
  weakChecked.push_back({"checkPwdStrength", "1"});
  EXPECT_EQ(call("POST", "mobileRegPwd", weakChecked).result(), 701);
  Params strong = weakChecked;
  // Only the password changes. The SMS code is the one sent with the weak password, so a refusal
  // for strength must leave the code usable.
  strong[3].second = "Pass1234";
  const Reply registered = call("POST", "mobileRegPwd", strong);
  ASSERT_EQ(registered.result(), 200) << registered.body;
  EXPECT_TRUE(registered.json["usernewno"].isString());
  const auto account = services.memberService().accountNamed(kMobile);
  ASSERT_TRUE(account);
  EXPECT_EQ(registered.json["uid"], std::to_string(account->userId));
  EXPECT_EQ(account->password, "Pass1234");
  EXPECT_EQ(services.memberService().sessions(account->userId).at(0).id, registered.json["sessionid"].asString());

  // The number again: by password refused, by SMS alone answered 201 with a session of it.
  strong[2].second = sendSmsCode(kMobile);
  EXPECT_EQ(call("POST", "mobileRegPwd", strong).result(), 703);
  const Reply again =
      call("POST", "mobileReg", withCommon({{"from", "velnoria_ios"}, {"mobile", kMobile}, {"code", strong[2].second}}));
  // Here the HTTP status itself is 201 as well, unlike the refusals, which come with 200.
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.result(), 201);
  EXPECT_EQ(again.json["uid"], std::to_string(account->userId));

  // Binding checks follow the accounts.
  EXPECT_EQ(call("GET", "checkBind", withCommon({{"account", kMobile}, {"type", "1"}})).json["binded"], 1);
  EXPECT_EQ(call("GET", "checkBind", withCommon({{"account", "13900000099"}, {"type", "1"}})).json["binded"], 0);

  // By e-mail, with a picture code.
  call("GET", "validateImg", withCommon({{"from", "velnoria_ios"}, {"size", "M"}}));
  auto picture = gateway.lastPictureCode();
  ASSERT_TRUE(picture);
  // Position 3 is the picture's code and 4 its key; both are replaced for the second attempt.
  Params email = withCommon({{"from", "velnoria_ios"}, {"email", "new@example.com"}, {"pwd", "Mail5678"},
                             {"code", picture->code}, {"verify_key", picture->key}, {"verify_type", "M"}});
  const Reply byEmail = call("POST", "emailReg", email);
  EXPECT_EQ(byEmail.result(), 200) << byEmail.body;
  // A second picture for the second attempt, so that the address is the only thing used twice.
  call("GET", "validateImg", withCommon({{"from", "velnoria_ios"}, {"size", "M"}}));
  picture = gateway.lastPictureCode();
  ASSERT_TRUE(picture);
  email[3].second = picture->code;
  email[4].second = picture->key;
  EXPECT_EQ(call("POST", "emailReg", email).result(), 702);

  // Password strength and changes, for a live session only.
  EXPECT_EQ(call("POST", "pwdStrength", withCommon({{"pwd", "abc"}})).json["strength"], 1);
  EXPECT_EQ(call("POST", "pwdStrength", withCommon({{"pwd", "Abc12345"}})).json["strength"], 3);
  Params change = withCommon({{"from", "velnoria_ios"}, {"userid", std::to_string(account->userId)},
                              {"sessionid", "NOT-A-SESSION"}, {"pwd", "Changed99"}});
  EXPECT_EQ(call("POST", "changePassword", change).result(), 404);
  // The session mobileReg handed out belongs to the same account, so only the session differs from
  // the refused request.
  change[2].second = again.json["sessionid"].asString();
  EXPECT_EQ(call("POST", "changePassword", change).result(), 200);
  EXPECT_EQ(services.memberService().account(account->userId)->password, "Changed99");

  // Device accounts by order id: one account per order.
  const std::string device = crypto->md5Hex("DEVICE");
  // This operation is sent without from, the common parameters or a device sign.
  const Reply order = call("GET", "deviceReg", {{"deviceid", device}, {"orderid", "PKG-1"}});
  ASSERT_EQ(order.result(), 200);
  const Reply same = call("GET", "deviceReg", {{"deviceid", device}, {"orderid", "PKG-1"}});
  // Compares the whole data object, so the repeated order has to return the same user id and the
  // same password.
  EXPECT_EQ(same.json["data"], order.json["data"]);
  // The user id comes as text; std::stoull throws if it does not start with a number, which fails
  // the test.
  const auto deviceAccount = services.memberService().account(std::stoull(order.json["data"]["userid"].asString()));
  ASSERT_TRUE(deviceAccount);
  EXPECT_TRUE(deviceAccount->deviceAccount);
  EXPECT_EQ(deviceAccount->password, order.json["data"]["psw"].asString());
}
