// The member core's sign-ins against the sandbox's member service: what goes out, what is
// stored, what the listeners hear, failover over refusing servers, and the statistics records.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "member/core/ZjMemberFailover.h"
#include "platform/home/InjectedFaults.h"
#include "tests/member/MemberCoreTestSupport.h"
#include "zjexternal/src/ZjCrypto.h"
#include "zjexternal/src/ZjUtils.h"

using namespace zjmember;
using namespace membertest;

namespace {

// The sandbox's member service knows this account. A sign-in by name sends kName as it stands,
// while a sign-in by user id sends the id as text, "10001".
const std::string kName = sandbox::MemberService::kMemberName;
const std::string kPassword = sandbox::MemberService::kMemberPassword;

}  // namespace

// One password sign-in is followed from its refusal rules to the stored data. The listener's first
// entry gives the result, the server's command log shows what went out, and the member store is
// read last, once the follow-up requests have run.
TEST(ZjMemberSignIn, PasswordSignInStoresItsDataAndStartsServerListsAndKeepAlive) {
  MemberWorld w;
  const int64_t id = w.core->loginByUserName(kName, kPassword);
  ASSERT_GT(id, 0);
  // In flight or already signed in: every further sign-in is refused.
  EXPECT_EQ(w.core->loginByUserName(kName, kPassword), -1);
  EXPECT_EQ(w.core->loginByUserId(kMember), -1);
  EXPECT_EQ(w.core->loginByDeviceInfo(), -1);
  // -1 is the refusal value and an accepted request returns an id above 0. The refused calls must
  // also send nothing, or the exact command list checked further down would hold more than three
  // entries.
  EXPECT_EQ(w.core->loginBySessionId(kMember, "s", 1, 75), -1);

  const Heard heard = w.listener.at(0);
  EXPECT_EQ(heard.what, "login");
  EXPECT_EQ(heard.result, 0);
  EXPECT_EQ(heard.error.errorCode, 0);
  EXPECT_EQ(w.core->getStatus(), MemberStatusSignedIn);
  EXPECT_TRUE(w.core->isLogined());
  const ZjUserInfo user = w.core->getUserInfo();
  EXPECT_EQ(user.getUserID(), kMember);
  EXPECT_EQ(user.getUserName(), kName);
  EXPECT_FALSE(user.getSessionID().empty());

  // The keep-alive is the last of the three requests, so waiting for its first run means the log
  // already holds the server list request. Reading the log straight after the listener's result
  // could find it half filled.
  ASSERT_TRUE(w.core->waitKeepAliveRuns(1));
  const auto commands = w.commands();
  ASSERT_EQ(w.cmdIds(), (std::vector<int>{1, 17, 11})) << "sign-in, then the server lists, then the keep-alive";
  // Guards the fixed indexes below: commands[0] is the sign-in and commands[2] the keep-alive.
  ASSERT_GE(commands.size(), 3u);
  const Json::Value& signIn = commands[0].body;
  // The id returned to the caller is the sequence number sent to the server, which lets a test
  // match a request to its call.
  EXPECT_EQ(signIn["sequenceNo"].asInt64(), id);
  EXPECT_EQ(signIn["loginType"], 0);
  EXPECT_EQ(signIn["userName"], kName);
  // The password goes out wrapped with the login server's modulus. Comparing texts works because
  // wrapping the same password with the same modulus gives the same text again, and later tests
  // rely on that too.
  EXPECT_EQ(signIn["passWord"], wrapPassword(kPassword, loginServerModulus()));
  EXPECT_EQ(signIn["verifyKey"], "");
  EXPECT_EQ(signIn["devicesign"], w.core->getDeviceSign());
  EXPECT_EQ(commands[2].body["userID"].asUInt64(), kMember);
  EXPECT_EQ(commands[2].body["sessionID"], user.getSessionID());

  // The stored data: the user, the login key and the credential (the wrapped password as sent).
  const std::string sent = signIn["passWord"].asString();
  EXPECT_EQ(storedInteger(kMemberStoreName, kUserIdKey), static_cast<int64_t>(kMember));
  EXPECT_EQ(storedInteger(kMemberStoreName, kStorageVersionKey), 101);
  EXPECT_EQ(decryptStoredText(storedString(kMemberStoreName, loginKeyStoreKey(kMember))),
            w.services.memberService().loginKey(kMember));
  EXPECT_EQ(decryptStoredText(storedString(kMemberStoreName, credentialStoreKey(kMember))), sent);
  // The digest is made from the user id as text, the wrapped password and the vendor id. A later
  // sign-in by user id uses the stored credential only while this digest still matches it.
  EXPECT_EQ(storedString(kMemberStoreName, kSignDeviceDataKey), makeSignDeviceData("10001", sent, kVendor));
  EXPECT_EQ(storedString(kMemberStoreName, kLoginServerListKey),
            serverListJson({w.login().port()}) + "\n");
  // The time of the server list answer is stored in seconds. The tolerance of 60 allows for the
  // time that passes between storing and checking.
  EXPECT_NEAR(storedInteger(kMemberStoreName, kPortalUpdateTimeKey), zjexternal::currentTimeSeconds(), 60);
  EXPECT_TRUE(w.core->isHaveAutoLoginInfo());
}

