// The member core with a signed-in user: the keep-alive on the native test clock, user
// information and sign-out.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "tests/member/MemberCoreTestSupport.h"

using namespace zjmember;
using namespace membertest;

namespace {

// In milliseconds, the unit of the test clock, so 300000 is the 300 seconds of the keep-alive
// period.
constexpr int64_t kInterval = 300000;

}  // namespace

TEST(ZjMemberSession, KeepAliveGoesOutAtOnceThenEvery300Seconds) {
  MemberWorld w;
  ASSERT_EQ(w.signInMember(), 0);
  // The clock has not moved: the first keep-alive follows the sign-in at once.
  ASSERT_TRUE(w.core->waitKeepAliveRuns(1));
  // Command 11 is the keep-alive and comes last, after the commands of the sign-in. The log is
  // cleared next so that later lists start empty.
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{1, 17, 11}));
  w.login().clearLog();

  // 299 seconds on, the next one is not due: a request posted now runs first.
  w.clock.advanceMs(kInterval - 1000);
  ASSERT_GT(w.core->requestUserInfo(14), 0);
  EXPECT_EQ(w.listener.at(1).what, "userInfo");
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{3}));
  EXPECT_EQ(w.commands().at(0).body["vasid"], 14);
  EXPECT_EQ(w.core->keepAliveRuns(), 1);

  // The missing second makes the full 300000 ms. The following step advances a whole interval,
  // which shows that the keep-alive sets itself up again after each run.
  w.clock.advanceMs(1000);
  ASSERT_TRUE(w.core->waitKeepAliveRuns(2));
  w.clock.advanceMs(kInterval);
  ASSERT_TRUE(w.core->waitKeepAliveRuns(3));
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{3, 11, 11}));
  ASSERT_FALSE(w.commands().empty());
  const Command alive = w.commands().back();
  EXPECT_EQ(alive.body["userID"].asUInt64(), kMember);
  EXPECT_EQ(alive.body["sessionID"], w.core->getUserInfo().getSessionID());
  // The two entries are the sign-in and the user information.
  EXPECT_EQ(w.listener.count(), 2u) << "plain keep-alive answers tell nobody";
}

