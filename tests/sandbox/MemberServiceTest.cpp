// The sandbox's member service, spoken to as a client would, with requests built here by hand.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <unicode/ucnv.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "member/MemberVipStatus.h"
#include "member/core/ZjMemberSettings.h"
#include "sandbox/MemberService.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/TestCA.h"
#include "zjexternal/src/ZjCrypto.h"

using sandbox::MemberService;

namespace {

// Checks the member service from outside: the fixture builds JSON commands by hand, posts them
// over TLS and compares the errorCode and members of the answers. Tests also reach into the
// service directly, to add or change accounts, end sessions or set the clock, and then look for
// the effect in the next answer. Most commands need a session or login key taken from an earlier
// sign-in, so the order of the posts matters. A malformed command is refused by HTTP status 400, a
// well-formed one that fails by a nonzero errorCode under status 200. The last test restarts the
// service on a folder instead.
constexpr char kBundle[] = "com.example.app";

// GoogleTest builds a new fixture for each test, so accounts, sessions and the clock start afresh.
// The reference to the service is declared after the sandbox that owns it, because members are
// initialised in order of declaration.
struct MemberServiceTest : ::testing::Test {
  sandbox::OperatorSandbox operatorServices;
  MemberService& service = operatorServices.memberService();
  std::unique_ptr<zjexternal::ZjCrypto> crypto{zjexternal::createCrypto()};

  // The sign is "div101.", then the MD5 of the device text, then the MD5 of a SHA-1 over that
  // hash, the bundle, "75" and the key: 7 + 32 + 32 = 71 characters. The bundle and "75" repeat
  // the request's appName (without "IOS-") and businessType, so a change there has to be made here
  // too. Passing another key changes only the last 32 characters.
  std::string sign(const std::string& key = zjmember::settings::value(zjmember::settings::kSignKey)) {
    const std::string h1 = crypto->md5Hex("DEVICE");
    return "div101." + h1 + crypto->md5Hex(crypto->sha1Hex(h1 + kBundle + "75" + key));
  }
  // A request of the command with the header members it carries.
  Json::Value request(int cmd) {
    // As the tests use them, 1 signs in by password, 3 reads the user information, 9 signs out, 11
    // keeps a session alive, 17 fetches server lists, 41 takes over a session, 43 brings an
    // outside token and 45 signs in by login key.
    Json::Value r;
    r["protocolVersion"] = "109";
    r["sequenceNo"] = 1;
    r["platformVersion"] = 1;
    r["isCompressed"] = 0;
    r["businessType"] = 75;
    r["clientVersion"] = "3.2.0.1";
    r["cmdID"] = cmd;
    // The header shrinks by command: 9 and 11 go without sign, SDK version and application name,
    // while 17 is signed but lacks the other two.
    if (cmd != 9 && cmd != 11) r["devicesign"] = sign();
    if (cmd != 9 && cmd != 11 && cmd != 17) {
      r["sdkVersion"] = 53;
      r["appName"] = std::string("IOS-") + kBundle;
    }
    if (cmd == 1 || cmd == 41 || cmd == 43 || cmd == 45) r["timeStamp"] = 1768464000;
    return r;
  }
  Json::Value passwordSignIn(const std::string& name, const std::string& password) {
    Json::Value r = request(1);
    // Read from the service for each request, as a service without a state folder makes a new key
    // pair.
    const std::string n = service.modulusHex();
    r["userName"] = name;
    r["loginType"] = 0;
    r["sessionID"] = "";
    // The password is hashed first and the hex text of the hash is then encrypted, so the plain
    // password never enters the request.
    r["passWord"] = crypto->rsaEncrypt(crypto->md5Hex(password), n);
    r["peerID"] = "P";
    r["verifyKey"] = "";
    r["verifyCode"] = "";
    r["rsaKey"]["e"] = "010001";
    r["rsaKey"]["n"] = n;
    // The hash covers the exponent's and the modulus's hex texts joined in that order, not their
    // bytes.
    r["rsaKey"]["md5"] = crypto->md5Hex("010001" + n);
    return r;
  }
  Json::Value sessionRequest(int cmd, uint64_t userId, const std::string& session) {
    Json::Value r = request(cmd);
    r["userID"] = Json::UInt64(userId);
    r["sessionID"] = session;
    // Command 3 alone names the service whose membership is asked for.
    if (cmd == 3) r["vasid"] = 14;
    return r;
  }
  // The raw answer: status and body.
  std::pair<int, std::string> postRaw(const std::string& method, const std::string& body) {
    httplib::SSLClient client("127.0.0.1", operatorServices.secureServer().port());
    // The server's certificate is verified against the sandbox's own CA, so the client needs this
    // file before it connects.
    client.set_ca_cert_path(sandbox::TestCA::instance().caFile().c_str());
    client.enable_server_certificate_verification(true);
    auto res = method == "GET" ? client.Get("/") : client.Post("/", body, "application/json");
    // When no answer came the status is 0, which fails a check for 200 or 400 without touching an
    // empty result.
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
  }
  Json::Value post(const Json::Value& body) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;  // GB 18030 bytes as they are
    // The text ends in a newline here, while the strict-JSON test posts the same kind of command
    // without one; the service takes both.
    auto [status, text] = postRaw("POST", Json::writeString(w, body) + "\n");
    // A refusal by HTTP status fails here, so callers compare only errorCode. Tests that expect a
    // 400 call postRaw() instead.
    EXPECT_EQ(status, 200) << text;
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
  }
  Json::Value signInMember() { return post(passwordSignIn(MemberService::kMemberName, MemberService::kMemberPassword)); }
};

