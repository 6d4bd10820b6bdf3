// The login helper over the real member facade and the sandbox's member service: what its
// observers hear, the statistics it reports, the ids it keeps in user defaults and the requests
// the member service receives, for each sign-in road, the account switch, the user information
// and the member service's own sign-outs.
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "PassportTestSupport.h"
#include "passport/LoginError.h"
#include "passport/LoginHelper.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/services/UsageStatistics.h"
#include "tests/support/MemberTestAccounts.h"

namespace {

using Lines = std::vector<std::string>;
using platform::device::DeviceState;
using platform::device::NetworkKind;

// Hears every callback of the helper's protocol, one line each.
class HelperObserver : public NSObject {
  VELNORIA_OBJECT(HelperObserver, NSObject)
 public:
  // Borrowed from the fixture and written through without a check, so it must be set before the
  // observer is added to the helper.
  Lines* journal = nullptr;
  // A null argument means success. An object that is not a LoginError gives "error -999 not a
  // LoginError", which matches no expected journal, so a wrong type shows up as a failed
  // comparison instead of a crash.
  void onLoginResult(const Id& error) {
    auto e = cast<LoginError>(error);
    journal->push_back(error ? "error " + std::to_string(e ? e->code() : -999) + " " +
                                   (e ? e->localizedDescription() : "not a LoginError")
                             : "signed in");
  }
  void onRequestUserInfo() { journal->push_back("user info"); }
  // Only the file name is kept, so the expectations do not depend on the directory the picture is
  // stored in. With no slash in the path, npos + 1 wraps to 0 and the whole text is kept.
  void onRequestVertyCode(const Id& path) {
    auto text = cast<NSString>(path);
    if (!text) {
      journal->push_back("picture nil");
      return;
    }
    const std::string& p = text->str();
    journal->push_back("picture " + p.substr(p.find_last_of('/') + 1));
  }
  void onLogout(const Id& reason) { journal->push_back("logout " + std::to_string(platform::integerValue(reason))); }
  // Ties each selector named here to the member function that writes its line, so a new callback
  // needs an entry here as well as a function.
  static void registerMethods(platform::MethodTable<HelperObserver>& t) {
    t.method(LoginHelperDelegate::onLoginToDorvikAccountWithResult, &HelperObserver::onLoginResult);
    t.method(LoginHelperDelegate::onRequestUserInfo, &HelperObserver::onRequestUserInfo);
    t.method(LoginHelperDelegate::onRequestVertyCode, &HelperObserver::onRequestVertyCode);
    t.method(LoginHelperDelegate::onLogout, &HelperObserver::onLogout);
  }
};

// A request's JSON body (null when it is not JSON) and its command (-1 when it names none).
Json::Value bodyOf(const sandbox::RecordedRequest& request) {
  Json::Value body;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // The parser takes a begin and an end pointer, so the body needs no terminating zero. On failure
  // a fresh null value is returned, not whatever the parser had filled in by then.
  if (!reader->parse(request.body.data(), request.body.data() + request.body.size(), &body, nullptr))
    return Json::Value();
  return body;
}

// The isObject test comes first because looking up a name in an array, a string or a number is an
// error in JsonCpp. A missing "cmdID" reads as null, fails isInt and ends as -1.
int commandOf(const Json::Value& body) {
  return body.isObject() && body["cmdID"].isInt() ? body["cmdID"].asInt() : -1;
}

// A line naming a member request ("" for those not shown).
std::string describeMemberRequest(const sandbox::RecordedRequest& request) {
  const Json::Value body = bodyOf(request);
  // Ids may come as text or as numbers: both "30002" and 30002 give 30002. A missing field, a
  // negative number or any other type gives "?", which keeps the line in the list and makes the
  // comparison fail visibly.
  auto text = [&](const char* name) {
    const Json::Value& v = body[name];
    return v.isString() ? v.asString() : v.isUInt64() ? std::to_string(v.asUInt64()) : std::string("?");
  };
  // A body without a command becomes "?" and so stays in the list, while the default's empty text
  // makes memberRequests drop the line. Commands 1 and 45 share one wording, so the expectations
  // hold whichever of the two a sign-in uses; failNext is given both for the same reason.
  switch (commandOf(body)) {
    case -1: return "?";
    case 1:
    case 45: return "sign-in " + text("userName");
    case 41: return "hand-over " + text("userID") + " " + text("sessionID");
    case 3: return "user info " + text("vasid");
    case 9: return "sign-out";
    default: return "";  // keep-alives and server lists come by the core's own timing
  }
}

// Signs accounts in and out against the sandbox and gathers the results in one journal. The
// helper's callbacks and the posted notifications go into the same list, so a test can check their
// order relative to each other. The usual course is mark, act, waitFor the last expected line,
// waitForMemberCoreForTest, then compare the journal, events, requests and stored ids.
struct LoginHelperTest : passporttest::PassportFixture {
  LoginHelperTest() {
    membertestaccounts::pointMemberSettingsAtServices();
    helper = LoginHelper::sharedInstance();
    // Done before addObserver, since a callback would otherwise write through a null journal.
    observer->journal = &journal;
    helper->addObserver(observer);
    auto center = NSNotificationCenter::defaultCenter();
    // The blocks capture this, so their tokens are kept and the destructor takes them off the
    // centre.
    tokens.push_back(center->addObserverForNameObjectQueueUsingBlock(
        kLoginSuccessNotification, nullptr, nullptr, [this](const auto&) { journal.push_back("login_success"); }));
    tokens.push_back(center->addObserverForNameObjectQueueUsingBlock(
        kMemberUserLogoutNotification, nullptr, nullptr, [this](const std::shared_ptr<NSNotification>& n) {
          // A notice without user information is written as "posted nil", which keeps it apart
          // from "posted 0", the user's own sign-out.
          auto info = n->userInfo();
          journal.push_back("posted " + (info ? std::to_string(platform::integerValue(info->objectForKey("logoutType")))
                                              : std::string("nil")));
        }));
    // The switch target for most tests. An active membership with vasType 5 is what makes event
    // 108 report 超级会员 for it, against 普通会员 for the first account.
    second.userId = 30002;
    second.name = "second_user";
    second.password = "second-pass";
    second.nextSessionId = "sB-1";
    second.profile["isVip"] = MemberVipStatuses::active;
    second.profile["vasType"] = 5;
    memberTestServices().memberService().addAccount(second);
  }
  ~LoginHelperTest() override {
    // The centre outlives the fixture, so a block left registered would push into a journal that
    // no longer exists.
    for (const auto& token : tokens) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
  }