TEST(ZjMemberSession, KeepAliveAnswersThatEndTheSession) {
  struct Case {
    const char* what;
    int kickBySandbox;  // the sandbox ends the session with this kick; 0: the answer below
    sandbox::Answer answer;
    int32_t logoutType;  // -1: nothing happens
  };
  // A kick counts only if the status is good, "errorCode" is present and 0, and "shouldKick" is
  // the integer 1 or 2. The value then becomes the logout type. Other answers, such as kick 3 or
  // the text "1", leave the session alone, so a broken reply cannot sign the user out.
  const std::vector<Case> cases = {
      {"signed in elsewhere", 1, {}, 1},
      {"timed out", 2, {}, 2},
      {"kick 1", 0, raw(R"({"errorCode":0,"shouldKick":1})"), 1},
      {"kick 3", 0, raw(R"({"errorCode":0,"shouldKick":3})"), -1},
      {"errorCode 5 with kick 1", 0, raw(R"({"errorCode":5,"shouldKick":1})"), -1},
      {"no errorCode", 0, raw(R"({"shouldKick":1})"), -1},
      {"kick as text", 0, raw(R"({"errorCode":0,"shouldKick":"1"})"), -1},
      {"status 503", 0, raw(R"({"errorCode":0,"shouldKick":1})", 503), -1},
      {"not JSON", 0, raw("kick"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberWorld w;
    // Leaves the world with the first keep-alive already run, the command log empty and one
    // listener entry. That is why the next run is number 2 and the next entry has index 1.
    w.signedInMember();
    const std::string session = w.core->getUserInfo().getSessionID();
    if (c.kickBySandbox) {
      w.services.memberService().endSessions(kMember, c.kickBySandbox);
    } else {
      w.scriptCommands([answer = c.answer](int cmd, const sandbox::RecordedRequest&) -> std::optional<sandbox::Answer> {
        // Only the keep-alive gets the scripted answer. An empty optional leaves other commands to
        // the member service itself.
        if (cmd == 11) return answer;
        return std::nullopt;
      });
    }
    w.clock.advanceMs(kInterval);
    ASSERT_TRUE(w.core->waitKeepAliveRuns(2));
    EXPECT_EQ(w.cmdIds(), (std::vector<int>{11})) << "a kick sends no sign-out";
    // An ignored answer must also keep the keep-alive going, so a further interval has to bring a
    // second 11 with the same session still in place.
    if (c.logoutType < 0) {
      EXPECT_EQ(w.listener.count(), 1u);
      EXPECT_EQ(w.core->getStatus(), MemberStatusSignedIn);
      EXPECT_EQ(w.core->getUserInfo().getSessionID(), session);
      w.clock.advanceMs(kInterval);
      ASSERT_TRUE(w.core->waitKeepAliveRuns(3));
      EXPECT_EQ(w.cmdIds(), (std::vector<int>{11, 11}));
      continue;
    }
    const Heard heard = w.listener.at(1);
    EXPECT_EQ(heard.what, "logout");
    EXPECT_EQ(heard.result, 0);
    EXPECT_EQ(heard.type, c.logoutType);
    EXPECT_EQ(w.core->getStatus(), MemberStatusSignedOut);
    EXPECT_EQ(w.core->getUserInfo().getUserID(), 0u);
    EXPECT_EQ(w.core->getUserInfo().getSessionID(), "");
    EXPECT_TRUE(w.core->isHaveAutoLoginInfo()) << "a kick keeps the stored sign-in data";
    ASSERT_TRUE(w.core->waitStatRuns(1));
    // The count has to be read after the wait above, since records are written by their own tasks.
    EXPECT_EQ(storedStatRecords().size(), 1u) << "only the sign-in's record: a kick posts none";
    // The kicked keep-alive runs once more, sends nothing and ends.
    w.clock.advanceMs(kInterval);
    // The run counter also counts a turn that sends nothing, so it is the way to see that the last
    // turn is over before checking that no command was added.
    ASSERT_TRUE(w.core->waitKeepAliveRuns(3));
    EXPECT_EQ(w.cmdIds(), (std::vector<int>{11}));
  }
}

TEST(ZjMemberSession, AChangedRecordIsFetchedAgainForServiceTwo) {
  MemberWorld w;
  w.signedInMember();
  ASSERT_GT(w.core->requestUserInfo(14), 0);
  const Heard first = w.listener.at(1);
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(first.user.getIsVip(), 1);
  // The account is changed at the service behind the core's back. The core still holds the old
  // value until the keep-alive's answer tells it to fetch the record again.
  w.services.memberService().updateAccount(kMember, [](sandbox::MemberAccount& a) { a.profile["isVip"] = 0; });
  w.login().clearLog();

  w.clock.advanceMs(kInterval);  // the keep-alive answers "msgType" 1
  // No request is made by the test here, so this entry can only come from the fetch that the
  // keep-alive started.
  const Heard again = w.listener.at(2);
  EXPECT_EQ(again.what, "userInfo");
  EXPECT_EQ(again.result, 0);
  EXPECT_EQ(again.user.getIsVip(), 0);
  EXPECT_EQ(w.core->getUserInfo().getIsVip(), 0);
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{11, 3}));
  EXPECT_EQ(w.commands().at(1).body["vasid"], 2) << "the default service, not the one asked before";
}

