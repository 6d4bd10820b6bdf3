#pragma once
// Puts a user in place for a test the way the application does: a real password sign-in
// through the member facade against the sandbox's member service. The account is made in the
// service with the fields below, the facade's core is started when nothing started it yet, and
// the helper waits (pumping the main queue) until the facade's observers hear the result.
//
//   MemberTestAccount user;
//   user.signedIn = true;
//   user.userId = 10001;
//   user.isVip = MemberVipStatuses::active;
//   user.vipType = 5;
//   signInForTest(user);                 // member->isLogined(), userId() 10001, vipType() 5
//   ...
//   signOutForTest();                    // a sign-out through the facade
//
// The sandbox is the helper's own, started on first use and dropped when the test environment
// ends; memberTestServices() gives it (its request log shows what the facade sent). Only the
// member service's settings are pointed at it, so a test's own sandbox keeps serving the rest.
// Link the test with member, sandbox and platform_testing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMemberSettings.h"
#include "member/core/ZjMemberStore.h"
#include "platform/home/Settings.h"
#include "platform/home/SharedObject.h"
#include "platform/core/Clock.h"
#include "platform/core/ManualTime.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/MemberResultWaiter.h"
#include "zjexternal/src/ZjKVStorage.h"

// An account as the member service hands it out: the fields the application reads.
struct MemberTestAccount {
  bool signedIn = false;  // false: no sign-in, only the stored data below
  std::uint64_t userId = 0;  // 0: user 42 (a sign-in names a user above 0)
  std::string sessionId;     // empty: one the service makes
  bool isSubAccount = false;
  MemberVipStatus isVip = MemberVipStatuses::notMember;
  MemberVipType vipType = 0;
  std::int64_t vipLevel = 0;
  std::int64_t isYear = 0;
  std::string expireDate;  // "yyyyMMdd"
  MemberVipStatus otherIsVip = MemberVipStatuses::notMember;
  std::int64_t otherVipLevel = 0;
  std::int64_t otherIsYear = 0;
  std::string otherExpireDate;  // "yyyyMMdd"
  std::string pictureUrl;
  // Stored sign-in credentials for the user (a sign-in leaves them too), and a stored device account.
  bool haveAutoLoginInfo = false;
  bool haveDeviceInfoLogin = false;
};

namespace membertestaccounts {

constexpr char kTestPassword[] = "test-pass-1";

// What the helper's sandbox needs to stay alive for one test.
struct Services {
  sandbox::OperatorSandbox sandbox;
};

inline platform::SharedObject<Services>& servicesSlot() {
  static auto& slot = platform::SharedObject<Services>::make([] { return std::make_shared<Services>(); });
  return slot;
}

// Points the member service's settings at the helper's sandbox (again: a test's own sandbox may
// have pointed them elsewhere since).
inline void pointMemberSettingsAtServices() {
  for (const auto& [name, value] : servicesSlot().get()->sandbox.clientSettings()) {
    if (name.rfind("VELNORIA_MEMBER_", 0) == 0 || name == "VELNORIA_CA_FILE" || name == "VELNORIA_REGISTER_URL" ||
        name == "VELNORIA_VERIFY_CODE_URLS" || name == "VELNORIA_ACCOUNT_URL" || name == "VELNORIA_AVATAR_URL" ||
        name == "VELNORIA_GATEWAY_URL")
      platform::Settings::set(name, value);
  }
}

// Hears the facade's sign-in and sign-out results.
using Waiter = MemberResultWaiter;

// Pumps the main queue until `done`, waiting in real time for the core's worker.
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0) {
  const double deadline = platform::monotonicSeconds() + seconds;
  for (;;) {
    platform::runReadyUntilIdle();
    if (done()) return true;
    if (platform::monotonicSeconds() > deadline) return false;
    platform::waitForMainWork(0.02);
  }
}

inline std::shared_ptr<ZjMemberIosAdapter> startedFacade() {
  pointMemberSettingsAtServices();
  auto member = ZjMemberIosAdapter::instance();
  if (!member->hasCore()) {
    member->initZjMemberClientVersionPeerIdSignKey(75, "3.2.0.1", "PEERTEST0001",
                                                   zjmember::settings::value(zjmember::settings::kSignKey));
  }
  return member;
}

}  // namespace membertestaccounts

// The helper's sandbox (started on first use).
inline sandbox::OperatorSandbox& memberTestServices() { return membertestaccounts::servicesSlot().get()->sandbox; }

