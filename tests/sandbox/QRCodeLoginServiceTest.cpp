// The sandbox's QR-code sign-in server, spoken to as a client would: channels, pictures, and the
// long poll a test answers for the other device.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <future>
#include <memory>
#include <string>

#include "sandbox/OperatorSandbox.h"
#include "sandbox/TestCA.h"

namespace {

// Each test gets a sandbox of its own. The reference stands after the sandbox it points into,
// since members are built in the order they are declared.
struct QRCodeLoginServiceTest : ::testing::Test {
  sandbox::OperatorSandbox services;
  sandbox::QRCodeLoginService& qr = services.qrCodeLoginService();

  // A new connection for each call, so that a poll held on one does not block the requests made
  // beside it. The ten seconds bound a poll nobody answers: it ends without a response and the
  // test fails instead of hanging.
  std::unique_ptr<httplib::SSLClient> client() {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", services.secureServer().port());
    c->set_ca_cert_path(sandbox::TestCA::instance().caFile().c_str());
    c->set_read_timeout(10, 0);
    return c;
  }
  Json::Value json(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
  }
};

TEST_F(QRCodeLoginServiceTest, AChannelHasAPictureAndItsPollIsHeldUntilAnswered) {
  auto res = client()->Get("/uuid?business=75&term=client");
  ASSERT_TRUE(res);
  const Json::Value channel = json(res->body);
  EXPECT_EQ(channel["result"].asInt(), 200);
  const std::string ch = channel["channel"].asString();
  ASSERT_FALSE(ch.empty());
  EXPECT_EQ(qr.channels(), std::vector<std::string>{ch});

  auto picture = client()->Get("/qrlogin.png?tbusiness=75&term=client&ch=" + ch + "&tversion=1.1.12.53");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  // A PNG begins with the byte 0x89 and then these three letters, so the check starts at index 1.
  EXPECT_EQ(picture->body.substr(1, 3), "PNG");
  auto unknown = client()->Get("/qrlogin.png?tbusiness=75&term=client&ch=nope&tversion=1.1.12.53");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  EXPECT_FALSE(qr.scan(ch)) << "nothing is held yet";
  // The request blocks until the channel is answered, so it needs its own thread; a deferred call
  // would not start before get(), and the wait below would see no poll.
  auto poll = std::async(std::launch::async, [&] { return client()->Get("/sub_message?ch=" + ch + "&business=75"); });
  ASSERT_TRUE(qr.waitForSubscriptions(ch, 1));
  ASSERT_TRUE(qr.scan(ch, 7));
  auto scanned = poll.get();
  ASSERT_TRUE(scanned);
  EXPECT_EQ(json(scanned->body)["action"].asString(), "scan");
  EXPECT_EQ(json(scanned->body)["userid"].asUInt64(), 7u);

  auto second = std::async(std::launch::async, [&] { return client()->Get("/sub_message?ch=" + ch + "&business=75"); });
  // The count takes in the first poll, already answered, so 2 means that this second one has
  // arrived.
  ASSERT_TRUE(qr.waitForSubscriptions(ch, 2));
  const std::string session = qr.login(ch, sandbox::MemberService::kMemberUserId);
  auto confirmed = second.get();
  ASSERT_TRUE(confirmed);
  const Json::Value login = json(confirmed->body);
  EXPECT_EQ(login["action"].asString(), "login");
  EXPECT_EQ(login["clientsessionid"].asString(), session);
  const auto sessions = services.memberService().sessions(sandbox::MemberService::kMemberUserId);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].id, session);
  // The business number given to /uuid when the channel was made.
  EXPECT_EQ(sessions[0].businessType, 75);

  auto page = client()->Get("/remote_login?ch=" + ch);
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("JsCallBack.callBack"), std::string::npos);
}

}  // namespace
