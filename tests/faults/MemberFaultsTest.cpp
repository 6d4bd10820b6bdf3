// Fault loops over the member side's flows: a password sign-in with its user information through
// the login helper, a phone registration through the registration facade, and the statistics
// upload of the native tasks. Against the sandbox's member service, registration gateway and
// statistics service.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "member/ZjMemberIosAdapter.h"
#include "member/ZjMemberRegistorIosAdapter.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberStore.h"
#include "passport/LoginError.h"
#include "passport/LoginHelper.h"
#include "platform/device/DeviceState.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/faults/FaultLoop.h"
#include "tests/native/NativeTestSupport.h"
#include "zjexternal/src/ZjSqliteStorage.h"
#include "zjtasks/ZjExecutor.h"
#include "zjtasks/ZjStatRepInfo.h"
#include "zjtasks/ZjStatRepTask.h"

namespace {

using faulttest::Outcome;
using platform::FaultSite;
using platform::testkit::TestEnvironment;

// ---------------------------------------------------------------- sign-in with user information

// What the login helper's observers hear.
class SignInScreen : public NSObject {
  VELNORIA_OBJECT(SignInScreen, NSObject)
 public:
  bool signedIn = false;
  bool userInfo = false;
  std::vector<std::string> errors;
  void onLoginResult(const Id& error) {
    if (!error) {
      signedIn = true;
      return;
    }
    auto e = cast<LoginError>(error);
    errors.push_back(e ? std::to_string(e->code()) + " " + e->localizedDescription() : "not a LoginError");
    if (e) codes.push_back(e->code());
  }
  std::vector<long long> codes;
  void onRequestUserInfo() { userInfo = true; }
  static void registerMethods(platform::MethodTable<SignInScreen>& t) {
    t.method(LoginHelperDelegate::onLoginToDorvikAccountWithResult, &SignInScreen::onLoginResult);
    t.method(LoginHelperDelegate::onRequestUserInfo, &SignInScreen::onRequestUserInfo);
  }
};

struct SignInFlow {
  sandbox::OperatorSandbox services;
  nativetest::ScopedSettings settings{services.clientSettings()};
  std::optional<TestEnvironment> env;
  std::shared_ptr<LoginHelper> helper;
  std::shared_ptr<SignInScreen> screen;

  void begin() {
    env.emplace();
    platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "home", "00:11:22:33:44:55");
    helper = LoginHelper::sharedInstance();
  }
  Outcome run() {
    screen = std::make_shared<SignInScreen>();
    helper->addObserver(screen);
    helper->loginWithUserNamePassword(sandbox::MemberService::kMemberName, sandbox::MemberService::kMemberPassword);
    const bool ended = env->runUntil([&] { return screen->userInfo || !screen->errors.empty(); }, 30);
    helper->removeObserver(screen);
    Outcome outcome;
    outcome.succeeded = ended && screen->signedIn && screen->userInfo && screen->errors.empty();
    outcome.errors = ended ? screen->errors : std::vector<std::string>{"nothing heard"};
    // The account and password are right: an answer that says otherwise came from a request
    // that went out damaged.
    for (long long code : screen->codes) {
      EXPECT_NE(code, zjmember::MemberResultWrongPassword) << "a right password was reported wrong";
      EXPECT_NE(code, zjmember::MemberResultAccountNotExist) << "a real account was reported missing";
    }
    return outcome;
  }
  // Every sign-in text on record (login key, credential) decrypts: an entry that did not
  // encrypt is absent, never empty or damaged.
  void expectConsistent() {
    EXPECT_TRUE(zjmember::withStore(zjmember::kMemberStoreName, [](zjexternal::ZjKVStorage& store) {
      const uint64_t userId = zjmember::storedUserId(store);
      if (userId == 0) return;
      for (const std::string& key : {zjmember::loginKeyStoreKey(userId), zjmember::credentialStoreKey(userId)}) {
        const std::string stored = store.getString(key, "");
        if (!stored.empty()) {
          EXPECT_NE(zjmember::decryptStoredText(stored), "") << key << " does not decrypt";
        }
      }
    }));
  }
  void settle() {
    auto member = ZjMemberIosAdapter::instance();
    EXPECT_TRUE(env->runUntil([&] { return member->status() != 1 && member->status() != 3; }));
    env->runUntilIdle();
  }
  void end() {
    helper = nullptr;
    ZjMemberIosAdapter::instance()->uninitZjMember();
    env->runUntilIdle();
    NSUserDefaults::resetStandardUserDefaults();
    env.reset();
  }
  std::string home() const { return env->homeFolder(); }
};