// Signs out a signed-in user through the facade and waits for the result; nothing otherwise.
inline void signOutForTest() {
  auto member = ZjMemberIosAdapter::instance();
  if (!member->isLogined()) return;
  auto waiter = std::make_shared<membertestaccounts::Waiter>();
  member->addObserver(waiter);
  ASSERT_TRUE(member->logout());
  const bool heard = membertestaccounts::pumpUntil([&] { return waiter->loggedOut; });
  member->removeObserver(waiter);
  ASSERT_TRUE(heard) << "the facade never reported the sign-out";
}

// Makes the account in the sandbox's member service and signs it in by password through the
// facade (a user already signed in is signed out first). Without `signedIn`, only the stored
// data the account asks for is written.
inline void signInForTest(const MemberTestAccount& account) {
  using namespace membertestaccounts;
  auto member = startedFacade();
  signOutForTest();
  const std::uint64_t userId = account.userId != 0 ? account.userId : 42;
  // The stored sign-in data is what the account says, nothing left from before.
  ASSERT_TRUE(zjmember::withStore(zjmember::kRegisterStoreName, [&](zjexternal::ZjKVStorage& s) {
    s.setInteger(zjmember::kUserIdKey, account.haveDeviceInfoLogin ? static_cast<int64_t>(userId) : 0);
  }));
  ASSERT_TRUE(zjmember::withStore(zjmember::kMemberStoreName, [&](zjexternal::ZjKVStorage& s) {
    s.setInteger(zjmember::kUserIdKey, account.haveAutoLoginInfo ? static_cast<int64_t>(userId) : 0);
    if (account.haveAutoLoginInfo)
      s.setString(zjmember::credentialStoreKey(userId), zjmember::encryptStoredCredential("stored-credential"));
  }));
  if (!account.signedIn) return;

  sandbox::MemberAccount a;
  a.userId = userId;
  a.name = "test_user_" + std::to_string(userId);
  a.password = kTestPassword;
  a.nextSessionId = account.sessionId;
  Json::Value& p = a.profile;
  p["isSubAccount"] = account.isSubAccount;
  p["isVip"] = Json::Int64(account.isVip);
  p["vasType"] = account.vipType;
  p["vipLevel"] = Json::Int64(account.vipLevel);
  p["isYear"] = Json::Int64(account.isYear);
  p["expireDate"] = account.expireDate;
  p["other_isVip"] = Json::Int64(account.otherIsVip);
  p["other_vipLevel"] = Json::Int64(account.otherVipLevel);
  p["other_isYear"] = Json::Int64(account.otherIsYear);
  p["other_expireDate"] = account.otherExpireDate;
  p["imgURL"] = account.pictureUrl;
  memberTestServices().memberService().addAccount(a);

  auto waiter = std::make_shared<Waiter>();
  member->addObserver(waiter);
  ASSERT_TRUE(member->loginByUserNamePasswordVerifyCode(a.name, a.password, std::nullopt));
  const bool heard = pumpUntil([&] { return waiter->loginResult.has_value(); });
  member->removeObserver(waiter);
  ASSERT_TRUE(heard) << "the facade never reported the sign-in";
  ASSERT_EQ(*waiter->loginResult, 0) << member->statusMessageWith(*waiter->loginResult);
}

// The old form's "no user": a sign-out.
inline void signInForTest(const std::optional<MemberTestAccount>& account) {
  if (account) {
    signInForTest(*account);
  } else {
    signOutForTest();
  }
}

// Waits until a sign-in or sign-out under way has ended (its result heard on the main queue).
inline void waitForMemberCoreForTest() {
  auto member = ZjMemberIosAdapter::instance();
  const bool idle = membertestaccounts::pumpUntil([&] {
    const int status = member->status();
    return status != 1 && status != 3;
  });
  ASSERT_TRUE(idle) << "the member core stays busy";
  platform::runReadyUntilIdle();
}

// The sign-ins the helper's member service received from index `seen` on, "sign-in NAME" each
// (NAME: the "userName" sent, the decimal user id for a stored credential or a device account);
// `seen` moves past them.
inline std::vector<std::string> memberSignInsForTest(std::size_t& seen) {
  std::vector<std::string> out;
  const auto all = memberTestServices().secureServer().requests("/");
  for (std::size_t i = seen; i < all.size(); ++i) {
    Json::Value body;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(all[i].body.data(), all[i].body.data() + all[i].body.size(), &body, nullptr)) continue;
    if (!body.isObject() || !body["cmdID"].isInt()) continue;
    const int cmd = body["cmdID"].asInt();
    if (cmd == 1 || cmd == 41 || cmd == 45)
      out.push_back("sign-in " + (body["userName"].isString() ? body["userName"].asString() : std::string("?")));
  }
  seen = all.size();
  return out;
}