// Each row breaks one precondition and keeps the others: init must have run, with a business type
// other than 0, a client version and a peer id. A core that misses one refuses every sign-in form
// tried here with -1.
TEST(ZjMemberSignIn, RequestsAreRefusedUnlessTheCoreIsReady) {
  MemberWorld w;
  struct Case {
    const char* what;
    bool init;
    int32_t businessType;
    std::string clientVersion, peerId;
  };
  const std::vector<Case> cases = {{"never initialised", false, 75, kClientVersion, kPeer},
                                   {"business type 0", true, 0, kClientVersion, kPeer},
                                   {"no client version", true, 75, "", kPeer},
                                   {"no peer id", true, 75, kClientVersion, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A core of its own is built for each row, because the one in MemberWorld is already set up
    // and ready. That one serves for the last checks, where being signed out is the reason for the
    // refusal.
    ZjMember core;
    core.setBundleId(kBundle);
    // The first row skips init altogether. The other three run it with one bad argument, which
    // leaves the core initialised but not ready, so their sign-out is accepted while the first
    // row's is refused.
    if (c.init) core.init(c.businessType, c.clientVersion, c.peerId, kAppName, kVendor, "key");
    EXPECT_FALSE(core.isReady());
    EXPECT_EQ(core.loginByUserName(kName, kPassword), -1);
    EXPECT_EQ(core.loginByUserName(kName, kPassword, "8888"), -1);
    EXPECT_EQ(core.loginByUserId(kMember), -1);
    EXPECT_EQ(core.loginBySessionId(kMember, "s", 1, 75), -1);
    EXPECT_EQ(core.loginByThirdSession(kMember, "s", 1, 75, 1), -1);
    EXPECT_EQ(core.loginByDeviceInfo(), -1);
    EXPECT_EQ(core.requestUserInfo(), -1);
    EXPECT_EQ(core.getStatus(), MemberStatusSignedOut);
    EXPECT_EQ(core.getUserInfo().getUserName(), "") << "a refused sign-in leaves the record alone";
    // A sign-out needs only an initialised core.
    EXPECT_EQ(core.logout() >= 0, c.init);
    core.uninit();
  }
  // Ready, but not signed in.
  EXPECT_EQ(w.core->requestUserInfo(14), -1);
  EXPECT_FALSE(w.core->isLogined());
}

// A sign-in by user id picks the best stored proof. With a login key it sends command 45. Without
// one it falls back to command 1 with the stored wrapped password, and when that is missing or
// does not match its digest the password goes out empty and the service answers 3.
TEST(ZjMemberSignIn, SignInByUserIdUsesTheStoredLoginKeyElseTheStoredCredential) {
  MemberWorld w;
  ASSERT_EQ(w.signInMember(), 0);
  const std::string wrapped = wrapPassword(kPassword, loginServerModulus());
  struct Case {
    const char* what;
    // Edits the member store after a good sign-in, so a row describes what it takes away. The
    // first row changes nothing.
    std::function<void(zjexternal::ZjKVStorage&)> change;
    int cmd;
    std::string passWord;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"a stored login key", [](zjexternal::ZjKVStorage&) {}, 45, "", 0},
      {"only the credential",
       [](zjexternal::ZjKVStorage& s) { s.remove(loginKeyStoreKey(kMember)); }, 1, wrapped, 0},
      {"a changed digest",
       [](zjexternal::ZjKVStorage& s) {
         s.remove(loginKeyStoreKey(kMember));
         // The credential itself stays in the store, but the digest no longer matches it. The
         // request therefore carries an empty password, just as if the credential had been
         // removed.
         s.setString(kSignDeviceDataKey, "0123");
       },
       1, "", 3},
      {"neither",
       [](zjexternal::ZjKVStorage& s) {
         s.remove(loginKeyStoreKey(kMember));
         s.remove(credentialStoreKey(kMember));
       },
       1, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start from a password sign-in's stored data, with the status back at 0.
    w.restartCore();
    // Clears what the row before left behind, and the password sign-in that follows writes a fresh
    // login key, credential and digest. Without this step one row's edits could decide the next
    // row's result.
    ASSERT_TRUE(w.core->cleanAutoLoginInfo());
    w.signedInMember();
    // Read before the sign-in under test, because a successful sign-in with the stored key makes
    // the service issue a new one. Afterwards the old value can be found only in the request that
    // was sent.
    const std::string keyBefore = w.services.memberService().loginKey(kMember);
    // A core that is signed in refuses another sign-in with -1, so it is restarted before the
    // store is edited and the sign-in by user id is made.
    w.restartCore();
    changeStore(kMemberStoreName, c.change);
    w.login().clearLog();
    // The listener keeps its entries across restarts, so the search for this row's result starts
    // behind the ones already heard. The server log was cleared instead, which is why its index
    // below is 0.
    const size_t before = w.listener.count();

    const int64_t id = w.core->loginByUserId(kMember);
    ASSERT_GT(id, 0);
    EXPECT_EQ(w.listener.next("login", before).result, c.result);
    const Command sent = w.signIns().at(0);
    EXPECT_EQ(sent.cmd, c.cmd);
    EXPECT_EQ(sent.body["sequenceNo"].asInt64(), id);
    // By user id, the id travels as text in "userName" with login type 1. A password sign-in sends
    // the real name with type 0.
    EXPECT_EQ(sent.body["userName"], "10001");
    EXPECT_EQ(sent.body["loginType"], 1);
    EXPECT_EQ(sent.body["passWord"], c.passWord);
    if (c.cmd == 45) {
      EXPECT_EQ(sent.body["loginKey"], keyBefore);
      EXPECT_FALSE(sent.body.isMember("rsaKey"));
      // The answer's new key replaced the stored one; the credential stayed.
      EXPECT_EQ(decryptStoredText(storedString(kMemberStoreName, loginKeyStoreKey(kMember))),
                w.services.memberService().loginKey(kMember));
      EXPECT_NE(w.services.memberService().loginKey(kMember), keyBefore);
      EXPECT_EQ(decryptStoredText(storedString(kMemberStoreName, credentialStoreKey(kMember))), wrapped);
    } else {
      // The public key goes along with command 1, even when the password is empty, and is left out
      // of command 45, which proves the user by the login key.
      EXPECT_EQ(sent.body["rsaKey"]["e"], "010001");
    }
  }
}

// Covers two sign-ins that send no password. The hand-over stores the user id and the login key
// but no credential or digest, and a stored-key sign-in whose answer brings no new key must leave
// the old one in place.
TEST(ZjMemberSignIn, SessionHandOverAndStoredKeyAnswersStoreOnlyTheirKeys) {
  MemberWorld w;
  // A session that another product handed out: the answer's login key is stored, no credential.
  const std::string session = w.services.memberService().issueSession(kMember, 99);
  const int64_t id = w.core->loginByThirdSession(kMember, session, 1, 99, 4);
  ASSERT_GT(id, 0);
  EXPECT_EQ(w.listener.at(0).result, 0);
  const Command sent = w.commands().at(0);
  EXPECT_EQ(sent.cmd, 41);
  EXPECT_EQ(sent.body["userID"], "10001") << "the hand-over alone sends the id as text";
  EXPECT_EQ(sent.body["sessionFromBusinesstype"], 99);
  EXPECT_EQ(storedInteger(kMemberStoreName, kUserIdKey), static_cast<int64_t>(kMember));
  // Keeps the encrypted text as it lies in the store. The last part of the test compares against
  // this same text to show that the entry was left as it was.
  const std::string key = storedString(kMemberStoreName, loginKeyStoreKey(kMember));
  EXPECT_EQ(decryptStoredText(key), w.services.memberService().loginKey(kMember));
  EXPECT_EQ(storedString(kMemberStoreName, credentialStoreKey(kMember)), "");
  EXPECT_EQ(storedString(kMemberStoreName, kSignDeviceDataKey), "");

  // A stored-key sign-in answered without "newLoginKey" keeps the stored key. The hand-over's
  // follow-ups (server lists, keep-alive) have gone out first, so none takes the queued answer.
  ASSERT_TRUE(w.core->waitKeepAliveRuns(1));
  w.restartCore();
  // This answer counts as a success because it has an integer error code 0, a user id above 0 and
  // a session id. It lacks just the new login key.
  w.answerSignIns({R"({"errorCode":0,"userID":10001,"sessionID":"S2"})"});
  // The log is not cleared here, so the number of sign-ins sent so far is the index at which the
  // next one will appear.
  const size_t sentBefore = w.signIns().size();
  ASSERT_GT(w.core->loginByUserId(kMember), 0);
  EXPECT_EQ(w.listener.next("login", 1).result, 0);
  // The sign-in's own command (the core's other requests may come before or after it).
  EXPECT_EQ(w.signIns().at(sentBefore).cmd, 45);
  EXPECT_EQ(storedString(kMemberStoreName, loginKeyStoreKey(kMember)), key);
  EXPECT_EQ(w.core->getUserInfo().getSessionID(), "S2");
}

// The flag tells whether a result code ends the stored credentials. Codes 3, 7, 12, 14 and 15
// clear them, while 2, 9 and 6 keep them, so a later automatic sign-in is still possible.
TEST(ZjMemberSignIn, FailuresThatEndTheStoredCredentialsClearThem) {
  MemberWorld w;
  const std::vector<std::pair<int32_t, bool>> cases = {{3, true},  {7, true},  {12, true}, {14, true},
                                                       {15, true}, {2, false}, {9, false}, {6, false}};
  for (const auto& [code, clears] : cases) {
    SCOPED_TRACE(code);
    // The first restart leaves the failed core of the row before, the password sign-in then stores
    // the credentials again, and the second restart gives a signed-out core that has only the
    // store to go by.
    w.restartCore();
    w.signedInMember();
    w.restartCore();
    ASSERT_TRUE(w.core->isHaveAutoLoginInfo());
    w.login().clearLog();
    // The answers differ in the code alone. That way the description, the link, the retry flag and
    // the verify type can be checked against the same values whatever the code is.
    w.answerSignIns({R"({"errorCode":)" + std::to_string(code) +
                     R"(,"errorDesc":"refused","errorDescUrl":"https://x/y","errorIsRetry":true,"verifyType":"MEA"})"});
    const size_t before = w.listener.count();
    ASSERT_GT(w.core->loginByUserId(kMember), 0);
    const Heard heard = w.listener.next("login", before);
    EXPECT_EQ(heard.result, code);
    EXPECT_EQ(heard.error.errorCode, code);
    EXPECT_EQ(heard.error.errorDesc, "refused");
    EXPECT_EQ(heard.error.errorDescUrl, "https://x/y");
    EXPECT_TRUE(heard.error.errorIsRetry);
    EXPECT_EQ(w.core->getStatus(), MemberStatusSignedOut);
    EXPECT_EQ(w.core->isHaveAutoLoginInfo(), !clears);
    // A cleared user id reads as 0. That differs from a store that was never written, where these
    // tests read -1, so code that looks for a stored user has to treat both as none.
    EXPECT_EQ(storedInteger(kMemberStoreName, kUserIdKey), clears ? 0 : static_cast<int64_t>(kMember));
    EXPECT_EQ(storedString(kMemberStoreName, credentialStoreKey(kMember)).empty(), clears);
    // The digest and the server lists stay.
    EXPECT_NE(storedString(kMemberStoreName, kSignDeviceDataKey), "");
    EXPECT_NE(storedString(kMemberStoreName, kLoginServerListKey), "");
    if (code == 6) {
      EXPECT_EQ(w.core->getVerifyType(), "MEA");
    }
  }
}

// Codes 8 and 16 are held back from the listeners once if a user is stored, and the sign-in is
// repeated with the stored credential. With two answers of 8 the requests have login types 0 and
// 1, and the listeners hear a single 8, from the second.
TEST(ZjMemberSignIn, ServerBusyRetriesOnceByTheStoredCredentialWhenAUserIsStored) {
  struct Case {
    const char* what;
    int32_t code;
    bool stored;
    std::vector<std::string> answers;  // queued in order; the member service answers the rest
    std::vector<int32_t> heard;        // the sign-in results the listeners hear
    std::vector<int> loginTypes;       // of the sign-in requests sent
  };
  const std::string busy8 = R"({"errorCode":8})", busy16 = R"({"errorCode":16})";
  const std::vector<Case> cases = {
      {"8, stored: the retry's success is heard", 8, true, {busy8}, {0}, {0, 1}},
      {"16, stored: likewise", 16, true, {busy16}, {0}, {0, 1}},
      {"8 twice: the second 8 is heard", 8, true, {busy8, busy8}, {8}, {0, 1}},
      {"8, nothing stored: heard at once", 8, false, {busy8}, {8}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberWorld w;
    if (c.stored) {
      // Leaves a user and a credential in the store, then returns to a signed-out core. This has
      // to come before the busy answers are queued, or the preparing sign-in would take them.
      w.signedInMember();
      w.restartCore();
      w.login().clearLog();
    }
    const size_t before = w.listener.count();
    w.answerSignIns(c.answers);
    // A password sign-in; the retry uses the credential stored by the earlier one.
    ASSERT_GT(w.core->loginByUserName(kName, kPassword), 0);
    for (size_t i = 0; i < c.heard.size(); ++i) EXPECT_EQ(w.listener.at(before + i).result, c.heard[i]);
    std::vector<int> loginTypes;
    for (const auto& command : w.commands()) {
      // Other commands are skipped, since a successful retry also sets off the server list and
      // keep-alive requests, and these may or may not be in the log by now.
      if (command.cmd == 1) loginTypes.push_back(command.body["loginType"].asInt());
    }
    EXPECT_EQ(loginTypes, c.loginTypes);
    // If the first busy answer had been passed on as well, the listeners would have one entry more
    // than the row expects.
    EXPECT_EQ(w.listener.count(), before + c.heard.size());
    if (c.stored) {
      // Entry 0 is the password sign-in and entry 1 the retry. The retry must carry the stored
      // wrapped password, because its login type 1 refers to the stored user.
      const std::string replayed = w.signIns().at(1).body["passWord"].asString();
      EXPECT_EQ(replayed, wrapPassword(kPassword, loginServerModulus()));
    }
  }
}

// Three groups of failure are kept apart. A body that cannot be parsed gives 104 with error code
// -1, JSON without an integer "errorCode" gives 1 for both values, and a failed transfer gives 105
// with the HTTP status, or 0 when no answer came.
TEST(ZjMemberSignIn, MalformedAnswersEndInTheirResults) {
  struct Case {
    const char* what;
    sandbox::Answer answer;
    int32_t result;
    std::string errorDesc;
    int32_t errorCode;
  };
  sandbox::Answer dropped;
  dropped.dropConnection = true;
  const std::vector<Case> cases = {
      {"not JSON", raw("<html>busy</html>"), 104, "parse json error", -1},
      {"empty body", raw(""), 104, "parse json error", -1},
      {"no errorCode", raw(R"({"userID":10001})"), 1, "", 1},
      {"errorCode as text", raw(R"({"errorCode":"0","userID":10001})"), 1, "", 1},
      {"errorCode real", raw(R"({"errorCode":0.0})"), 1, "", 1},
      {"an array", raw("[0]"), 1, "", 1},
      {"status 503", raw(R"({"errorCode":0})", 503), 105, "net or server error", 503},
      {"no answer", dropped, 105, "net or server error", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberWorld w;
    // The built-in list names the sandbox once: three attempts in all.
    for (int i = 0; i < 3; ++i) w.login().enqueue("/", c.answer);
    ASSERT_GT(w.core->loginByUserName(kName, kPassword), 0);
    // In the row with status 503 the body says error code 0, yet the result is 105. The status
    // decides before the body is looked at.
    const Heard heard = w.listener.at(0);
    EXPECT_EQ(heard.result, c.result);
    EXPECT_EQ(heard.error.errorDesc, c.errorDesc);
    EXPECT_EQ(heard.error.errorCode, c.errorCode);
    EXPECT_EQ(w.core->getStatus(), MemberStatusSignedOut);
    EXPECT_EQ(w.core->getUserInfo().getUserID(), 0u) << "nothing read from a failed answer";
    // Only a failed transfer moves on to another attempt: two at the default address and one at
    // the list entry make three. An answer with status 200 ends the sign-in after one request even
    // if its body is useless.
    EXPECT_EQ(w.login().requestCount("/"), c.result == 105 ? 3u : 1u);
  }
}

TEST(ZjMemberSignIn, ASuccessWithoutAUserIsAMalformedAnswer) {
  // Success names its user: a user id above 0 and a session id. Without them the sign-in fails
  // as a body that is not JSON does, and nothing of the answer is kept.
  struct Case {
    const char* what;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"nothing but the code", R"({"errorCode":0})"},
      {"no session", R"({"errorCode":0,"userID":10001,"userName":"x"})"},
      {"empty session", R"({"errorCode":0,"userID":10001,"sessionID":""})"},
      {"user 0", R"({"errorCode":0,"userID":0,"sessionID":"s-1"})"},
      {"user id as text", R"({"errorCode":0,"userID":"10001","sessionID":"s-1"})"},
      {"session as a number", R"({"errorCode":0,"userID":10001,"sessionID":7})"},
  };
  // The kinds differ in what they send and where a success would be stored: a password sign-in and
  // a session sign-in use the member store, a device sign-in the registration store. With six
  // bodies this makes 18 runs.
  enum class Kind { password, session, device };
  for (const Kind kind : {Kind::password, Kind::session, Kind::device}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " / kind " + std::to_string(static_cast<int>(kind)));
      MemberWorld w;
      // Gives the device sign-in a registered user to send. The storage version is left unwritten,
      // so finding it still at -1 later shows that the sign-in did not write to this store.
      changeStore(kRegisterStoreName, [](zjexternal::ZjKVStorage& s) { s.setInteger(kUserIdKey, 10003); });
      w.login().enqueue("/", raw(c.body));
      const int64_t posted = kind == Kind::password  ? w.core->loginByUserName(kName, kPassword)
                             : kind == Kind::session ? w.core->loginBySessionId(kMember, "s-0", 0, 75)
                                                     : w.core->loginByDeviceInfo();
      ASSERT_GT(posted, 0);
      const Heard heard = w.listener.at(0);
      EXPECT_EQ(heard.result, 104);
      EXPECT_EQ(heard.error.errorDesc, "parse json error");
      EXPECT_EQ(heard.error.errorCode, -1);
      EXPECT_EQ(w.core->getStatus(), MemberStatusSignedOut);
      EXPECT_FALSE(w.core->isLogined());
      EXPECT_EQ(w.core->getUserInfo().getUserID(), 0u) << "nothing read from the answer";
      EXPECT_EQ(w.core->getUserInfo().getSessionID(), "");
      EXPECT_EQ(storedInteger(kMemberStoreName, kUserIdKey), -1) << "nothing stored";
      EXPECT_EQ(storedString(kMemberStoreName, credentialStoreKey(10001)), "");
      EXPECT_EQ(storedInteger(kRegisterStoreName, kStorageVersionKey), -1);
      EXPECT_FALSE(w.core->isHaveAutoLoginInfo());
      // The statistics task follows whatever a success would post: no server lists, no keep-alive.
      ASSERT_TRUE(w.core->waitStatRuns(1));
      EXPECT_EQ(w.core->keepAliveRuns(), 0);
      // The whole log must be the one sign-in request: 41 for the session kind and 1 for the other
      // two. A malformed success is neither repeated nor followed up.
      EXPECT_EQ(w.cmdIds(), std::vector<int>{kind == Kind::session ? 41 : 1});
    }
  }
}

TEST(ZjMemberSignIn, ASuccessThatCannotBeStoredFailsAsALocalFailure) {
  // The store the sign-in keeps its user in cannot be written: the sign-in fails as one that got
  // no answer does, and the store holds nothing of it.
  enum class Kind { password, device, token };
  for (const Kind kind : {Kind::password, Kind::device, Kind::token}) {
    SCOPED_TRACE(static_cast<int>(kind));
    MemberWorld w;
    changeStore(kRegisterStoreName, [](zjexternal::ZjKVStorage& s) { s.setInteger(kUserIdKey, 10003); });
    // A device sign-in keeps its user in the registration store, the other two in the member
    // store. The fault has to hit the store that the kind under test writes, or the sign-in would
    // succeed.
    const std::string failing = std::string(kind == Kind::device ? kRegisterStoreName : kMemberStoreName) + ".plist";
    // Fails just the file writes that name this store, so other files can still be written. The
    // name is captured by value because the hook is kept and called later, while the sign-in runs.
    platform::setFaultHookForTesting([failing](platform::FaultSite site, const std::string& what) {
      return site == platform::FaultSite::FileWrite && what.find(failing) != std::string::npos;
    });
    // This answer has all that a success needs, including a login key to store. The failed write
    // is therefore the one thing that can turn the result into a failure.
    w.login().enqueue("/", raw(R"({"errorCode":0,"userID":10001,"sessionID":"s-1","loginKey":"k-1"})"));
    const int64_t posted = kind == Kind::password ? w.core->loginByUserName(kName, kPassword)
                           : kind == Kind::device ? w.core->loginByDeviceInfo()
                                                  : w.core->loginByThirdToken("xm", "id", "token", "sig");
    ASSERT_GT(posted, 0);
    const Heard heard = w.listener.at(0);
    EXPECT_EQ(heard.result, MemberResultNoAnswer);
    EXPECT_EQ(heard.error.errorDesc, "net or server error");
    EXPECT_EQ(heard.error.errorCode, 0);
    EXPECT_EQ(w.core->getStatus(), MemberStatusSignedOut);
    EXPECT_FALSE(w.core->isLogined());
    // The hook stays in force until it is replaced, so it is removed before the stores are read
    // and before the next kind prepares its registration store.
    platform::setFaultHookForTesting(nullptr);
    EXPECT_EQ(storedInteger(kMemberStoreName, kUserIdKey), -1) << "nothing stored";
    EXPECT_EQ(storedString(kMemberStoreName, loginKeyStoreKey(10001)), "");
    EXPECT_EQ(storedInteger(kRegisterStoreName, kStorageVersionKey), -1);
    EXPECT_FALSE(w.core->isHaveAutoLoginInfo());
    ASSERT_TRUE(w.core->waitStatRuns(1));
    EXPECT_EQ(w.core->keepAliveRuns(), 0) << "no keep-alive for a failed sign-in";
  }
}

// Each sign-in makes two attempts at the default server and one at each entry of the list in use.
// The stored list is taken if it has entries, otherwise the built-in one, so a stored list of b
// and c never reaches d.
TEST(ZjMemberSignIn, FailoverMovesOverTheLoginListAndStartsAgainAfterwards) {
  struct Case {
    const char* what;
    std::string stored;                // the stored login list; "*" names servers b and c
    std::vector<size_t> attempts;      // at the default server a, then b, c, d
  };
  const std::vector<Case> cases = {
      {"built-in list b, c, d", "", {2, 1, 1, 1}},
      {"stored list b, c", "*", {2, 1, 1, 0}},
      {"stored text not JSON", "[{", {2, 1, 1, 1}},
      {"stored empty list", "[]", {2, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberWorld w;
    const auto servers = refusingHttpsServers(4);
    w.settings.set("VELNORIA_MEMBER_LOGIN_URL", servers[0]->baseURL());
    // Sets the built-in list to b, c and d. The default server a is set separately and is not part
    // of the list.
    w.settings.set("VELNORIA_MEMBER_LOGIN_LIST",
                   serverListJson({servers[1]->port(), servers[2]->port(), servers[3]->port()}));
    // Ports are known only once the servers run, so the table uses "*" as a mark and the real list
    // is built here. An empty text means that nothing is stored at all.
    const std::string stored =
        c.stored == "*" ? serverListJson({servers[1]->port(), servers[2]->port()}) : c.stored;
    if (!stored.empty()) {
      changeStore(kMemberStoreName, [&](zjexternal::ZjKVStorage& s) { s.setString(kLoginServerListKey, stored); });
    }
    // The second round shows that nothing of the first failover is left over. Request counts add
    // up, so a row with two attempts at server a expects 2 after round one and 4 after round two.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_GT(w.core->loginByUserName(kName, kPassword), 0);
      const Heard heard = w.listener.at(static_cast<size_t>(round - 1));
      EXPECT_EQ(heard.result, 105);
      EXPECT_EQ(heard.error.errorCode, 503);
      for (size_t s = 0; s < servers.size(); ++s) {
        EXPECT_EQ(servers[s]->requestCount("/"), c.attempts[s] * static_cast<size_t>(round)) << "server " << s;
      }
      EXPECT_EQ(currentLoginUrl(), servers[0]->baseURL()) << "a failed sign-in puts the default back";
      EXPECT_EQ(failoverCount(ZjFailoverKind::Login), 0);
      // Waits until this round's statistics task has run, so that both records are in the table
      // when they are counted after the loop.
      ASSERT_TRUE(w.core->waitStatRuns(round));
    }
    // Every attempt carried the same sequence number; the records tell the retries.
    const auto records = storedStatRecords();
    ASSERT_EQ(records.size(), 2u);
    // The first attempt is not a retry. The built-in list gives 2 + 1 + 1 + 1 - 1 = 4, the stored
    // list of b and c gives 2 + 1 + 1 + 0 - 1 = 3.
    const int32_t retries = c.attempts[0] + c.attempts[1] + c.attempts[2] + c.attempts[3] - 1;
    for (const auto& record : records) {
      EXPECT_EQ(record.getRetryNum(), retries);
      EXPECT_EQ(record.getErrorCode(), 105);
      // The record names the default address although the attempts also went to the list's
      // servers.
      EXPECT_EQ(record.getUrl(), servers[0]->baseURL());
      EXPECT_EQ(record.getUserId(), "") << "no user id for a failed sign-in";
    }
    const auto first = commandsOf(*servers[0]);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(commandsOf(*servers[1]).at(0).body["sequenceNo"], first.at(0).body["sequenceNo"]);
  }
}

// The server list request has a failover of its own: it goes on to the portal list, and neither
// the login address nor the stored login list may change on the way. The second half checks when
// the lists are asked for again.
TEST(ZjMemberSignIn, ServerListsFailOverToThePortalListWithoutMovingTheLoginUrl) {
  MemberWorld w;
  sandbox::ScriptedServer portal(sandbox::ScriptedServer::Scheme::Https);
  portal.setDefault("/", raw(R"({"errorCode":3})"));
  w.settings.set("VELNORIA_MEMBER_PORTAL_LIST", serverListJson({portal.port()}));
  const std::string loginList = R"([{"ip":"127.0.0.1","port":"1","type":"https"}])";
  changeStore(kMemberStoreName, [&](zjexternal::ZjKVStorage& s) { s.setString(kLoginServerListKey, loginList); });
  // Only command 17 gets the scripted 503. Returning nullopt leaves the other commands to the
  // member service, so the sign-in and the keep-alive succeed as usual.
  w.scriptCommands([](int cmd, const sandbox::RecordedRequest&) -> std::optional<sandbox::Answer> {
    if (cmd == 17) return raw("busy", 503);
    return std::nullopt;
  });
  ASSERT_EQ(w.signInMember(), 0);
  // The portal's request count rises before its answer has been handled. Waiting for the failover
  // count to return to 0 as well makes sure the request is really over.
  ASSERT_TRUE(w.env.runUntil([&] { return portal.requestCount("/") == 1 && failoverCount(ZjFailoverKind::ServerList) == 0; }));
  // Three attempts at the login server, one at the portal entry, which answered a failure. Each
  // repeat goes behind what was queued already (the keep-alive).
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{1, 17, 11, 17, 17}));
  EXPECT_EQ(cmdIdsOf(portal), (std::vector<int>{17}));
  EXPECT_EQ(currentLoginUrl(), w.login().baseURL());
  EXPECT_EQ(failoverCount(ZjFailoverKind::ServerList), 0);
  // A failed answer stores nothing, so the next successful sign-in asks again.
  EXPECT_EQ(storedString(kMemberStoreName, kLoginServerListKey), loginList);
  EXPECT_EQ(storedInteger(kMemberStoreName, kPortalUpdateTimeKey), -1);

  // An answer without the portal list keeps the stored one; at most one request in five days.
  w.scriptCommands([](int cmd, const sandbox::RecordedRequest&) -> std::optional<sandbox::Answer> {
    // Brings a login list with port 2, which differs from the stored one with port 1, so a
    // replaced list can be told from a kept one. The portal list is left out on purpose.
    if (cmd == 17) return raw(R"({"errorCode":0,"loginSrvIpList":[{"ip":"127.0.0.1","port":"2","type":"https"}]})");
    return std::nullopt;
  });
  changeStore(kMemberStoreName, [&](zjexternal::ZjKVStorage& s) { s.setString(kPortalServerListKey, "[7]"); });
  for (int round = 0; round < 2; ++round) {
    w.restartCore();
    w.login().clearLog();
    ASSERT_EQ(w.signInMember(), 0);
    // The number of keep-alive runs goes on counting across restarts. The sign-in above made the
    // first, so the rounds wait for 2 and 3, and the last sign-in of the test waits for 4.
    ASSERT_TRUE(w.core->waitKeepAliveRuns(round + 2));
    // Round 0 asks for the lists because the failed request stored no time. Its success stores
    // one, so round 1 a moment later leaves command 17 out.
    EXPECT_EQ(w.cmdIds(), round == 0 ? (std::vector<int>{1, 17, 11}) : (std::vector<int>{1, 11}));
  }
  EXPECT_EQ(storedString(kMemberStoreName, kLoginServerListKey),
            "[{\"ip\":\"127.0.0.1\",\"port\":\"2\",\"type\":\"https\"}]\n");
  EXPECT_EQ(storedString(kMemberStoreName, kPortalServerListKey), "[7]");
  // Five days on, the lists are due again.
  changeStore(kMemberStoreName, [](zjexternal::ZjKVStorage& s) {
    // Five days are 5 x 86400 = 432000 seconds. By the time of the sign-in the stored time is at
    // least that old, which is enough for a new request.
    s.setInteger(kPortalUpdateTimeKey, zjexternal::currentTimeSeconds() - 432000);
  });
  w.restartCore();
  w.login().clearLog();
  ASSERT_EQ(w.signInMember(), 0);
  ASSERT_TRUE(w.core->waitKeepAliveRuns(4));
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{1, 17, 11}));
}

