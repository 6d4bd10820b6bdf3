// The request forms as the sandbox's member service receives them, and its answers read back.
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "member/core/ZjUserInfo.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/ScopedSettings.h"
#include "zjexternal/src/ZjCrypto.h"
#include "zjexternal/src/ZjHttp.h"

using namespace zjmember;

namespace {

// Builds member requests with the client's own body builders, sends them to a sandbox service and
// checks both the stored request text and the answer as the client reads it. A fixture owns the
// sandbox, points the client settings at it, and supplies a signed header, a send step and a look
// at the last body received. The tests are mostly tables of cases run in order, covering request
// forms, altered signs and passwords, the user record filled from a sign-in, and broken answers.
// Later steps depend on earlier ones, since sessions and login keys come from a sign-in made
// first.
constexpr char kBundle[] = "com.dorvik.velnoria";
constexpr char kPeer[] = "PEER0001";

// Member order matters: settings is initialised from operatorServices, so the sandbox must be
// declared before it, and on destruction the settings go first. GoogleTest builds a new fixture
// for each test, so accounts and queued answers do not carry over.
struct MemberWire : ::testing::Test {
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox operatorServices;
  testsupport::ScopedSettings settings{operatorServices.clientSettings()};

  // An empty signKey means the key from the current settings; a test passes another key to get a
  // sign the service refuses. The sign is computed over the same bundle and the same 75 that the
  // header carries, so these values must change together.
  ZjMemberRequestHeader header(int64_t sequenceNo = 7, const std::string& signKey = "") const {
    return {sequenceNo, 75, "3.2.0.1", kBundle,
            makeDeviceSign("VENDOR-1", kBundle, 75,
                           signKey.empty() ? settings::value(settings::kSignKey) : signKey),
            1768464000};
  }

  // Sends the body to the current login URL; the answer as the commands read it.
  ZjMemberAnswer send(const std::string& body) {
    std::unique_ptr<zjexternal::ZjHttp> http(zjexternal::createHttp());
    zjexternal::ZjHttpReqPostString request(currentLoginUrl());
    prepareMemberRequest(request, body);
    zjexternal::ZjHttpResString response;
    // The return value is not used. A failed transfer shows through the response code and body
    // instead, as in the dropped connection case, which reads back as result 105.
    http->perform(&request, &response);
    return readMemberAnswer(response.getResponseCode(), response.getBody());
  }
  // The last body the service received.
  std::string received() {
    // Returns an empty string when nothing has arrived, so callers can test for that before
    // looking into the body.
    auto requests = operatorServices.secureServer().requests("/");
    return requests.empty() ? std::string() : requests.back().body;
  }
  // Goes both into wrapPassword and into the body's rsaKey, so the key announced in a request is
  // the one its password was encrypted with.
  std::string modulus() const { return loginServerModulus(); }
  ZjMemberAnswer signInMember() {
    return send(buildPasswordLoginBody(header(), sandbox::MemberService::kMemberName,
                                       wrapPassword(sandbox::MemberService::kMemberPassword, modulus()), kPeer, "",
                                       "", modulus()));
  }
};

Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

// A set makes the comparison independent of order and reports extra names as well as absent ones.
// The value must be an object or null; null gives an empty set.
std::set<std::string> names(const Json::Value& v) {
  auto n = v.getMemberNames();
  return {n.begin(), n.end()};
}

// The eleven members shared by the sign-in forms. Session commands carry fewer, so their expected
// sets are built from this one by removal or from a shorter list.
const std::set<std::string> kSignInHeader = {"protocolVersion", "sdkVersion", "sequenceNo",  "platformVersion",
                                             "isCompressed",    "businessType", "clientVersion", "timeStamp",
                                             "devicesign",      "appName",      "cmdID"};
// Takes its first set by value, so the shared constants stay unchanged. For the password form, 11
// header names and 8 login names give 19.
std::set<std::string> with(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}
std::set<std::string> without(std::set<std::string> a, const std::set<std::string>& b) {
  for (auto& n : b) a.erase(n);
  return a;
}

}  // namespace

