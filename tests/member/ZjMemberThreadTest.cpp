// The member core across threads: readers while answers replace the record, letting the core go
// while a transfer waits, the stored data while a sign-in writes it, and cancelled failover.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "member/core/ZjMemberFailover.h"
#include "member/core/ZjMemberRegistor.h"
#include "platform/core/ThreadChecks.h"
#include "tests/member/MemberCoreTestSupport.h"

using namespace zjmember;
using namespace membertest;

TEST(ZjMemberThreads, TheRecordIsReadWhileAnswersReplaceIt) {
  MemberWorld w;
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<int> odd{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const ZjUserInfo user = w.core->getUserInfo();
      const uint64_t id = user.getUserID();
      if (id != 0 && id != kMember) ++odd;
      if (id == 0 && !user.getSessionID().empty()) ++odd;
      (void)w.core->getStatus();
      (void)w.core->isLogined();
      (void)w.core->getVerifyType();
      (void)w.core->getDeviceSign();
      ++reads;
    }
  });
  size_t heard = 0;
  for (int round = 0; round < 3; ++round) {
    ASSERT_GT(w.core->loginByUserName(sandbox::MemberService::kMemberName, sandbox::MemberService::kMemberPassword), 0);
    ASSERT_EQ(w.listener.at(heard++).result, 0);
    for (int i = 0; i < 3; ++i) {
      ASSERT_GT(w.core->requestUserInfo(14), 0);
      ASSERT_EQ(w.listener.at(heard++).result, 0);
    }
    ASSERT_GT(w.core->logout(), 0);
    ASSERT_EQ(w.listener.at(heard++).what, "logout");
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(odd.load(), 0);
}

TEST(ZjMemberThreads, CoreGoesWhileASignInWaitsOnASlowAnswer) {
  for (bool deleteIt : {true, false}) {
    SCOPED_TRACE(deleteIt ? "uninit and delete" : "uninit, then a new start");
    nativetest::Gate answer;
    MemberWorld w;
    w.scriptCommands([&](int cmd, const sandbox::RecordedRequest&) -> std::optional<sandbox::Answer> {
      if (cmd == 1) answer.pass();
      return std::nullopt;
    });
    ASSERT_GT(w.core->loginByUserName(sandbox::MemberService::kMemberName, sandbox::MemberService::kMemberPassword), 0);
    ASSERT_TRUE(w.login().waitForRequests("/", 1));
    if (deleteIt) {
      w.core.reset();  // the destructor lets the executor go; the transfer is cut short
    } else {
      w.core->uninit();
      EXPECT_EQ(w.core->getStatus(), MemberStatusSignedOut);
    }
    answer.open();
    EXPECT_EQ(w.listener.count(), 0u) << "no result after the core let its tasks go";
    if (deleteIt) continue;
    // The same object starts again and signs in.
    w.scriptCommands([](int, const sandbox::RecordedRequest&) -> std::optional<sandbox::Answer> { return std::nullopt; });
    MemberWorld::initCore(*w.core);
    EXPECT_EQ(w.signInMember(), 0);
  }
}