  // The first account, signed in through the facade; the helper's own sequence after it is over
  // and forgotten.
  MemberTestAccount first() {
    MemberTestAccount a;
    a.signedIn = true;
    a.userId = 30001;
    a.sessionId = "sA-1";
    // Type 2 with an active membership is reported as 普通会员 in event 108.
    a.vipType = 2;
    a.isVip = MemberVipStatuses::active;
    return a;
  }
  // The name typed by a user. A sign-in by the stored user id is recorded as "sign-in 30001"
  // instead, so the request list tells the two roads apart.
  std::string firstName() const { return "test_user_30001"; }
  void signInFirst() {
    journal.clear();  // a "login_success" heard before is not this sign-in's
    signInForTest(first());
    // This notification ends the helper's sequence. Marking earlier would let the rest of the
    // sequence, with its user information request, fall into the test's own journal.
    waitFor("login_success");
    mark();
  }

  // Pumps the main queue until the journal holds the line.
  void waitFor(const std::string& line) {
    // The search covers the whole journal, so a line already there ends the wait at once. Before
    // waiting for a second "login_success" the journal has to be cleared, usually with mark.
    const bool heard =
        membertestaccounts::pumpUntil([&] { return std::find(journal.begin(), journal.end(), line) != journal.end(); });
    // A fatal assertion leaves only this function. The test body goes on to its own expectations,
    // so the heard lines are printed here, where the cause is clearest.
    ASSERT_TRUE(heard) << "never heard \"" << line << "\"; heard: " << ::testing::PrintToString(journal);
  }
  // Forgets what was heard, reported and asked so far.
  void mark() {
    // The core is let finish first; otherwise an answer still on its way would be written after
    // the clearing and count as the next step's result.
    waitForMemberCoreForTest();
    journal.clear();
    UsageStatistics::clearRecordedCalls();
    (void)memberRequests();
  }
  // The statistics events 107 and 108 reported since the mark, "107 result=success".
  Lines events() const {
    Lines out;
    for (const auto& call : UsageStatistics::recordedCalls()) {
      if (call.kind != UsageStatistics::Call::Kind::Event || (call.name != "107" && call.name != "108")) continue;
      std::string line = call.name;
      if (call.attributes) {
        // The keys are read in a fixed order, so the line does not depend on the order of the
        // dictionary. Missing keys are left out.
        for (const char* key : {"result", "vip_type"})
          if (auto v = cast<NSString>(call.attributes->objectForKey(key))) line += std::string(" ") + key + "=" + v->str();
        // The count gives away attributes not named above: "107 result=success (1)" has nothing
        // but the result, and a further attribute would turn it into (2).
        line += " (" + std::to_string(call.attributes->count()) + ")";
      }
      out.push_back(line);
    }
    return out;
  }
  // The member service's requests since the last call, one line each.
  Lines memberRequests() {
    const auto all = memberTestServices().secureServer().requests("/");
    Lines out;
    // Starts where the last call stopped: with 5 requests seen and 7 recorded, the requests at
    // index 5 and 6 are looked at. Those with an empty description are dropped but still count as
    // seen.
    for (std::size_t i = seen; i < all.size(); ++i)
      if (auto line = describeMemberRequest(all[i]); !line.empty()) out.push_back(line);
    seen = all.size();
    return out;
  }
  // "<user id>/<session id>" as stored, "none" when neither is.
  static std::string storedIds() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto uid = cast<NSString>(defaults->objectForKey(kConstantLoginUserId));
    auto session = cast<NSString>(defaults->objectForKey(kConstantLoginSessionId));
    if (!uid && !session) return "none";
    // When just one id is stored, the other shows as "-". Removing the user id alone from
    // 30001/sA-1 gives "-/sA-1".
    return (uid ? uid->str() : "-") + "/" + (session ? session->str() : "-");
  }
  // The member service answers the next requests of these commands with the result codes, then
  // as usual.
  void failNext(std::vector<int> commands, std::vector<int> codes) {
    // The handler goes on living in the server after this function returns, so the queue and its
    // lock are shared with it, not kept as locals. The lock lets requests be served from another
    // thread than the test's.
    auto pending = std::make_shared<std::deque<int>>(codes.begin(), codes.end());
    auto lock = std::make_shared<std::mutex>();
    auto& service = memberTestServices().memberService();
    memberTestServices().secureServer().setHandler("/", [pending, lock, commands, &service](const auto& request) {
      {
        std::lock_guard<std::mutex> guard(*lock);
        const int command = commandOf(bodyOf(request));
        // Requests of other commands pass without using up a code. With commands {3} and codes {8,
        // 8, 8, 5}, a sign-in goes to the service, the first four user information requests get 8,
        // 8, 8 and 5, and a fifth is answered by the service.
        if (std::find(commands.begin(), commands.end(), command) != commands.end() && !pending->empty()) {
          const int code = pending->front();
          pending->pop_front();
          // The body holds the code and nothing else. A code of 0 is therefore a success that
          // names no user, which the sign-out test below relies on.
          return sandbox::reply(200, R"({"errorCode":)" + std::to_string(code) + "}");
        }
      }
      // The guard's block has ended here, so the lock is not held while the service works out its
      // answer.
      return service.handle(request);
    });
  }