TEST(MemberFaults, APasswordSignInWithUserInformation) {
  faulttest::expectFaultsHandled<SignInFlow>({FaultSite::NativeHttp, FaultSite::Cipher, FaultSite::FileWrite});
}

// ---------------------------------------------------------------- phone registration

class RegistrationScreen : public NSObject {
  VELNORIA_OBJECT(RegistrationScreen, NSObject)
 public:
  std::optional<int> sms, registered, deviceRegistered;
  std::string smsMessage, registeMessage;
  void onSms(int result, std::string message) {
    sms = result;
    smsMessage = std::move(message);
  }
  void onRegiste(int result, std::shared_ptr<NSDictionary>, std::string message) {
    registered = result;
    registeMessage = std::move(message);
  }
  void onDeviceRegiste(int result, std::shared_ptr<NSDictionary>, std::string message) {
    deviceRegistered = result;
    registeMessage = std::move(message);
  }
  static void registerMethods(platform::MethodTable<RegistrationScreen>& t) {
    t.method(ZjMemberRegisteEvents::onSendSmsResultErrorMsg, &RegistrationScreen::onSms);
    t.method(ZjMemberRegisteEvents::onRegisteResultUserInfoErrorInfo, &RegistrationScreen::onRegiste);
    t.method(ZjMemberRegisteEvents::onDeviceIdRegisteResultUserInfoErrorInfo, &RegistrationScreen::onDeviceRegiste);
  }
};

struct RegistrationFlow {
  static constexpr int kAccepted = 200;
  sandbox::OperatorSandbox services;
  nativetest::ScopedSettings settings{services.clientSettings()};
  std::optional<TestEnvironment> env;
  std::shared_ptr<ZjMemberRegistorIosAdapter> facade;
  int phones = 0;

  void begin() {
    env.emplace(TestEnvironment::GlobalQueue::Threads);
    facade = ZjMemberRegistorIosAdapter::instance();
    facade->initZJMemberRegisteFrom(75, "velnoria_ios");
  }
  // A new number each run: a registration the gateway took stays taken.
  Outcome run() {
    auto screen = std::make_shared<RegistrationScreen>();
    facade->setRegiste_delegate(screen);
    const std::string phone = "1390000" + std::to_string(1000 + ++phones);
    Outcome outcome;
    auto fail = [&](std::string error) {
      facade->setRegiste_delegate(nullptr);
      outcome.errors.push_back(std::move(error));
      return outcome;
    };
    if (!facade->sendSmsType(phone, 1)) return fail("the code was not asked for");
    if (!env->runUntil([&] { return screen->sms.has_value(); }, 30)) return fail("nothing heard");
    if (*screen->sms != kAccepted) return fail(std::to_string(*screen->sms) + " " + screen->smsMessage);
    const std::string code = services.registerGateway().smsCode(phone);
    if (!facade->registeWithPhonePasswordPhoneCode(phone, "Pass1234", code)) return fail("not registered");
    if (!env->runUntil([&] { return screen->registered.has_value(); }, 30)) return fail("nothing heard");
    if (*screen->registered != kAccepted)
      return fail(std::to_string(*screen->registered) + " " + screen->registeMessage);
    facade->setRegiste_delegate(nullptr);
    outcome.succeeded = true;
    return outcome;
  }
  void settle() { env->runUntilIdle(); }
  void end() {
    facade->uninitZjMemberRegiste();
    facade = nullptr;
    env.reset();
  }
  std::string home() const { return env->homeFolder(); }
};

TEST(MemberFaults, APhoneRegistration) {
  faulttest::expectFaultsHandled<RegistrationFlow>({FaultSite::NativeHttp});
}