TEST(ZjMemberSession, UserInformationFailuresReachTheListenersAndLeaveTheRecord) {
  struct Case {
    const char* what;
    sandbox::Answer answer;
    int32_t result;
  };
  // The bodies with "isVip":0 would change the record if they were applied. A missing "errorCode"
  // counts as failure 1, a body that does not parse gives 104, and a wrong status gives 105 even
  // though its body says 0.
  const std::vector<Case> cases = {
      {"session refused", raw(R"({"errorCode":1,"isVip":0})"), 1},
      {"no errorCode", raw(R"({"isVip":0})"), 1},
      {"not JSON", raw("{"), 104},
      {"status 500", raw(R"({"errorCode":0,"isVip":0})", 500), 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberWorld w;
    w.signedInMember();
    // The clock stands still, so no keep-alive can take this queued answer before the user
    // information request does.
    w.login().enqueue("/", c.answer);
    ASSERT_GT(w.core->requestUserInfo(), 0);
    const Heard heard = w.listener.at(1);
    EXPECT_EQ(heard.what, "userInfo");
    EXPECT_EQ(heard.result, c.result);
    EXPECT_EQ(heard.user.getIsVip(), 1) << "the record as it was";
    // Without an argument the request asks for service 2.
    EXPECT_EQ(w.commands().at(0).body["vasid"], 2);
    EXPECT_EQ(w.core->getStatus(), MemberStatusSignedIn);
  }
}

TEST(ZjMemberSession, SignOutAlwaysCompletesWithSuccess) {
  struct Case {
    const char* what;
    bool signedIn;
    std::optional<sandbox::Answer> answer;  // none: the member service's own
    int32_t recorded;                       // the statistics record's error code
  };
  // What the service answers changes the statistics record only. The listener hears result 0 in
  // all five cases, so the failure codes 1, 104 and 105 can be seen nowhere else.
  const std::vector<Case> cases = {
      {"accepted", true, std::nullopt, 0},
      {"refused", true, raw(R"({"errorCode":1})"), 1},
      {"status 503", true, raw("", 503), 105},
      {"not JSON", true, raw("bye"), 104},
      {"never signed in", false, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberWorld w;
    if (c.signedIn) w.signedInMember();
    if (c.answer) w.login().enqueue("/", *c.answer);
    // A signed-in world already holds the sign-in's entry and the other one holds none, so the
    // search for the logout starts from the count taken here.
    const size_t before = w.listener.count();
    ASSERT_GT(w.core->logout(), 0);
    EXPECT_EQ(w.core->loginByUserName("x", "y"), -1) << "signing out: no sign-in";
    const Heard heard = w.listener.next("logout", before);
    EXPECT_EQ(heard.what, "logout");
    EXPECT_EQ(heard.result, 0);
    EXPECT_EQ(heard.type, 0);
    EXPECT_EQ(w.core->getStatus(), MemberStatusSignedOut);
    EXPECT_EQ(w.core->getUserInfo().getUserID(), 0u);
    // Unlike a kick, a sign-out the user asked for drops the stored sign-in data, and it does so
    // even if the service refused or could not be understood.
    EXPECT_FALSE(w.core->isHaveAutoLoginInfo());
    // After a sign-in the stored id is reset to 0. Where nobody signed in, it reads as -1.
    EXPECT_EQ(storedInteger(kMemberStoreName, kUserIdKey), c.signedIn ? 0 : -1);
    const Command sent = w.commands().at(0);
    EXPECT_EQ(sent.cmd, 9);
    EXPECT_EQ(sent.body["userID"].asUInt64(), c.signedIn ? kMember : 0u);
    if (!c.signedIn) {
      EXPECT_EQ(sent.body["sessionID"], "");
    }
    // Two records are the sign-in's and the sign-out's. Without a sign-in there is only the
    // latter, and in both cases it is the last.
    ASSERT_TRUE(w.core->waitStatRuns(c.signedIn ? 2 : 1));
    const auto records = storedStatRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().getCmdId(), 100008);
    EXPECT_EQ(records.back().getErrorCode(), c.recorded);
    // The keep-alive went with the session: its last turn sends nothing.
    if (c.signedIn) {
      const int runs = w.core->keepAliveRuns();
      w.clock.advanceMs(kInterval);
      ASSERT_TRUE(w.core->waitKeepAliveRuns(runs + 1));
    }
    EXPECT_EQ(w.cmdIds(), (std::vector<int>{9}));
  }
}

TEST(ZjMemberSession, KeepAliveThatFiresDuringASignOutSendsNothingAndEnds) {
  // Declared before the world so that it is destroyed after it, since the service's script holds a
  // reference to the gate.
  nativetest::Gate answerUserInfo;
  MemberWorld w;
  w.signedInMember();
  w.scriptCommands([&](int cmd, const sandbox::RecordedRequest&) -> std::optional<sandbox::Answer> {
    if (cmd == 3) answerUserInfo.pass();
    return std::nullopt;
  });
  // The worker is busy with user information while the keep-alive comes due and a sign-out is
  // asked for: the due keep-alive runs first, during the sign-out.
  ASSERT_GT(w.core->requestUserInfo(), 0);
  // The request has to be at the service, and so the worker blocked on it, before the clock moves.
  // Otherwise the keep-alive could run ahead of it and send its command.
  ASSERT_TRUE(w.login().waitForRequests("/", 1));
  w.clock.advanceMs(kInterval);
  ASSERT_GT(w.core->logout(), 0);
  // The status changes in the logout call itself, while its task is still waiting for the worker.
  // The keep-alive relies on this to see that the session is ending.
  EXPECT_EQ(w.core->getStatus(), MemberStatusSigningOut);
  answerUserInfo.open();

  EXPECT_EQ(w.listener.at(1).what, "userInfo");
  const Heard out = w.listener.at(2);
  EXPECT_EQ(out.what, "logout");
  EXPECT_EQ(out.type, 0);
  ASSERT_TRUE(w.core->waitKeepAliveRuns(2));
  // The keep-alive had its second turn but no 11 appears between the two commands, so it checked
  // the status before sending.
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{3, 9}));
  // Its last turn: it finishes without a request.
  w.clock.advanceMs(kInterval);
  ASSERT_TRUE(w.core->waitKeepAliveRuns(3));
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{3, 9}));
}