TEST_F(MemberWire, EveryRequestFormAsTheServiceReceivesIt) {
  // The name equals the decimal user ID because the stored credential form sends the ID as
  // userName. The account has to exist before the "device account" form is sent.
  sandbox::MemberAccount device;
  device.userId = 10003;
  device.name = "10003";
  device.password = "device-psw";
  device.deviceAccount = true;
  operatorServices.memberService().addAccount(device);
  std::unique_ptr<zjexternal::ZjCrypto> crypto(zjexternal::createCrypto());

  ZjMemberAnswer first = signInMember();
  // Stops the test on a refused sign-in, before the answer's JSON is dereferenced for the session
  // and login key.
  ASSERT_EQ(first.result, 0);
  const uint64_t uid = sandbox::MemberService::kMemberUserId;
  const std::string session = stringMember(*first.json, "sessionID").value_or("");
  const std::string loginKey = stringMember(*first.json, "loginKey").value_or("");
  ASSERT_FALSE(session.empty());
  ASSERT_FALSE(loginKey.empty());
  // Issued for business type 99, the same number the hand-over form names as
  // sessionFromBusinesstype.
  const std::string other = operatorServices.memberService().issueSession(uid, 99);

  const std::set<std::string> loginMembers = {"userName", "loginType", "sessionID", "passWord",
                                              "peerID",   "verifyKey", "verifyCode", "rsaKey"};
  const std::set<std::string> sessionHeader = {"protocolVersion", "sequenceNo",    "platformVersion", "isCompressed",
                                               "businessType",    "clientVersion", "cmdID"};
  // One row per request form. The body is a function, so it is built just before sending, and
  // check holds what applies to that form alone, while the loop tests the common members.
  struct Form {
    const char* what;
    std::function<std::string()> body;
    int cmd;
    std::set<std::string> members;
    std::function<void(const Json::Value&)> check;
  };
  // Wrapped once and shared, so the checks can compare passWord with the exact text that was put
  // in.
  const std::string wrapped = wrapPassword(sandbox::MemberService::kMemberPassword, modulus());
  const std::vector<Form> forms = {
      {"password", [&] { return buildPasswordLoginBody(header(), "vip_member", wrapped, kPeer, "", "", modulus()); },
       1, with(kSignInHeader, loginMembers),
       [&](const Json::Value& r) {
         EXPECT_EQ(r["loginType"], 0);
         EXPECT_EQ(r["sessionID"], "");
         EXPECT_EQ(r["verifyKey"], "");
         EXPECT_EQ(r["verifyCode"], "");
         EXPECT_EQ(r["passWord"], wrapped);
         EXPECT_EQ(r["rsaKey"]["e"], "010001");
         EXPECT_EQ(r["rsaKey"]["n"], modulus());
         // The digest covers the exponent text followed directly by the modulus text, with no
         // separator.
         EXPECT_EQ(r["rsaKey"]["md5"], crypto->md5Hex("010001" + modulus()));
         EXPECT_EQ(r["peerID"], kPeer);
       }},
      {"password with a code",
       [&] { return buildPasswordLoginBody(header(), "vip_member", wrapped, kPeer, "KEY1", "8888", modulus()); }, 1,
       with(kSignInHeader, loginMembers),
       [&](const Json::Value& r) {
         EXPECT_EQ(r["verifyKey"], "KEY1");
         EXPECT_EQ(r["verifyCode"], "8888");
       }},
      {"stored credential", [&] { return buildStoredLoginBody(header(), uid, wrapped, kPeer, modulus()); }, 1,
       with(kSignInHeader, loginMembers),
       [&](const Json::Value& r) {
         // The numeric ID travels as decimal text in userName, and loginType is 1 here against 0
         // for a typed password.
         EXPECT_EQ(r["userName"], "10001");
         EXPECT_EQ(r["loginType"], 1);
         EXPECT_EQ(r["passWord"], wrapped);
         EXPECT_EQ(r["verifyKey"], "");
       }},
      {"device account",
       [&] { return buildStoredLoginBody(header(), 10003, crypto->rsaEncrypt("device-psw", modulus()), kPeer, modulus()); },
       1, with(kSignInHeader, loginMembers), [&](const Json::Value& r) { EXPECT_EQ(r["userName"], "10003"); }},
      {"stored login key", [&] { return buildLoginKeyLoginBody(header(), uid, kPeer, loginKey); }, 45,
       with(kSignInHeader, {"userName", "passWord", "loginType", "peerID", "loginKey"}),
       [&](const Json::Value& r) {
         EXPECT_EQ(r["loginType"], 1);
         // The login key is the credential in this form, yet passWord must still be present as an
         // empty string.
         EXPECT_EQ(r["passWord"], "");
         EXPECT_EQ(r["userName"], "10001");
       }},
      {"session hand-over", [&] { return buildSessionLoginBody(header(), uid, other, 2, 99); }, 41,
       with(kSignInHeader, {"userID", "sessionID", "sessionType", "sessionFromBusinesstype"}),
       [&](const Json::Value& r) {
         // The hand-over sends userID as text, unlike the session commands further down, which
         // send a number.
         EXPECT_TRUE(r["userID"].isString());
         EXPECT_EQ(r["userID"], "10001");
         EXPECT_EQ(r["sessionType"], 2);
         EXPECT_EQ(r["sessionFromBusinesstype"], 99);
       }},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    const std::string sent = f.body();
    ZjMemberAnswer answer = send(sent);
    EXPECT_EQ(answer.result, 0);
    const std::string body = received();
    EXPECT_EQ(body, sent);
    // Needed before the next check: on an empty body, size() - 1 wraps to the value find returns
    // for "not found", and the comparison would pass.
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.find('\n'), body.size() - 1) << "one line feed, at the end";
    const Json::Value r = parse(body);
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    // Parsing and writing again gives the text without spaces and with sorted keys, so equality
    // with the received body proves that layout. The writer adds no final line feed, hence the one
    // appended here.
    EXPECT_EQ(Json::writeString(w, r) + "\n", body) << "compact, members sorted by key";
    EXPECT_EQ(names(r), f.members);
    EXPECT_EQ(r["cmdID"], f.cmd);
    EXPECT_EQ(r["sdkVersion"], 53);
    // JsonCpp compares types as well as values, so this must be text while sdkVersion and the
    // other plain numbers here must be numbers.
    EXPECT_EQ(r["protocolVersion"], "109");
    EXPECT_EQ(r["sequenceNo"], 7);
    EXPECT_EQ(r["platformVersion"], 1);
    EXPECT_EQ(r["isCompressed"], 0);
    EXPECT_EQ(r["businessType"], 75);
    EXPECT_EQ(r["clientVersion"], "3.2.0.1");
    EXPECT_EQ(r["timeStamp"], 1768464000);
    EXPECT_EQ(r["appName"], "IOS-com.dorvik.velnoria");
    f.check(r);
  }
  EXPECT_EQ(operatorServices.secureServer().requests("/").back().header("User-Agent"),
            "iOS-async-http/zj-acc-sdk/version-1.1.12.53");

  // The session commands of the signed-in user; 9 last.
  ZjMemberAnswer latest = signInMember();
  // The loop above has signed the same user in again since the first sign-in, so the session
  // commands use the session from this newest one.
  const std::string live = stringMember(*latest.json, "sessionID").value_or("");
  // Rows are sent in table order, and all four use the same session, so sign-out has to follow the
  // commands that still need it.
  const std::vector<Form> sessionForms = {
      {"user information", [&] { return buildUserInfoBody(header(), 14, uid, live); }, 3,
       with(without(kSignInHeader, {"timeStamp"}), {"vasid", "userID", "sessionID", "extensionList"}),
       [&](const Json::Value& r) {
         EXPECT_EQ(r["vasid"], 14);
         const Json::Value& list = r["extensionList"];
         // Leaves only this check function when it fails, which protects the indexed reads below;
         // the loop then goes on with the next form. The list keeps its repeated entry: vipLevel
         // stands at both 15 and 21.
         ASSERT_EQ(list.size(), 28u);
         EXPECT_EQ(list[0], "rank");
         EXPECT_EQ(list[15], "vipLevel");
         EXPECT_EQ(list[21], "vipLevel");
         EXPECT_EQ(list[27], "register");
       }},
      {"server lists", [&] { return buildServerListBody(header(), uid, live); }, 17,
       with(sessionHeader, {"devicesign", "userID", "sessionID"}), [](const Json::Value&) {}},
      {"keep-alive", [&] { return buildKeepAliveBody(header(), uid, live); }, 11,
       with(sessionHeader, {"userID", "sessionID"}), [](const Json::Value&) {}},
      {"sign-out", [&] { return buildLogoutBody(header(), uid, live); }, 9, with(sessionHeader, {"userID", "sessionID"}),
       [](const Json::Value&) {}},
  };
  for (const auto& f : sessionForms) {
    SCOPED_TRACE(f.what);
    ZjMemberAnswer answer = send(f.body());
    EXPECT_EQ(answer.result, 0);
    const Json::Value r = parse(received());
    EXPECT_EQ(names(r), f.members);
    EXPECT_EQ(r["cmdID"], f.cmd);
    EXPECT_TRUE(r["userID"].isUInt64()) << "a number";
    EXPECT_EQ(r["userID"].asUInt64(), uid);
    EXPECT_EQ(r["sessionID"], live);
    // Of these four forms only the user information request carries sdkVersion; for the others the
    // lookup would give null and the comparison would fail.
    if (r.isMember("sdkVersion")) {
      EXPECT_EQ(r["sdkVersion"], 53);
    }
    f.check(r);
  }
}