  std::shared_ptr<LoginHelper> helper;
  std::shared_ptr<HelperObserver> observer = std::make_shared<HelperObserver>();
  Lines journal;
  std::vector<Id> tokens;
  // How many of the server's recorded requests memberRequests has already gone through.
  std::size_t seen = 0;
  // Kept as a member because tests change its next session id and add it to the service again.
  sandbox::MemberAccount second;
};

// The order every loud sign-in ends in: the result callback, the callback for the fetched user
// information, then the notification.
const Lines kSignedInSequence = {"signed in", "user info", "login_success"};

// Each case starts from the same state: signed out, no stored ids, the second account added afresh
// and nothing in the journal. A refused password must stop after one request, store nothing and
// report event 107 alone.
TEST_F(LoginHelperTest, SignInsWhileSignedOutReachTheObserversWithStatisticsAndStoredIds) {
  struct Case {
    const char* name;
    std::function<void(LoginHelperTest&)> signIn;
    std::string last;  // the line that ends the sequence
    Lines journal, events, requests;
    std::string stored;
    // Expected true only where the caller passes the flag; both plain calls must leave it false,
    // even right after the automatic case.
    bool isAutoLogin;
  };
  const Case cases[] = {
      {"password", [](LoginHelperTest& t) { t.helper->loginWithUserNamePassword("second_user", "second-pass"); },
       "login_success", kSignedInSequence, {"107 result=success (1)", "108 vip_type=超级会员 (1)"},
       {"sign-in second_user", "user info 14"}, "30002/sB-1", false},
      {"password, as an automatic sign-in",
       [](LoginHelperTest& t) { t.helper->loginWithUserNamePasswordIsAutoLogin("second_user", "second-pass", true); },
       "login_success", kSignedInSequence, {"107 result=success (1)", "108 vip_type=超级会员 (1)"},
       {"sign-in second_user", "user info 14"}, "30002/sB-1", true},
      {"wrong password", [](LoginHelperTest& t) { t.helper->loginWithUserNamePassword("second_user", "wrong"); },
       "error 3 密码错误", {"error 3 密码错误"}, {"107 result=fail:3 (1)"}, {"sign-in second_user"}, "none", false},
      {"session hand-over",
       [](LoginHelperTest& t) {
         // The session id is known only once the service has issued it, so the table writes
         // "<session>" and fill puts the real id in later.
         const std::string session = memberTestServices().memberService().issueSession(30002, 75);
         t.second.nextSessionId = session;  // the line below names it
         t.helper->loginWithUseridWithSessionId("30002", session);
       },
       "login_success", kSignedInSequence, {"107 result=success (1)", "108 vip_type=超级会员 (1)"},
       {"hand-over 30002 <session>", "user info 14"}, "30002/<session>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signOutForTest();
    // Removed by hand so that ids left by the case before cannot pass for this one's; the
    // wrong-password case expects "none".
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kConstantLoginUserId);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(kConstantLoginSessionId);
    // Each password sign-in is expected to store sB-1, so the account is put back with that id
    // before every case.
    second.nextSessionId = "sB-1";
    memberTestServices().memberService().addAccount(second);
    mark();
    c.signIn(*this);
    waitFor(c.last);
    // The last expected line has been heard, but a surplus callback or request could still follow.
    // Letting the core finish gives it the chance to show up in the comparisons.
    waitForMemberCoreForTest();
    auto fill = [&](Lines lines) {
      // The 9 is the length of "<session>", so "30002/<session>" becomes "30002/" and the issued
      // id. The lines are taken by value and the table keeps its placeholder.
      for (auto& l : lines)
        if (auto at = l.find("<session>"); at != std::string::npos) l.replace(at, 9, second.nextSessionId);
      return lines;
    };
    EXPECT_EQ(journal, c.journal);
    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(memberRequests(), fill(c.requests));
    EXPECT_EQ(storedIds(), fill({c.stored})[0]);
    EXPECT_EQ(helper->isAutoLogin(), c.isAutoLogin);
    EXPECT_FALSE(helper->needNotify());
  }
}