// A device account signs in from the registration store, with its id as the name and login type 1.
// The member store holds another user, 10001, whose id must survive the sign-in.
TEST(ZjMemberSignIn, DeviceSignInUsesTheRegistrationStoreAndLeavesTheMemberStore) {
  MemberWorld w;
  sandbox::MemberAccount device;
  device.userId = 10003;
  device.name = "10003";
  device.password = "device-psw";
  device.deviceAccount = true;
  w.services.memberService().addAccount(device);
  std::unique_ptr<zjexternal::ZjCrypto> crypto(zjexternal::createCrypto());
  const std::string wrapped = crypto->rsaEncrypt(device.password, loginServerModulus());
  const std::string deviceId = makeDeviceId(kVendor);
  // Checked before the registration store is filled, so the change to true below comes from the
  // user and the credential written there.
  EXPECT_FALSE(w.core->canUseDeviceInfoLogin());
  changeStore(kRegisterStoreName, [&](zjexternal::ZjKVStorage& s) {
    s.setInteger(kUserIdKey, 10003);
    writeStoredCredential(s, 10003, wrapped, deviceId);
  });
  changeStore(kMemberStoreName, [](zjexternal::ZjKVStorage& s) { s.setInteger(kUserIdKey, 10001); });
  EXPECT_TRUE(w.core->canUseDeviceInfoLogin());

  ASSERT_GT(w.core->loginByDeviceInfo(), 0);
  EXPECT_EQ(w.listener.at(0).result, 0);
  const Command sent = w.commands().at(0);
  EXPECT_EQ(sent.cmd, 1);
  EXPECT_EQ(sent.body["userName"], "10003");
  EXPECT_EQ(sent.body["loginType"], 1);
  EXPECT_EQ(sent.body["passWord"], wrapped);
  EXPECT_EQ(w.core->getUserInfo().getUserID(), 10003u);
  EXPECT_EQ(storedInteger(kMemberStoreName, kUserIdKey), 10001) << "the device sign-in leaves \"userId\" alone";
  EXPECT_EQ(storedString(kMemberStoreName, loginKeyStoreKey(10003)), "");
  EXPECT_EQ(storedInteger(kRegisterStoreName, kStorageVersionKey), 101);
  // For the device sign-in the digest takes the device id as its third part, where the password
  // sign-in takes the vendor id.
  EXPECT_EQ(storedString(kRegisterStoreName, kSignDeviceDataKey), makeSignDeviceData("10003", wrapped, deviceId));

  // A digest made with another device id empties the password (after the first sign-in's
  // follow-ups have gone out).
  ASSERT_TRUE(w.core->waitKeepAliveRuns(1));
  w.restartCore();
  changeStore(kRegisterStoreName, [&](zjexternal::ZjKVStorage& s) {
    // The credential is the same, but its digest is made with another device id and no longer fits
    // this device. The password goes out empty and the service answers 3.
    writeStoredCredential(s, 10003, wrapped, makeDeviceId("OTHER"));
  });
  w.login().clearLog();
  ASSERT_GT(w.core->loginByDeviceInfo(), 0);
  EXPECT_EQ(w.listener.at(1).result, 3);
  EXPECT_EQ(w.commands().at(0).body["passWord"], "");
}