// Each refused case departs from the accepted first row in one respect, so the result code shows
// which check answered: 12 for the sign, 3 for the password, 9 for the key.
TEST_F(MemberWire, DeviceSignAndPasswordAcceptedOnlyAsMade) {
  std::unique_ptr<zjexternal::ZjCrypto> crypto(zjexternal::createCrypto());
  const std::string wrapped = wrapPassword(sandbox::MemberService::kMemberPassword, modulus());
  // Always changes the character: '0' becomes '1' and anything else becomes '0'. The position must
  // lie inside the text, and the caller's string is untouched because it is passed by value.
  auto alter = [](std::string text, size_t at) {
    text[at] = text[at] == '0' ? '1' : '0';
    return text;
  };
  ZjMemberRequestHeader badSign = header();
  badSign.deviceSign = alter(badSign.deviceSign, 60);
  ZjMemberRequestHeader badDevice = header();
  badDevice.deviceSign = alter(badDevice.deviceSign, 10);
  // The setting's built-in modulus, not the one the sandbox gives out. The last case both encrypts
  // with it and announces it, so the request agrees with itself and is still refused, with 9 and
  // not 3.
  const std::string placeholder = settings::kRsaModulus.builtIn;
  struct Case {
    const char* what;
    ZjMemberRequestHeader h;
    std::string password;
    std::string modulus;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"as made", header(), wrapped, modulus(), 0},
      {"sign altered", badSign, wrapped, modulus(), 12},
      {"device half of the sign altered", badDevice, wrapped, modulus(), 12},
      {"signed with another key", header(7, "ffffffffffffffffffffffffffffffff"), wrapped, modulus(), 12},
      {"password altered", header(), alter(wrapped, 100), modulus(), 3},
      {"password of another text", header(), wrapPassword("vip1234567", modulus()), modulus(), 3},
      {"the MD5 left out", header(), crypto->rsaEncrypt(sandbox::MemberService::kMemberPassword, modulus()), modulus(), 3},
      {"another server's key", header(), wrapPassword(sandbox::MemberService::kMemberPassword, placeholder),
       placeholder, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZjMemberAnswer a = send(buildPasswordLoginBody(c.h, "vip_member", c.password, kPeer, "", "", c.modulus));
    EXPECT_EQ(a.result, c.result);
    if (c.result != 0) {
      // For refusals by the service the result passes unchanged into errorCode; the raw answers
      // tested further down show where the two differ.
      ZjLoginErrorInfo error = makeLoginErrorInfo(a);
      EXPECT_EQ(error.errorCode, c.result);
      EXPECT_FALSE(error.errorDesc.empty());
    }
  }
}