std::string gb18030(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  // GB 18030 needs at most four bytes a character and a character has at least one byte in UTF-8,
  // so four times the length is enough. The result is then cut to the length the converter
  // returns: "小明" is 6 bytes, gets room for 24 and ends as 4.
  std::string out(utf8.size() * 4, '\0');
  out.resize(static_cast<size_t>(ucnv_convert("gb18030", "utf-8", out.data(), static_cast<int32_t>(out.size()),
                                              utf8.data(), static_cast<int32_t>(utf8.size()), &status)));
  return out;
}

}  // namespace

TEST_F(MemberServiceTest, SignInRules) {
  sandbox::MemberAccount chinese;
  chinese.userId = 20001;
  chinese.name = "小明";
  chinese.password = "pw";
  service.addAccount(chinese);
  // The locked and flagged accounts are copies of the first and share its password "pw"; each
  // needs its own id and name to be a separate account.
  sandbox::MemberAccount locked = chinese;
  locked.userId = 20002;
  locked.name = "locked";
  locked.locked = true;
  service.addAccount(locked);
  sandbox::MemberAccount flagged = chinese;
  flagged.userId = 20003;
  flagged.name = "flagged";
  flagged.needsVerifyCode = true;
  service.addAccount(flagged);

  struct Case {
    const char* what;
    std::function<Json::Value()> request;
    int errorCode;
  };
  // The requests are functions, built when their case runs. Each error case starts from a sign-in
  // that would succeed and spoils one thing, so the code in the answer can be put down to that
  // change.
  const std::vector<Case> cases = {
      {"the default member", [&] { return passwordSignIn("vip_member", "vip123456"); }, 0},
      {"the default non-member", [&] { return passwordSignIn("free_user", "free123456"); }, 0},
      {"a name sent in GB 18030", [&] { return passwordSignIn(gb18030("小明"), "pw"); }, 0},
      {"a name sent in UTF-8", [&] { return passwordSignIn("小明", "pw"); }, 0},
      {"unknown account", [&] { return passwordSignIn("nobody", "vip123456"); }, 2},
      {"wrong password", [&] { return passwordSignIn("vip_member", "vip1234567"); }, 3},
      {"password not wrapped",
       [&] {
         Json::Value r = passwordSignIn("vip_member", "vip123456");
         // Answered like a wrong password: the service does not accept the plain text even though
         // it is the right one.
         r["passWord"] = "vip123456";
         return r;
       },
       3},
      {"a sign made with another key",
       [&] {
         Json::Value r = passwordSignIn("vip_member", "vip123456");
         r["devicesign"] = sign("another key");
         return r;
       },
       12},
      {"a sign of another form",
       [&] {
         Json::Value r = passwordSignIn("vip_member", "vip123456");
         // Dropping 7 characters removes "div101.", so only the prefix differs and both hashes
         // stay correct.
         r["devicesign"] = "div100." + r["devicesign"].asString().substr(7);
         return r;
       },
       12},
      {"an application name of another form",
       [&] {
         Json::Value r = passwordSignIn("vip_member", "vip123456");
         r["appName"] = kBundle;
         return r;
       },
       11},
      {"a key the service does not hold",
       [&] {
         Json::Value r = passwordSignIn("vip_member", "vip123456");
         // Only the announced modulus changes. The password is still wrapped with the service's
         // own key, so code 9 speaks of the key and not of the password.
         r["rsaKey"]["n"] = zjmember::settings::kRsaModulus.builtIn;
         return r;
       },
       9},
      {"a header member of the wrong type",
       [&] {
         Json::Value r = passwordSignIn("vip_member", "vip123456");
         // The right value as a text instead of a number gets 13, the same code as a missing
         // member.
         r["businessType"] = "75";
         return r;
       },
       13},
      {"a locked account", [&] { return passwordSignIn("locked", "pw"); }, 7},
      {"a flagged account without its code", [&] { return passwordSignIn("flagged", "pw"); }, 6},
      {"a flagged account with its code",
       [&] {
         Json::Value r = passwordSignIn("flagged", "pw");
         r["verifyKey"] = "K";
         r["verifyCode"] = "8888";
         return r;
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json::Value answer = post(c.request());
    EXPECT_EQ(answer["errorCode"], c.errorCode);
    if (c.errorCode == 0) {
      EXPECT_EQ(answer["sessionID"].asString().size(), 32u);
      EXPECT_FALSE(answer["loginKey"].asString().empty());
    } else {
      EXPECT_TRUE(answer["errorDesc"].isString());
    }
    if (c.errorCode == 6) {
      // A match of rfind at position 0 means "starts with"; the port after the colon differs from
      // run to run.
      EXPECT_TRUE(answer["errorDescUrl"].asString().rfind("https://127.0.0.1:", 0) == 0);
      EXPECT_EQ(answer["verifyType"], "MEA");
    }
  }

  for (const char* member : {"protocolVersion", "sdkVersion", "sequenceNo", "platformVersion", "isCompressed",
                             "businessType", "clientVersion", "timeStamp", "devicesign", "appName"}) {
    // Built anew for each round, so that exactly one member is missing. A missing devicesign gets
    // 13 here, where a wrong one gets 12 above.
    Json::Value r = passwordSignIn("vip_member", "vip123456");
    r.removeMember(member);
    EXPECT_EQ(post(r)["errorCode"], 13) << "without " << member;
  }
  // "S" is no session the service issued, which alone would give 1. The answer 13 shows that the
  // header is checked before the session.
  Json::Value keepAlive = sessionRequest(11, 10001, "S");
  keepAlive.removeMember("clientVersion");
  EXPECT_EQ(post(keepAlive)["errorCode"], 13);
}

TEST_F(MemberServiceTest, AnswersCarryTheRecordInTheServiceEncodings) {
  Json::Value a = signInMember();
  ASSERT_EQ(a["errorCode"], 0);
  EXPECT_EQ(a["userID"].asUInt64(), MemberService::kMemberUserId);
  // The nickname and pay name come back as GB 18030 bytes, the personal sign as UTF-8, so a client
  // cannot decode the whole answer with one encoding.
  EXPECT_EQ(a["nickName"].asString(), gb18030("会员小明"));
  EXPECT_EQ(a["payName"].asString(), gb18030("月付会员"));
  EXPECT_EQ(a["personalSign"].asString(), "提速生活");
  EXPECT_EQ(a["isVip"], MemberVipStatuses::active);
  EXPECT_EQ(a["other_isVip"], MemberVipStatuses::active);
  EXPECT_FALSE(a["jumpKey"].asString().empty());
  Json::Value b = post(passwordSignIn("free_user", "free123456"));
  EXPECT_EQ(b["isVip"], MemberVipStatuses::notMember);
  EXPECT_TRUE(b["innerErrDes"].isString());
}

// Memberships are judged by the sandbox's clock: once the operator's day (UTC+8) of a membership's
// end is over, the sign-in's and the user information's answers say it lapsed (the product
// membership, and a super one of vasType 5), the end dates as they were; the record itself keeps
// what was credited.
TEST_F(MemberServiceTest, AMembershipLapsesOnceItsEndDayIsOverOnTheSandboxsClock) {
  const uint64_t uid = MemberService::kMemberUserId;
  const int active = MemberVipStatuses::active, lapsed = MemberVipStatuses::notMember;
  struct Case {
    const char* what;
    // Midnight in UTC+8 is 16:00 UTC the day before. So 1901203200, which is 2030-03-31 16:00 UTC,
    // already counts as April 1st there, and the membership ending on March 31st has lapsed; one
    // second earlier it is active. Adding 15 days, 1296000 seconds, gives 1902499200, the same
    // boundary for April 15th.
    double now;  // the sandbox's clock, seconds since 1970
    int vasType;
    int isVip, otherIsVip;  // as answered
  };
  // The product membership ends on 2030-03-31, the main one on 2030-04-15 (days in UTC+8).
  const Case cases[] = {
      {"the product membership's last second (23:59:59 in UTC+8)", 1901203199, 5, active, active},
      {"the next day at midnight in UTC+8", 1901203200, 5, active, lapsed},
      {"the super membership's last second", 1902499199, 5, active, lapsed},
      {"the day after the super membership's end", 1902499200, 5, lapsed, lapsed},
      {"a normal membership past its end (the operator's to end)", 1902499200, 2, active, lapsed},
      {"back before both ends", 1901160000, 5, active, active},
  };
  // The cases share one account and one clock. The last one sets the clock back after both
  // memberships lapsed and finds them active, so the lapse is worked out for each answer and not
  // stored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service.updateAccount(uid, [&](sandbox::MemberAccount& a) {
      a.profile["isVip"] = active;
      a.profile["vasType"] = c.vasType;
      a.profile["expireDate"] = "20300415";
      a.profile["other_isVip"] = active;
      a.profile["other_expireDate"] = "20300331";
    });
    // Set before the sign-in, because the sign-in's answer is judged by this clock too.
    operatorServices.clock().set(c.now);
    const Json::Value signedIn = signInMember();
    ASSERT_EQ(signedIn["errorCode"], 0);
    const Json::Value info = post(sessionRequest(3, uid, signedIn["sessionID"].asString()));
    ASSERT_EQ(info["errorCode"], 0);
    for (const Json::Value& answer : {signedIn, info}) {
      EXPECT_EQ(answer["isVip"], c.isVip);
      EXPECT_EQ(answer["other_isVip"], c.otherIsVip);
      EXPECT_EQ(answer["expireDate"], "20300415");
      EXPECT_EQ(answer["other_expireDate"], "20300331");
    }
    // Read straight from the service, past the answers: both flags must still be active even where
    // the answers said lapsed.
    const Json::Value kept = service.account(uid)->profile;
    EXPECT_EQ(kept["isVip"], active);
    EXPECT_EQ(kept["other_isVip"], active) << "the record keeps what was credited";
  }
}