TEST(ZjMemberSession, LettingTheKeepAliveGoCutsItsTransferShort) {
  // A keep-alive waits on an answer that the service holds back (a kick, once let go); each way
  // of letting the keep-alive go ends its run at once, without that answer.
  enum class Way { cancelAutoHeartBeat, cancel, uninit };
  for (const Way way : {Way::cancelAutoHeartBeat, Way::cancel, Way::uninit}) {
    SCOPED_TRACE(static_cast<int>(way));
    nativetest::Gate answer;
    // Set by the service's thread and read by the test, hence atomic. Like the gate, it is
    // declared before the world because the script refers to it.
    std::atomic<bool> answered{false};
    MemberWorld w;
    w.signedInMember();
    w.scriptCommands([&](int cmd, const sandbox::RecordedRequest&) -> std::optional<sandbox::Answer> {
      if (cmd != 11) return std::nullopt;
      answer.pass();
      answered = true;
      return raw(R"({"errorCode":0,"shouldKick":1})");
    });
    w.clock.advanceMs(kInterval);
    ASSERT_TRUE(w.login().waitForRequests("/", 1));
    switch (way) {
      case Way::cancelAutoHeartBeat:
        w.core->cancelAutoHeartBeat();
        break;
      case Way::cancel:
        w.core->cancel();
        break;
      case Way::uninit:
        w.core->uninit();  // returns once the run has ended
        break;
    }
    // After uninit the wait is left out, as that call returns only when the run has ended.
    if (way != Way::uninit) {
      EXPECT_TRUE(w.core->waitKeepAliveRuns(2));
    }
    // Must be checked before the gate opens. The run is over while the service is still holding
    // its answer, so it was the cut transfer that ended it and not a reply.
    EXPECT_FALSE(answered) << "the run waited for the answer";
    answer.open();
    EXPECT_EQ(w.listener.count(), 1u) << "the sign-in only: no kick heard";
    EXPECT_EQ(w.cmdIds(), std::vector<int>{11});
    if (way == Way::cancelAutoHeartBeat) {
      // A new keep-alive takes its place at once.
      w.scriptCommands([](int, const sandbox::RecordedRequest&) -> std::optional<sandbox::Answer> {
        return std::nullopt;
      });
      w.core->heartBeat(true);
      ASSERT_TRUE(w.core->waitKeepAliveRuns(3));
      EXPECT_EQ(w.cmdIds(), (std::vector<int>{11, 11}));
      EXPECT_TRUE(w.core->isLogined());
    }
  }
}

TEST(ZjMemberSession, OneRepeatingKeepAliveIsHeldUntilDropped) {
  MemberWorld w;
  w.signedInMember();
  // Already held: nothing new.
  w.core->heartBeat(true);
  w.core->heartBeat(true);
  w.clock.advanceMs(kInterval);
  // A second repeating keep-alive would add another 11 to the list below, so a single one shows
  // that both extra calls were ignored.
  ASSERT_TRUE(w.core->waitKeepAliveRuns(2));
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{11}));

  // A one-shot keep-alive is not held.
  w.core->heartBeat(false);
  // The clock has not moved since the last run, so a one-shot keep-alive goes out at once and does
  // not wait for the interval.
  ASSERT_TRUE(w.core->waitKeepAliveRuns(3));
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{11, 11}));

  // cancel stops it, but the core still holds it: heartBeat posts no new one (a user-information
  // request posted after it would have run after that keep-alive).
  w.core->cancel();
  EXPECT_EQ(w.core->getStatus(), MemberStatusSignedIn);
  // Being held is what blocks a new keep-alive, not whether it still runs. After cancel the user
  // stays signed in without any keep-alive until the held one is dropped.
  w.core->heartBeat(true);
  ASSERT_GT(w.core->requestUserInfo(), 0);
  EXPECT_EQ(w.listener.at(1).what, "userInfo");
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{11, 11, 3}));
  w.clock.advanceMs(kInterval);
  // A whole interval has passed, and the user information request again serves as a probe: the
  // absence of an 11 before it shows that the cancelled keep-alive does not come back.
  ASSERT_GT(w.core->requestUserInfo(), 0);
  EXPECT_EQ(w.listener.at(2).what, "userInfo");
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{11, 11, 3, 3}));

  // Once dropped, a new one starts at once.
  w.core->cancelAutoHeartBeat();
  w.core->heartBeat(true);
  ASSERT_TRUE(w.core->waitKeepAliveRuns(4));
  EXPECT_EQ(w.cmdIds(), (std::vector<int>{11, 11, 3, 3, 11}));
}