TEST_F(MemberWire, SignInAnswerFillsTheUserRecordWithTheServiceEncodings) {
  ZjMemberAnswer a = signInMember();
  ASSERT_EQ(a.result, 0);
  ZjUserInfo user;
  user.readAnswer(*a.json);
  EXPECT_EQ(user.getUserID(), sandbox::MemberService::kMemberUserId);
  EXPECT_EQ(user.getUserName(), "vip_member");
  // Compared byte for byte, because the record keeps the name unconverted. The same answer carries
  // the personal sign in UTF-8, so text fields cannot be assumed to share one encoding.
  EXPECT_EQ(user.getNickName(), "\xBB\xE1\xD4\xB1\xD0\xA1\xC3\xF7") << "GB 18030 bytes as sent";
  EXPECT_EQ(user.getCity(), "\xC9\xEE\xDB\xDA");
  EXPECT_EQ(user.getPersonalSign(), "提速生活") << "UTF-8";
  EXPECT_EQ(user.getIsVip(), 1);
  EXPECT_EQ(user.getVasType(), 2);
  EXPECT_EQ(user.getOtherIsVip(), 1);
  EXPECT_EQ(user.getSessionID().size(), 32u);
  EXPECT_FALSE(user.getJumpKey().empty());

  // The non-member has no report of a second membership.
  ZjMemberAnswer b = send(buildPasswordLoginBody(header(), sandbox::MemberService::kNonMemberName,
                                                 wrapPassword(sandbox::MemberService::kNonMemberPassword, modulus()),
                                                 kPeer, "", "", modulus()));
  ASSERT_EQ(b.result, 0);
  // Reads into the record already filled for the member, so the zeros below also prove that the
  // earlier 1 in isVip and otherIsVip does not survive a second answer.
  user.readAnswer(*b.json);
  EXPECT_EQ(user.getUserID(), sandbox::MemberService::kNonMemberUserId);
  EXPECT_EQ(user.getIsVip(), 0);
  EXPECT_EQ(user.getOtherIsVip(), 0);
  EXPECT_FALSE(user.getInnerErrDes().empty());
}