TEST_F(MemberServiceTest, SessionsLiveUntilSignOutOrANewerSignIn) {
  const uint64_t uid = MemberService::kMemberUserId;
  const std::string first = signInMember()["sessionID"].asString();
  Json::Value info = post(sessionRequest(3, uid, first));
  EXPECT_EQ(info["errorCode"], 0);
  EXPECT_EQ(info["vipLevel"], 3);
  EXPECT_EQ(post(sessionRequest(3, MemberService::kNonMemberUserId, first))["errorCode"], 1) << "another user's session";
  // A keep-alive for a live session says so by leaving shouldKick out, not by sending it as 0.
  Json::Value quiet = post(sessionRequest(11, uid, first));
  EXPECT_EQ(quiet["errorCode"], 0);
  EXPECT_FALSE(quiet.isMember("shouldKick"));

  Json::Value lists = post(sessionRequest(17, uid, first));
  EXPECT_EQ(lists["errorCode"], 0);
  // The port is sent as a text and names the server the fixture itself talks to.
  EXPECT_EQ(lists["loginSrvIpList"][0]["port"], std::to_string(operatorServices.secureServer().port()));
  EXPECT_EQ(lists["portalSrvIpList"][0]["type"], "https");

  // A newer sign-in of the account ends the first session.
  const std::string second = signInMember()["sessionID"].asString();
  Json::Value kicked = post(sessionRequest(11, uid, first));
  // A displaced session still gets errorCode 0 on a keep-alive, with the reason in shouldKick;
  // other commands on it get 1. A client that looks at errorCode alone would miss the kick.
  EXPECT_EQ(kicked["errorCode"], 0);
  EXPECT_EQ(kicked["shouldKick"], 1);
  EXPECT_EQ(post(sessionRequest(3, uid, first))["errorCode"], 1) << "a stale session";
  Json::Value alive = post(sessionRequest(11, uid, second));
  EXPECT_FALSE(alive.isMember("shouldKick"));
  EXPECT_FALSE(alive.isMember("msgType"));

  // A changed record is announced once.
  service.updateAccount(uid, [](sandbox::MemberAccount& a) { a.profile["vipLevel"] = 4; });
  // The first keep-alive after the change uses up the announcement, so the next line must find it
  // gone. The order of these two posts is the check.
  EXPECT_EQ(post(sessionRequest(11, uid, second))["msgType"], 1);
  EXPECT_FALSE(post(sessionRequest(11, uid, second)).isMember("msgType"));
  EXPECT_EQ(post(sessionRequest(3, uid, second))["vipLevel"], 4);

  // Signing out ends the session.
  EXPECT_EQ(post(sessionRequest(9, uid, second))["errorCode"], 0);
  EXPECT_EQ(post(sessionRequest(3, uid, second))["errorCode"], 1);
  // After a sign-out the keep-alive gets 1 as well, unlike a displaced session, which is told to
  // leave with errorCode 0.
  EXPECT_EQ(post(sessionRequest(11, uid, second))["errorCode"], 1);

  // A time-out that a test sets.
  const std::string third = signInMember()["sessionID"].asString();
  // The second argument comes back as shouldKick, so a test can tell this end from the 1 of a
  // newer sign-in.
  service.endSessions(uid, 2);
  EXPECT_EQ(post(sessionRequest(11, uid, third))["shouldKick"], 2);
  EXPECT_EQ(post(sessionRequest(11, uid, "no such session"))["errorCode"], 1);
}