// The results of the services that other tasks bring reach every listener, once each; the
// verification results also leave their statistics records.
TEST(ZjMemberSession, OtherResultsReachEveryListener) {
  MemberWorld w;
  RecordingListener second;
  w.core->addListener(&second);
  // Added twice on purpose. The count check in the loop, i + 1 for each listener, would fail if
  // the second addition were kept.
  w.core->addListener(&second);
  // Set before the results are reported, because the statistics record of the picture code takes
  // its URL from here.
  w.core->setVerifyServer("http://127.0.0.1:8081");
  struct Case {
    std::function<void(ZjMember&)> report;
    std::string heard;
    int32_t result;
  };
  // The order matters: the case index is the index in both listeners, and the last three cases
  // leave the statistics records checked after the loop in the same order.
  const std::vector<Case> cases = {
      {[](ZjMember& m) { m.onReqCityListInfoResult(2, "list"); }, "cityList", 2},
      {[](ZjMember& m) { m.onModifyUsrInfoResult(3, "tip"); }, "modifyUser", 3},
      {[](ZjMember& m) { m.onReqRecmdUsrImageResult({{{"id", "1"}}}, 4, "tip"); }, "recommendedImages", 4},
      {[](ZjMember& m) { m.onSetUsrSelectedImageResult(5, "tip"); }, "selectedImage", 5},
      {[](ZjMember& m) { m.onSetUsrAvatarImageResult(6, "tip"); }, "avatar", 6},
      {[](ZjMember& m) { m.onZhiFuBaoEncryptResult(7, "a", "b"); }, "zhiFuBaoEncrypt", 7},
      {[](ZjMember& m) { m.onZhiFuBaoDecryptResult(8); }, "zhiFuBaoDecrypt", 8},
      {[](ZjMember& m) { m.onWeiXinLoginResult(101); }, "weiXin", 101},
      {[](ZjMember& m) { m.onWeiBoLoginResult(113); }, "weiBo", 113},
      {[](ZjMember& m) { m.onQQLoginResult(181); }, "qq", 181},
      {[](ZjMember& m) { m.onZhiFuBaoLoginResult(121); }, "zhiFuBao", 121},
      {[](ZjMember& m) { m.onXiaoMiBindOauthResult(150, {{"sign", "s"}}); }, "xiaoMi", 150},
      {[](ZjMember& m) { m.onQRCodeChannelIdResult(301, "c"); }, "qrChannel", 301},
      {[](ZjMember& m) { m.onQRCodeImageResult(302, "i"); }, "qrImage", 302},
      {[](ZjMember& m) { m.onVerifyCodeResult("/tmp/verfiy_code.jpg", 12, "127.0.0.1", 1); },
       "verifyCode:/tmp/verfiy_code.jpg", 0},
      {[](ZjMember& m) { m.onConfirmVerifyCodeResult(0, true, 5); }, "confirmVerifyCode", 0},
      {[](ZjMember& m) { m.onConfirmVerifyCodeResult(2, false, 5); }, "confirmVerifyCode", 2},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].heard);
    cases[i].report(*w.core);
    for (RecordingListener* listener : {&w.listener, &second}) {
      const Heard heard = listener->at(i);
      EXPECT_EQ(heard.what, cases[i].heard);
      EXPECT_EQ(heard.result, cases[i].result);
      EXPECT_EQ(listener->count(), i + 1);
    }
  }
  // Only the verification results, the last three cases, leave records, so three runs are expected
  // from all the calls above.
  ASSERT_TRUE(w.core->waitStatRuns(3));
  const auto records = storedStatRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].getCmdId(), 200003);
  EXPECT_EQ(records[0].getErrorCode(), 0);
  EXPECT_EQ(records[0].getRetryNum(), 1);
  EXPECT_EQ(records[0].getServerIp(), "127.0.0.1");
  EXPECT_EQ(records[0].getUrl(), "http://127.0.0.1:8081");
  // The two confirmations are recorded under different command ids: 100010 for the one reported
  // with 0 and true, 200004 for the one reported with 2 and false.
  EXPECT_EQ(records[1].getCmdId(), 100010);
  EXPECT_EQ(records[1].getServerIp(), "127.0.0.1");
  EXPECT_EQ(records[2].getCmdId(), 200004);
  EXPECT_EQ(records[2].getErrorCode(), 2);
  // The second listener is destroyed before the world, so it must be taken out while the core
  // could still call it.
  w.core->removeListener(&second);
}