// The sign-in goes out under the stored user id, yet the observers hear the full sequence, unlike
// the silent sign-in after a session time-out.
TEST_F(LoginHelperTest, StartUpSignsInByTheStoredUserIdAndTellsTheObservers) {
  signInFirst();
  // A new start of the member core: the stored user id and the core's stored login data remain.
  member->uninitZjMember();
  membertestaccounts::startedFacade();
  // The restart must leave nobody signed in, or the sign-in expected below would prove nothing
  // about startWorkflow.
  ASSERT_FALSE(member->isLogined());
  mark();
  helper->startWorkflow();
  // Checked before the queue is pumped: the flag is set by the call itself, not by the answer.
  EXPECT_TRUE(helper->isAutoLogin());
  waitFor("login_success");
  EXPECT_EQ(journal, kSignedInSequence);
  EXPECT_EQ(events(), (Lines{"107 result=success (1)", "108 vip_type=普通会员 (1)"}));
  EXPECT_EQ(memberRequests(), (Lines{"sign-in 30001", "user info 14"}));
  EXPECT_EQ(storedIds(), "30001/" + member->sessionId().value_or("?"));
}

// The switch runs in two steps: the call drops the stored ids and signs the first account out, and
// the second sign-in waits for a sign-out result of 0 with type 0. A result of 0 with another type
// leaves the switch waiting; a failed result ends it with error 105.
TEST_F(LoginHelperTest, ASignInAskedForWhileSignedInSwitchesAccountsAfterTheSignOut) {
  struct Case {
    const char* name;
    bool byHandOver;
    // A sign-out result handed to the helper before the facade's own (0/0) arrives.
    std::optional<std::pair<int, int>> early;
    Lines afterEarly;  // heard after the early result
    // Whether the switch is still pending once the early result has been handled.
    bool stillSwitching;
  };
  const Case cases[] = {
      {"password, sign-out 0/0", false, std::nullopt, {}, true},
      {"password, sign-out 0/1 first", false, std::pair{0, 1}, {}, true},
      {"password, a failed sign-out", false, std::pair{1, 0}, {"error 105 登录错误码 105"}, false},
      {"hand-over, sign-out 0/0", true, std::nullopt, {}, true},
      {"hand-over, sign-out 0/1 first", true, std::pair{0, 1}, {}, true},
      {"hand-over, a failed sign-out", true, std::pair{1, 0}, {"error 105 登录错误码 105"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signInFirst();
    // Makes sure there are ids to lose, so that the "none" below is the work of the sign-in call.
    ASSERT_EQ(storedIds(), "30001/sA-1");
    const std::string session = memberTestServices().memberService().issueSession(30002, 75);
    if (c.byHandOver) {
      helper->loginWithUseridWithSessionId("30002", session);
    } else {
      helper->loginWithUserNamePassword("second_user", "second-pass");
    }
    // The stored ids go at once, without onLogout:.
    EXPECT_EQ(storedIds(), "none");
    EXPECT_TRUE(helper->isTryingAnotherAccount());
    EXPECT_EQ(journal, Lines{});
    // Handed over directly and checked before the queue is pumped, so the facade's own result
    // cannot have come in between. Result 0 with type 1 adds no line and keeps the switch pending;
    // result 1 writes the error at once.
    if (c.early) helper->onLogoutResultLogoutType(c.early->first, c.early->second);
    EXPECT_EQ(journal, c.afterEarly);
    EXPECT_EQ(helper->isTryingAnotherAccount(), c.stillSwitching);

    if (c.stillSwitching) {
      waitFor("login_success");
      waitForMemberCoreForTest();
      // "posted 0" stands first: the old account's sign-out is announced before the new account's
      // result. No "logout" line appears, because a switch is not told to the observers as a
      // sign-out.
      EXPECT_EQ(journal, (Lines{"posted 0", "signed in", "user info", "login_success"}));
      EXPECT_EQ(memberRequests(), (Lines{"sign-out", c.byHandOver ? "hand-over 30002 " + session : "sign-in second_user",
                                         "user info 14"}));
      EXPECT_EQ(events(), (Lines{"107 result=success (1)", "108 vip_type=超级会员 (1)"}));
      EXPECT_EQ(storedIds(), "30002/" + (c.byHandOver ? session : std::string("sB-1")));
      EXPECT_FALSE(helper->isTryingAnotherAccount());
      // A later sign-out by the user only signs out.
      mark();
      helper->logout();
      // logout tells the observers and clears the ids before it returns; the notification follows
      // only when the queue is pumped.
      EXPECT_EQ(journal, Lines{"logout 0"});
      EXPECT_EQ(storedIds(), "none");
      waitFor("posted 0");
      waitForMemberCoreForTest();
      EXPECT_EQ(journal, (Lines{"logout 0", "posted 0"}));
      EXPECT_EQ(memberRequests(), Lines{"sign-out"});
      EXPECT_FALSE(member->isLogined());
    } else {
      // The facade's own sign-out result comes later and starts nothing.
      waitFor("posted 0");
      waitForMemberCoreForTest();
      EXPECT_EQ(journal, (Lines{"error 105 登录错误码 105", "posted 0"}));
      EXPECT_EQ(memberRequests(), Lines{"sign-out"});
      // Error 105 reaches the observers but is not reported as a 107 event, and no second sign-in
      // was sent. The user ends up signed in to neither account.
      EXPECT_EQ(events(), Lines{});
      EXPECT_EQ(storedIds(), "none");
      EXPECT_FALSE(member->isLogined());
    }
  }
}

// The helper has to remember by which road the pending switch goes. If the first switch's
// hand-over were still remembered, the second would send "hand-over" again instead of the sign-in
// by name.
TEST_F(LoginHelperTest, AHandOverSwitchFollowedByAPasswordSwitchSignsInByPassword) {
  signInFirst();
  const std::string session = memberTestServices().memberService().issueSession(30002, 75);
  helper->loginWithUseridWithSessionId("30002", session);
  waitFor("login_success");
  mark();
  helper->loginWithUserNamePassword(firstName(), membertestaccounts::kTestPassword);
  waitFor("login_success");
  waitForMemberCoreForTest();
  EXPECT_EQ(memberRequests(), (Lines{"sign-out", "sign-in " + firstName(), "user info 14"}));
  EXPECT_EQ(storedIds(), "30001/sA-1");
  EXPECT_EQ(member->userId(), 30001u);
}

// One request and at most three repeats make four. Only the outcome is told: with codes 8, 8, 8
// and 5 the observers hear the final 5 and are then signed out, while after three failures the
// fourth answer ends in the usual sequence with a single "user info".
TEST_F(LoginHelperTest, TheUserInformationIsRepeatedThreeTimesAtOnceThenTheUserIsSignedOut) {
  struct Case {
    const char* name;
    std::vector<int> failures;  // of the user-information requests after the sign-in
    std::string last;
    Lines journal, events, requests;
    std::string stored;
    std::int64_t counter;  // the repeat counter afterwards
  };
  const Lines fourAsks = {"sign-in second_user", "user info 14", "user info 14", "user info 14", "user info 14"};
  Lines fourAsksThenOut = fourAsks;
  fourAsksThenOut.push_back("sign-out");
  const Case cases[] = {
      {"four failures", {8, 8, 8, 5}, "posted 0", {"signed in", "error 5 Sesssion超时", "posted 0"},
       {"107 result=success (1)"}, fourAsksThenOut, "none", 0},
      {"three failures, then the answer", {8, 8, 8}, "login_success", kSignedInSequence,
       {"107 result=success (1)", "108 vip_type=超级会员 (1)"}, fourAsks, "30002/sB-1", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signOutForTest();
    mark();
    // Set up before the sign-in, because the helper asks for the user information on its own as
    // soon as the sign-in succeeds. Command 1 or 45 is not listed, so the sign-in itself passes.
    failNext({3}, c.failures);
    helper->loginWithUserNamePassword("second_user", "second-pass");
    waitFor(c.last);
    waitForMemberCoreForTest();
    EXPECT_EQ(journal, c.journal);
    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(memberRequests(), c.requests);
    EXPECT_EQ(storedIds(), c.stored);
    // A success does not reset the counter; only a sign-in call or the give-up does.
    EXPECT_EQ(helper->userInfoRetryLimit(), c.counter);
    EXPECT_FALSE(helper->isTryingAnotherAccount());
  }
}

// The notification belongs to a sign-in, not to the fetching of user information. A repeated
// request tells the observers and reports event 108 again, but neither 107 nor "login_success".
TEST_F(LoginHelperTest, AskingForTheUserInformationAgainDoesNotPostLoginSuccessAgain) {
  signInFirst();
  helper->requestUserInfo();
  waitFor("user info");
  waitForMemberCoreForTest();
  EXPECT_EQ(journal, Lines{"user info"});
  EXPECT_EQ(events(), Lines{"108 vip_type=普通会员 (1)"});
  EXPECT_EQ(memberRequests(), Lines{"user info 14"});
  EXPECT_EQ(storedIds(), "30001/sA-1");
}

TEST_F(LoginHelperTest, TheMemberServicesSignOutsAreFollowed) {
  struct Case {
    const char* name;
    int kick;               // the keep-alive's "shouldKick"
    // Without the stored id there is nothing to sign in with again: no request goes out and no
    // error is told.
    bool storedId;          // "constant_login_userid" still there when the kick comes
    std::vector<int> resignInFailures;
    Lines journal, events, requests;
    bool signedInAfter;
  };
  // Kick 1 is told to the observers as a sign-out. Kick 2 is not; the helper tries to sign in
  // again and speaks up only when that fails. An answer of 7 is passed on as it is, while a 0
  // without a user becomes error 104.
  const Case cases[] = {
      {"signed in elsewhere", 1, true, {}, {"logout 1", "posted 1"}, {}, {}, false},
      {"session timed out, silent re-sign-in", 2, true, {}, {"posted 2"}, {}, {"sign-in 30001"}, true},
      {"session timed out, the re-sign-in fails", 2, true, {7}, {"posted 2", "error 7 该账号已被锁定"},
       {"107 result=fail:7 (1)"}, {"sign-in 30001"}, false},
      {"session timed out, the re-sign-in answers success without a user", 2, true, {0},
       {"posted 2", "error 104 登录错误码 104"}, {"107 result=fail:104 (1)"}, {"sign-in 30001"}, false},
      {"session timed out, no stored id", 2, false, {}, {"posted 2"}, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signInFirst();
    if (!c.storedId) NSUserDefaults::standardUserDefaults()->removeObjectForKey(kConstantLoginUserId);
    // Taken after the removal above, so the case without a stored id compares against "-/sA-1".
    const std::string storedBefore = storedIds();
    if (!c.resignInFailures.empty()) failNext({1, 45}, c.resignInFailures);
    memberTestServices().memberService().endSessions(30001, c.kick);
    // The service tells of the ended session only in its answer to a keep-alive, so one is sent
    // now instead of waiting for the core's timer.
    ASSERT_TRUE(member->heartBeat(false));
    waitFor("posted " + std::to_string(c.kick));
    // The re-sign-in's result, when one was started, ends the time-out state.
    ASSERT_TRUE(membertestaccounts::pumpUntil([&] { return !helper->isSessionOut(); }));
    waitForMemberCoreForTest();
    if (!c.resignInFailures.empty()) waitFor(c.journal.back());
    // After a successful re-sign-in this holds "posted 2" alone: no result, no user information
    // and no "login_success".
    EXPECT_EQ(journal, c.journal);
    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(memberRequests(), c.requests);
    EXPECT_EQ(member->isLogined(), c.signedInAfter);
    EXPECT_FALSE(helper->isSessionOut());
    if (!c.signedInAfter) {
      EXPECT_EQ(member->userId(), 0u) << "no user signed in";
    }
    if (c.signedInAfter) {
      // The ids are rewritten with the new session.
      EXPECT_EQ(storedIds(), "30001/" + member->sessionId().value_or("?"));
    } else {
      // A sign-out by the service leaves the stored ids alone, even when the re-sign-in fails,
      // whereas the helper's own logout removes them.
      EXPECT_EQ(storedIds(), storedBefore);
    }
    if (!c.resignInFailures.empty()) {
      // A later sign-in by the user is handled as usual.
      mark();
      helper->loginWithUserNamePassword(firstName(), membertestaccounts::kTestPassword);
      waitFor("login_success");
      // The full sequence shows that the silence of the re-sign-in does not carry over to the next
      // sign-in.
      EXPECT_EQ(journal, kSignedInSequence);
    }
    // failNext may have put its own handler in front of the service, so the service is attached
    // again before the next case.
    memberTestServices().memberService().attach(memberTestServices().secureServer());
  }
}

TEST_F(LoginHelperTest, SignOutNoticesOfOtherTypesOrWithoutUserInfoChangeNothing) {
  signInFirst();
  auto center = NSNotificationCenter::defaultCenter();
  center->postNotificationNameObjectUserInfo(kMemberUserLogoutNotification, nullptr,
                                             NSDictionary::make({{"logoutType", NSNumber::make(3)}}));
  center->postNotificationNameObjectUserInfo(kMemberUserLogoutNotification, nullptr, nullptr);
  waitForMemberCoreForTest();
  // Both lines come from the fixture's own block. The helper adds no "logout" line, sends nothing
  // and keeps the ids.
  EXPECT_EQ(journal, (Lines{"posted 3", "posted nil"}));
  EXPECT_EQ(memberRequests(), Lines{});
  EXPECT_EQ(storedIds(), "30001/sA-1");
  EXPECT_TRUE(member->isLogined());
}

// The first try is refused with error 6, the picture is asked for, and the second try carries its
// code. While somebody is signed in the same call does nothing, unlike loginWithUserNamePassword,
// which would switch accounts.
TEST_F(LoginHelperTest, APictureCodeSignInRunsOnlyWhileSignedOut) {
  sandbox::MemberAccount flagged;
  flagged.userId = 30003;
  flagged.name = "flagged_user";
  flagged.password = "flagged-pass";
  flagged.needsVerifyCode = true;
  flagged.nextSessionId = "sC-1";
  memberTestServices().memberService().addAccount(flagged);
  mark();

  helper->loginWithUserNamePassword(flagged.name, flagged.password);
  waitFor("error 6 账号异常，请输入正确的验证码重新登录");
  helper->requestNextAuthCodeImage();
  waitFor("picture verfiy_code.jpg");
  helper->loginWithUserNamePasswordAuthCode(flagged.name, flagged.password, flagged.verifyCode);
  waitFor("login_success");
  waitForMemberCoreForTest();
  EXPECT_EQ(journal, (Lines{"error 6 账号异常，请输入正确的验证码重新登录", "picture verfiy_code.jpg", "signed in",
                            "user info", "login_success"}));
  // The code is not part of the line, so both tries read the same.
  EXPECT_EQ(memberRequests(), (Lines{"sign-in flagged_user", "sign-in flagged_user", "user info 14"}));
  EXPECT_EQ(storedIds(), "30003/sC-1");

  // Signed in, it is ignored.
  mark();
  helper->loginWithUserNamePasswordAuthCode("second_user", "second-pass", "8888");
  waitForMemberCoreForTest();
  EXPECT_EQ(journal, Lines{});
  EXPECT_EQ(memberRequests(), Lines{});
  // Still the flagged account: the call neither signed it out nor started a switch.
  EXPECT_EQ(member->userId(), 30003u);
}

}  // namespace