TEST_F(MemberServiceTest, LoginKeysAndSessionHandOver) {
  const uint64_t uid = MemberService::kMemberUserId;
  const std::string key = signInMember()["loginKey"].asString();
  // Signs in with a login key in place of a password: passWord stays empty and userName carries
  // the numeric id as a text.
  auto byKey = [&](const std::string& k) {
    Json::Value r = request(45);
    r["userName"] = std::to_string(uid);
    r["passWord"] = "";
    r["loginType"] = 1;
    r["peerID"] = "P";
    r["loginKey"] = k;
    return post(r);
  };
  // Signing in by key replaces the key: the answer brings a new one, the service holds that one,
  // and the old one is refused with 14.
  Json::Value renewed = byKey(key);
  EXPECT_EQ(renewed["errorCode"], 0);
  const std::string newKey = renewed["newLoginKey"].asString();
  EXPECT_FALSE(newKey.empty());
  EXPECT_NE(newKey, key);
  EXPECT_EQ(service.loginKey(uid), newKey);
  EXPECT_EQ(byKey(key)["errorCode"], 14) << "the replaced key";
  EXPECT_EQ(byKey("")["errorCode"], 14);
  // The two refusals above did not spoil the current key.
  EXPECT_EQ(byKey(newKey)["errorCode"], 0);

  // The session is issued for business 99, and the hand-over has to name the same number: 98 is
  // refused with 1.
  const std::string gateway = service.issueSession(uid, 99);
  auto handOver = [&](const Json::Value& userId, int fromBusiness) {
    Json::Value r = request(41);
    r["userID"] = userId;
    r["sessionID"] = gateway;
    r["sessionType"] = 2;
    r["sessionFromBusinesstype"] = fromBusiness;
    return post(r);
  };
  EXPECT_EQ(handOver(std::to_string(uid), 98)["errorCode"], 1) << "from another business";
  EXPECT_EQ(handOver(Json::UInt64(uid), 99)["errorCode"], 2) << "the id goes as a text";
  // The two refused attempts left the gateway's session usable. Success gives a new session id
  // instead of passing the gateway's on.
  Json::Value taken = handOver(std::to_string(uid), 99);
  EXPECT_EQ(taken["errorCode"], 0);
  EXPECT_NE(taken["sessionID"].asString(), gateway);
  // Compared with the key the service holds now rather than with newKey, since a sign-in by key
  // replaces the key it used.
  EXPECT_EQ(taken["loginKey"].asString(), service.loginKey(uid));
}