// The records as the statistics service receives them: earlier records wait in the table, so
// that the record under test makes the fifth and the batch goes out.
TEST(ZjMemberSignIn, StatisticsRecordsReachTheReport) {
  struct Case {
    const char* what;
    std::function<void(MemberWorld&)> flow;
    std::string cmdid;
    std::string errorcode;
    bool hasUid;
    int waiting = 4;  // records in the table before the flow
  };
  // Waits for the sign-in's own record before the flow goes on, so the record of the flow is the
  // later one. The inner functions return nothing because a failed ASSERT leaves them with a plain
  // return.
  auto signInAndThen = [](std::function<void(MemberWorld&)> then) {
    return [then](MemberWorld& w) {
      ASSERT_EQ(w.signInMember(), 0);
      ASSERT_TRUE(w.core->waitStatRuns(1));
      then(w);
    };
  };
  // The last argument of the hand-over selects the command id in the record: 1 gives 100001, 2
  // gives 100002, 3 gives 100006, and 4 gives -1.
  auto thirdSession = [](int32_t type) {
    return [type](MemberWorld& w) {
      const std::string session = w.services.memberService().issueSession(kMember, 99);
      ASSERT_GT(w.core->loginByThirdSession(kMember, session, 1, 99, type), 0);
    };
  };
  const std::vector<Case> cases = {
      {"password", [](MemberWorld& w) { ASSERT_EQ(w.signInMember(), 0); }, "103000", "", true},
      {"wrong password",
       [](MemberWorld& w) { ASSERT_GT(w.core->loginByUserName(kName, "nope"), 0); }, "103000", "3", false},
      {"session", [](MemberWorld& w) {
         ASSERT_GT(w.core->loginBySessionId(kMember, w.services.memberService().issueSession(kMember, 9), 1, 9), 0);
       }, "104000", "", true},
      {"after WeChat", thirdSession(1), "100001", "", true},
      {"after Weibo", thirdSession(2), "100002", "", true},
      {"after Alipay", thirdSession(3), "100006", "", true},
      {"after QQ", thirdSession(4), "-1", "", true},
      {"user information", signInAndThen([](MemberWorld& w) { ASSERT_GT(w.core->requestUserInfo(14), 0); }),
       "100007", "", true, 3},
      {"sign-out", signInAndThen([](MemberWorld& w) { ASSERT_GT(w.core->logout(), 0); }), "100008", "", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberWorld w;
    // The batch goes out at five records. Flows with one record start from 4 waiting, and flows
    // that sign in first start from 3, since 3 + 1 + 1 is again 5.
    for (int n = 0; n < c.waiting; ++n) {
      ZjStatRepInfo filler;
      filler.setUrl("earlier-" + std::to_string(n));
      zjtasks::ZjStatRepTask::saveRecord(filler);
    }
    c.flow(w);
    ASSERT_TRUE(w.env.runUntil([&] { return !w.services.statReports().empty(); }));
    const sandbox::StatReport report = w.services.statReports().at(0);
    ASSERT_EQ(report.count, 5);
    ASSERT_FALSE(report.records.empty());
    // The record under test was saved after all the others, so it is the last in the batch.
    const auto& fields = report.records.back();
    // A missing field is reported as "(absent)", which keeps it apart from a field that was sent
    // empty. The uid check for the wrong password depends on this.
    auto field = [&](const char* name) {
      auto it = fields.find(name);
      return it == fields.end() ? std::string("(absent)") : it->second;
    };
    EXPECT_EQ(field("url"), w.login().baseURL());
    EXPECT_EQ(field("domain"), "127.0.0.1");
    EXPECT_EQ(field("serverip"), "127.0.0.1");
    EXPECT_EQ(field("cmdid"), c.cmdid);
    EXPECT_EQ(field("errorcode"), c.errorcode.empty() ? "0" : c.errorcode);
    EXPECT_EQ(field("retrynum"), "0");
    EXPECT_EQ(field("b_type"), "75");
    EXPECT_EQ(field("platform"), "3");
    EXPECT_EQ(field("clientversion"), kClientVersion);
    EXPECT_EQ(field("sdkversion"), "1.1.12.53");
    EXPECT_EQ(field("appname"), kAppName);
    EXPECT_EQ(field("mac"), kVendor);
    EXPECT_EQ(field("uid"), c.hasUid ? "10001" : "(absent)");
    EXPECT_NE(field("responsetime"), "(absent)");
  }
}
