// The sandbox's Alipay sign service and Xiaomi open-auth service, spoken to as the member SDK
// would: what they sign and verify, the binding answers and page, and what they refuse.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "platform/alipay_sign/AlipayAnswerSign.h"
#include "sandbox/Digests.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/TestCA.h"

namespace {

// Each test has its own sandbox, with the sign service on the plain server and the open-auth
// service on the TLS one, so records such as verifications() and checked() start empty.
struct OutsideSignInServices : ::testing::Test {
  sandbox::OperatorSandbox services;

  // Checks the status as well as returning the body, so a refusal can be tested by passing 400.
  // Without a response it returns an empty string after recording the failure.
  std::string post(const std::string& target, const std::string& body, int expectedStatus = 200) {
    httplib::Client client("127.0.0.1", services.server().port());
    auto res = client.Post(target, body, "application/x-www-form-urlencoded");
    EXPECT_TRUE(res) << target;
    if (!res) return "";
    EXPECT_EQ(res->status, expectedStatus) << target << " " << body;
    return res->body;
  }
  // The sandbox's certificate comes from its own test CA, so the client has to be given that CA's
  // file for the TLS handshake to succeed.
  std::unique_ptr<httplib::SSLClient> secure() {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", services.secureServer().port());
    c->set_ca_cert_path(sandbox::TestCA::instance().caFile().c_str());
    return c;
  }
  // Gives a null value for anything but a 200 answer, so comparing a member with an expected
  // number then fails.
  Json::Value getInfo(const std::string& query) {
    auto res = secure()->Get("/platform?" + query);
    Json::Value v;
    if (res && res->status == 200) Json::Reader().parse(res->body, v);
    return v;
  }
};

TEST_F(OutsideSignInServices, TheSignServiceSignsAndVerifiesWhatAlipaySigned) {
  auto& sign = services.alipaySignService();
  constexpr char kSign[] = "/alipay_verify/verify.php?action=sign";
  constexpr char kVerify[] = "/alipay_verify/verify.php?action=verify_alipay";
  // The form value is percent-encoded, yet the sign is made over the decoded text app_id="1",
  // which is also what signRequests() records.
  EXPECT_EQ(post(kSign, "data=app%5Fid%3D%221%22"), sign.signedContentOf("app_id=\"1\""));
  EXPECT_EQ(sign.signRequests(), std::vector<std::string>{"app_id=\"1\""});

  const std::string data = "success=\"true\"&auth_code=zfbcode.alice.1";
  const std::string good = platform::alipay::answerSign(data);
  // The data holds "&" and "=" itself; unencoded, its auth_code part would be read as a separate
  // form field.
  auto encode = [](const std::string& text) { return sandbox::percentEncoded(text, ""); };
  EXPECT_EQ(post(kVerify, "data=" + encode(data) + "&sign=" + encode(good)), "1");
  EXPECT_EQ(post(kVerify, "data=" + encode(data + "x") + "&sign=" + encode(good)), "0");
  EXPECT_EQ(post(kVerify, "data=" + encode(data) + "&sign=" + encode(sign.signedContentOf(data))), "0")
      << "the operator's own sign is not Alipay's";
  ASSERT_EQ(sign.verifications().size(), 3u);
  EXPECT_TRUE(sign.verifications()[0].verified);

  // An empty form, the two fields in swapped order and a wrong second field are refused before any
  // verification, so the count below stays at 3.
  for (const std::string& body : {std::string(""), std::string("sign=1&data=2"), std::string("data=1&extra=2")})
    post(kVerify, body, 400);
  post("/alipay_verify/verify.php?action=other", "data=1", 400);
  EXPECT_EQ(sign.verifications().size(), 3u);
}

TEST_F(OutsideSignInServices, TheOpenAuthServiceAnswersTokensPagesAndRefusals) {
  auto& openAuth = services.openAuthService();
  // Linked beforehand, alice gets her tokens at once, while bob below first gets the address of a
  // binding page.
  const uint64_t alice = openAuth.bindAccount("alice");
  Json::Value bound = getInfo("m=BindOauthSession&op=getInfo&from=app&code=micode.alice.3");
  EXPECT_EQ(bound["result"], 0);
  EXPECT_EQ(bound["third_id"], 12345);
  EXPECT_TRUE(bound["sign"].isString() && bound["mi_token"].isString());

  Json::Value fresh = getInfo("m=BindOauthSession&op=getInfo&from=app&code=micode.bob.4");
  EXPECT_EQ(fresh["result"], 0);
  const std::string url = fresh["url"].asString();
  ASSERT_EQ(url.rfind(services.secureBaseURL() + "/platform/bind?ticket=", 0), 0u) << url;
  // The 7 is the length of "ticket=", so the rest of the address is the ticket itself.
  const std::string ticket = url.substr(url.find("ticket=") + 7);
  auto page = secure()->Get("/platform/bind?ticket=" + ticket);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("bindAccount"), std::string::npos);
  auto bind = secure()->Post("/platform/bind", "ticket=" + ticket, "application/x-www-form-urlencoded");
  ASSERT_TRUE(bind);
  // The client does not follow redirects by default, so the 302 and its Location can be read here.
  EXPECT_EQ(bind->status, 302);
  const std::string location = bind->get_header_value("Location");
  EXPECT_EQ(location.rfind(services.secureBaseURL() + "/platform/bound?sign=", 0), 0u) << location;
  // The next id after alice's 12345 goes to bob, as the second account linked.
  EXPECT_NE(location.find("&third_id=12346&mi_token="), std::string::npos) << location;
  EXPECT_NE(openAuth.linkedUserId("bob"), 0u);
  EXPECT_NE(openAuth.linkedUserId("bob"), alice);
  // A ticket binds once.
  auto again = secure()->Post("/platform/bind", "ticket=" + ticket, "application/x-www-form-urlencoded");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 404);

  openAuth.refuseAccount("carol", -18);
  EXPECT_EQ(getInfo("m=BindOauthSession&op=getInfo&from=app&code=micode.carol.5")["result"], -18);
  // The middle part names the linked alice, but the code does not start with micode, so it is
  // refused with -14.
  EXPECT_EQ(getInfo("m=BindOauthSession&op=getInfo&from=app&code=wxcode.alice.5")["result"], -14);
  auto incomplete = secure()->Get("/platform?m=BindOauthSession&op=getInfo&code=micode.alice.6");
  ASSERT_TRUE(incomplete);
  EXPECT_EQ(incomplete->status, 400);
  // The codes of alice, bob, carol and the wxcode one were checked, refused or not; the request
  // without "from" was turned away with 400 and is not among them.
  EXPECT_EQ(openAuth.checked().size(), 4u);
}

}  // namespace