TEST_F(MemberServiceTest, AnythingButACommandIsRefused) {
  EXPECT_EQ(postRaw("GET", "").first, 400);
  EXPECT_EQ(postRaw("POST", "not json").first, 400);
  // Valid JSON, but an array and not an object with a command.
  EXPECT_EQ(postRaw("POST", "[1]").first, 400);
  EXPECT_EQ(postRaw("POST", R"({"cmdID":77})").first, 400);
  // A command the service answers, in texts that only a lenient reader takes: the service reads
  // strict JSON, so a repeated member cannot hide another value, and deep nesting is refused
  // without an exception.
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  const std::string signIn = Json::writeString(w, passwordSignIn(MemberService::kMemberName, MemberService::kMemberPassword));
  // Shows that the unchanged text is accepted, so each refusal below is due to what was added to
  // it.
  ASSERT_EQ(postRaw("POST", signIn).first, 200);
  // The first text begins with cmdID 77 and has the sign-in's own cmdID 1 further on: a reader
  // that keeps the last value would sign the member in. Taking substr(1) drops the opening brace
  // that the new beginning supplies.
  const struct {
    std::string text, what;
  } notStrict[] = {
      {R"({"cmdID":77,)" + signIn.substr(1), "a repeated member"},
      {signIn + " // signed in", "a comment"},
      {signIn.substr(0, signIn.size() - 1) + ",}", "a trailing comma"},
      {std::string(100000, '[') + std::string(100000, ']'), "nesting past the reader's limit"},
  };
  for (const auto& c : notStrict) EXPECT_EQ(postRaw("POST", c.text).first, 400) << c.what;
  EXPECT_EQ(postRaw("POST", signIn).first, 200) << "the service goes on";
  Json::Value token = request(43);
  // Command 43 is known, so it is answered under status 200 with an errorCode, unlike the unknown
  // 77 above.
  EXPECT_EQ(post(token)["errorCode"], 10) << "the service knows no outside tokens";
}