// The registration of a device account for a package order (the purchase without an account):
// the account's credential is kept, encrypted, for the device's own sign-in.
struct DeviceRegistrationFlow : RegistrationFlow {
  Outcome run() {
    auto screen = std::make_shared<RegistrationScreen>();
    facade->setRegiste_delegate(screen);
    Outcome outcome;
    if (!facade->registeByDeviceIdPkgOrderId("PKG-" + std::to_string(++phones))) {
      outcome.errors.push_back("not registered");
    } else if (!env->runUntil([&] { return screen->deviceRegistered.has_value(); }, 30)) {
      outcome.errors.push_back("nothing heard");
    } else if (*screen->deviceRegistered != kAccepted) {
      outcome.errors.push_back(std::to_string(*screen->deviceRegistered) + " " + screen->registeMessage);
    }
    facade->setRegiste_delegate(nullptr);
    outcome.succeeded = outcome.errors.empty();
    return outcome;
  }
  // A device account on record can sign in: its credential is there and decrypts.
  void expectConsistent() {
    EXPECT_TRUE(zjmember::withStore(zjmember::kRegisterStoreName, [](zjexternal::ZjKVStorage& store) {
      const uint64_t userId = zjmember::storedUserId(store);
      if (userId == 0) return;
      EXPECT_NE(zjmember::decryptStoredText(store.getString(zjmember::credentialStoreKey(userId), "")), "")
          << "device account " << userId << " is on record without a usable credential";
    }));
  }
};

TEST(MemberFaults, ADeviceAccountRegistration) {
  faulttest::expectFaultsHandled<DeviceRegistrationFlow>(
      {FaultSite::NativeHttp, FaultSite::Cipher, FaultSite::FileWrite});
}

// ---------------------------------------------------------------- statistics upload

// Each run makes five records through five statistics tasks. Records wait in the store until
// more than four are there, then go in one report; a report that fails leaves them for a later
// one. A run succeeds when no record is lost and every record stored when it began has been
// reported by its end; a record whose insert failed is lost, with the store's log line, and
// that is the run's one error.
struct StatisticsFlow {
  static constexpr int kRecords = 5;
  sandbox::OperatorSandbox services;
  nativetest::ScopedSettings settings{{{zjtasks::ZjStatRepTask::kReportUrlSetting, services.baseURL()}}};
  std::optional<TestEnvironment> env;
  std::vector<std::string> made;  // of this client
  std::set<std::string> lost;

  void begin() {
    env.emplace(TestEnvironment::GlobalQueue::Threads);
    made.clear();
    lost.clear();
  }
  std::set<std::string> reported() {
    std::set<std::string> urls;
    for (const auto& report : services.statReports())
      for (const auto& record : report.records) urls.insert(record.at("url"));
    return urls;
  }
  // The records in the store, read past the store object (and so past its fault hook).
  std::set<std::string> stored() {
    std::set<std::string> urls;
    const std::string path = env->homeFolder() + "/Library/zj_sdks_sqlitestorage/" +
                             zjtasks::ZjStatRepTask::kStoreName + ".sqlite";
    sqlite3* db = nullptr;
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT statReqUrl FROM zjStatisticsReport", -1, &rows, nullptr) == SQLITE_OK) {
      while (sqlite3_step(rows) == SQLITE_ROW) urls.insert(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return urls;
  }
  Outcome run() {
    const std::set<std::string> waiting = stored();
    {
      zjtasks::ZjExecutor executor(0);
      for (int i = 0; i < kRecords; ++i) {
        ZjStatRepInfo info;
        made.push_back("https://login.host/cmd?n=" + std::to_string(services.statReports().size()) + "-" +
                       std::to_string(made.size()));
        info.setUrl(made.back());
        info.setCmdId(103000);
        executor.post(new zjtasks::ZjStatRepTask(info));
      }
      EXPECT_TRUE(env->runUntil([&] { return executor.isIdle(); }, 30));
    }
    const std::set<std::string> sent = reported(), kept = stored();
    Outcome outcome;
    for (const auto& url : made)
      if (!sent.contains(url) && !kept.contains(url) && lost.insert(url).second)
        outcome.errors.push_back("a record was lost: " + url);
    bool waitingSent = true;
    for (const auto& url : waiting) waitingSent = waitingSent && sent.contains(url);
    if (!waitingSent && outcome.errors.empty()) outcome.errors.push_back("stored records were not reported");
    outcome.succeeded = outcome.errors.empty();
    return outcome;
  }
  void settle() {}
  void end() { env.reset(); }
  std::string home() const { return env->homeFolder(); }
};

TEST(MemberFaults, TheStatisticsUpload) {
  faulttest::expectFaultsHandled<StatisticsFlow>({FaultSite::NativeHttp, FaultSite::SqliteStep});
}

}  // namespace