TEST_F(MemberWire, RawAnswersTakeTheFailurePaths) {
  // The two numbers are separate: result is what reading the answer gives, errorCode is what the
  // login error info made from it reports.
  struct Case {
    const char* what;
    sandbox::Answer answer;
    int32_t result;
    int32_t errorCode;
  };
  auto raw = [](int status, const std::string& body, bool drop = false) {
    sandbox::Answer a;
    a.status = status;
    a.contentType = "text/plain";
    a.body = body;
    a.dropConnection = drop;
    return a;
  };
  // A status other than 200 wins over the body: 503 with errorCode 0 inside still gives 105, and
  // the status becomes the reported code. A dropped connection has no status, so 0 is reported. An
  // errorCode that is absent or is text counts as 1, so the text "0" is not success.
  const std::vector<Case> cases = {
      {"never 200", raw(503, R"({"errorCode":0})"), 105, 503},
      {"not JSON", raw(200, "<html>upgrading</html>"), 104, -1},
      {"no errorCode", raw(200, R"({"userID":1})"), 1, 1},
      {"errorCode as a text", raw(200, R"({"errorCode":"0"})"), 1, 1},
      {"no answer at all", raw(200, "", true), 105, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before the sign-in, which then receives the queued answer in place of the
    // service's own. The request itself is valid, so the outcome depends on the answer alone.
    operatorServices.secureServer().enqueue("/", c.answer);
    ZjMemberAnswer a = signInMember();
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(makeLoginErrorInfo(a).errorCode, c.errorCode);
  }
  EXPECT_EQ(signInMember().result, 0) << "the service answers again once the queue is empty";
}