TEST(MemberServiceState, AFolderKeepsKeyAccountsSessionsAndLoginKeys) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velnoria-member-state-" + std::to_string(::getpid()));
  // The process id keeps parallel runs apart; a folder left by an earlier run with the same id
  // would bring in old accounts and keys, so it is removed first.
  std::filesystem::remove_all(folder);
  std::string modulus, session, key;
  {
    // The inner scope ends this sandbox before the folder is opened again, so what follows can
    // come only from the files.
    sandbox::OperatorSandbox first(sandbox::ScriptedServer::Scheme::Http, folder.string());
    modulus = first.memberService().modulusHex();
    session = first.memberService().issueSession(MemberService::kMemberUserId, 75);
    first.memberService().updateAccount(MemberService::kNonMemberUserId,
                                        [](sandbox::MemberAccount& a) { a.locked = true; });
  }
  // The permission bits are masked with the group's, which must all be clear on the file with the
  // private key.
  EXPECT_EQ(std::filesystem::status(folder / "member-rsa-key.pem").permissions() & std::filesystem::perms::group_all,
            std::filesystem::perms::none);
  {
    MemberService again(folder.string());
    EXPECT_EQ(again.modulusHex(), modulus);
    auto sessions = again.sessions(MemberService::kMemberUserId);
    // Exactly the one session issued above, still live, with its id unchanged.
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, session);
    EXPECT_EQ(sessions[0].state, sandbox::MemberSessionState::Live);
    EXPECT_TRUE(again.account(MemberService::kNonMemberUserId)->locked);
    EXPECT_EQ(again.account(MemberService::kMemberUserId)->name, "vip_member");
  }
  MemberService fresh;
  EXPECT_NE(fresh.modulusHex(), modulus) << "without a folder: a new key pair";
  std::filesystem::remove_all(folder);
}