TEST(ZjMemberThreads, StoredDataStaysWholeWhileASignInWritesIt) {
  MemberWorld w;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    w.restartCore();
    // Another user's data is stored: a clean that read it and then wrote after the sign-in would
    // leave the new user's keys without their user.
    changeStore(kMemberStoreName, [](zjexternal::ZjKVStorage& s) {
      s.setInteger(kUserIdKey, 10002);
      s.setString(loginKeyStoreKey(10002), encryptStoredText("key"));
      s.setString(credentialStoreKey(10002), encryptStoredText("credential"));
    });
    const size_t before = w.listener.count();
    ASSERT_GT(w.core->loginByUserName(sandbox::MemberService::kMemberName, sandbox::MemberService::kMemberPassword), 0);
    // Clean on this thread while the worker writes the answer's data.
    while (w.listener.count() == before) EXPECT_TRUE(w.core->cleanAutoLoginInfo());
    if (round % 2 == 0) {
      EXPECT_TRUE(w.core->cleanAutoLoginInfo());
    }
    const int64_t userId = storedInteger(kMemberStoreName, kUserIdKey);
    const bool keys = !storedString(kMemberStoreName, loginKeyStoreKey(kMember)).empty() &&
                      !storedString(kMemberStoreName, credentialStoreKey(kMember)).empty();
    const bool noKeys = storedString(kMemberStoreName, loginKeyStoreKey(kMember)).empty() &&
                        storedString(kMemberStoreName, credentialStoreKey(kMember)).empty();
    if (userId == static_cast<int64_t>(kMember)) {
      EXPECT_TRUE(keys) << "a stored user keeps both keys";
    } else {
      EXPECT_TRUE(noKeys) << "no stored user, no keys left behind";
    }
    EXPECT_EQ(w.core->isHaveAutoLoginInfo(), userId == static_cast<int64_t>(kMember));
    if (round % 2 == 0) {
      EXPECT_EQ(userId, 0);
    }
  }
}

TEST(ZjMemberThreads, ACancelledSignInLeavesNoFailoverCountBehind) {
  nativetest::Gate second;
  MemberWorld w;
  sandbox::ScriptedServer primary(sandbox::ScriptedServer::Scheme::Https);
  sandbox::ScriptedServer listed(sandbox::ScriptedServer::Scheme::Https);
  std::atomic<int> primaryRequests{0};
  primary.setHandler("/", [&](const sandbox::RecordedRequest&) {
    if (++primaryRequests == 2) second.pass();
    return raw("refused", 503);
  });
  listed.setDefault("/", raw("refused", 503));
  w.settings.set("VELNORIA_MEMBER_LOGIN_URL", primary.baseURL());
  w.settings.set("VELNORIA_MEMBER_LOGIN_LIST", serverListJson({listed.port()}));

  ASSERT_GT(w.core->loginByUserName("x", "y"), 0);
  ASSERT_TRUE(primary.waitForRequests("/", 2));
  w.core->cancel();
  EXPECT_EQ(w.core->getStatus(), MemberStatusSignedOut);
  second.open();

  // The next sign-in fails over from the start: twice the default server, then the list.
  ASSERT_GT(w.core->loginByUserName("x", "y"), 0);
  const Heard heard = w.listener.at(0);
  EXPECT_EQ(heard.result, 105);
  EXPECT_EQ(primary.requestCount("/"), 4u);
  EXPECT_EQ(listed.requestCount("/"), 1u);
  EXPECT_EQ(failoverCount(ZjFailoverKind::Login), 0);
  EXPECT_EQ(w.listener.count(), 1u) << "the cancelled sign-in reported nothing";
}

// The request operations of both member cores stay on the sequence of their first call: a call
// from a second thread stops the process with the operation named; after `detachRequests` the
// core may move to another thread.
TEST(ZjMemberThreadsDeathTest, ARequestFromASecondThreadStopsUnlessTheCoreWasHandedOver) {
  if (!platform::kThreadChecks) GTEST_SKIP() << "built without thread checks";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Cores that are not initialised refuse every request, so nothing is sent.
  ZjMember member;
  ZjMemberRegistor registor;
  struct Case {
    const char* name;
    std::function<void()> request;
    std::function<void()> handOver;
    const char* operation;
  };
  const std::vector<Case> cases{
      {"member", [&] { EXPECT_EQ(member.loginByDeviceInfo(), -1); }, [&] { member.detachRequests(); },
       "ZjMember::loginByDeviceInfo"},
      {"registor", [&] { EXPECT_EQ(registor.checkIsNeedVerifyCode(), -1); }, [&] { registor.detachRequests(); },
       "ZjMemberRegistor::checkIsNeedVerifyCode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.request();
    const std::string expected =
        std::string("thread check failed: called on another sequence than the object's .* in .*") + c.operation;
    EXPECT_DEATH(std::thread(c.request).join(), expected);
    c.handOver();
    std::thread(c.request).join();
    c.handOver();
    c.request();
  }
}
