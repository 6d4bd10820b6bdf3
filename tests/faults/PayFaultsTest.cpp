// Fault loops over the pay facade's flows: a store purchase with its receipt report, and a
// package purchase (without an account) with its recharge to a member. Against the sandbox's
// pay and receipt services and the store's stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/DeviceState.h"
#include "platform/store/StoreKit.h"
#include "platform/testing/TestEnvironment.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/faults/FaultLoop.h"
#include "tests/native/NativeTestSupport.h"

namespace {

using faulttest::Outcome;
using platform::FaultSite;
using platform::testkit::TestEnvironment;

constexpr char kMember[] = "10001";  // the sandbox's member

// What a purchase screen hears from the facade.
class PurchaseScreen : public NSObject, public ZjPayEvents {
  VELNORIA_OBJECT(PurchaseScreen, NSObject)
 public:
  std::vector<std::pair<long long, std::string>> states;
  std::vector<std::pair<long long, std::string>> packageStates;
  struct Recharge {
    long long code;
    std::string message;
  };
  std::optional<Recharge> recharge;

  void state(long long code, std::string message, Id) { states.emplace_back(code, std::move(message)); }
  void packageState(long long code, std::string id) { packageStates.emplace_back(code, std::move(id)); }
  void recharged(long long code, std::string message, std::string) { recharge = Recharge{code, std::move(message)}; }
  void onzjPayStateWithCodeTipMessageWithError(std::int64_t code, const std::string& message,
                                               const std::shared_ptr<NSError>& error) override {
    state(code, message, error);
  }
  void onNoUseridPayStateWithCodePkgOrderId(std::int64_t code, const std::string& packageOrderId) override {
    packageState(code, packageOrderId);
  }
  void onUseridRechargeResultErrorInfoPkgOrderId(std::int64_t code, const std::string& message,
                                                 const std::string& packageOrderId) override {
    recharged(code, message, packageOrderId);
  }

  // Whether a state ends the attempt: anything but the steps on the way.
  static bool ends(long long code) {
    return code != PayStatePurchasing && code != PayStateVerifying && code != PayStateRetrying &&
           code != PayStateReportLast;
  }
  bool ended() const {
    for (const auto& [code, message] : states)
      if (ends(code)) return true;
    return false;
  }
  bool heard(long long code) const {
    for (const auto& [c, message] : states)
      if (c == code) return true;
    return false;
  }
  // The errors among the states: each state that ends the attempt other than a success.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& [code, message] : states)
      if (ends(code) && code != PayStateAllDone) out.push_back(std::to_string(code) + " " + message);
    return out;
  }
};

// The pay facade started as an application launch starts it, over a sandbox of its own (the
// receipt service remembers the store's transactions, and each client's store numbers them
// from the start).
struct PayWorld {
  std::optional<sandbox::OperatorSandbox> services;
  std::optional<nativetest::ScopedSettings> settings;
  std::optional<TestEnvironment> env;
  std::shared_ptr<ZjPayAdapter> facade;
  std::shared_ptr<PurchaseScreen> screen;
  std::shared_ptr<SKProduct> product = std::make_shared<SKProduct>("com.dorvik.velnoria.vas5.month1", "1 month", 30.0);

  void begin() {
    services.emplace();
    settings.emplace(services->clientSettings());
    env.emplace(TestEnvironment::GlobalQueue::Threads);
    EXPECT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_NETWORK", "wifi"));
    facade = ZjPayAdapter::instance();
    facade->initZJPayWithSourceClientVersion("ios_zebqo", "3.2.0");
    env->runUntilIdle();
  }
  void listen() {
    screen = std::make_shared<PurchaseScreen>();
    facade->setPay_delegate(screen);
  }
  // Waits until the store shows the payment to the buyer, then the buyer approves it; false
  // when the attempt ended before.
  bool approveInStore() {
    EXPECT_TRUE(env->runUntil([&] { return screen->heard(PayStatePurchasing) || screen->ended(); }, 30));
    if (screen->ended()) return false;
    EXPECT_TRUE(SKPaymentQueue::defaultQueue()->approveTransaction());
    return true;
  }
  void settle() { env->runUntilIdle(); }
  void end() {
    facade->setPay_delegate(nullptr);
    facade->uninitZjPay();
    env->runUntilIdle();
    facade = nullptr;
    screen = nullptr;
    env.reset();
    settings.reset();
    services.reset();
  }
  std::string home() const { return env->homeFolder(); }
};

struct StorePurchaseFlow : PayWorld {
  Outcome run() {
    listen();
    facade->buyProductWithProductUseridReferfromVasType(product, kMember, "main_pay", 5);
    if (approveInStore()) {
      EXPECT_TRUE(env->runUntil([&] { return screen->ended(); }, 60));
    }
    Outcome outcome;
    outcome.errors = screen->errors();
    outcome.succeeded = screen->heard(PayStateAllDone) && outcome.errors.empty();
    if (!screen->ended()) outcome.errors.push_back("nothing heard");
    return outcome;
  }
};

TEST(PayFaults, AStorePurchaseWithItsReceiptReport) {
  faulttest::expectFaultsHandled<StorePurchaseFlow>({FaultSite::NativeHttp, FaultSite::FileWrite});
}

struct PackagePurchaseFlow : PayWorld {
  Outcome run() {
    listen();
    Outcome outcome;
    facade->buyProductWithProductReferfromVasType(product, "main_pay", 5);
    if (!approveInStore() ||
        !env->runUntil([&] { return !screen->packageStates.empty() || screen->ended(); }, 60) ||
        screen->packageStates.empty()) {
      outcome.errors = screen->errors();
      if (outcome.errors.empty()) outcome.errors.push_back("nothing heard");
      return outcome;
    }
    outcome.errors = screen->errors();
    const auto [code, pkgOrderId] = screen->packageStates.back();
    facade->rechargeUseridWithPkgOrderIdReferfrom(kMember, pkgOrderId, "main_pay");
    if (!env->runUntil([&] { return screen->recharge.has_value(); }, 30)) {
      outcome.errors.push_back("no recharge heard");
      return outcome;
    }
    if (screen->recharge->code != 0)
      outcome.errors.push_back(std::to_string(screen->recharge->code) + " " + screen->recharge->message);
    outcome.succeeded = outcome.errors.empty();
    return outcome;
  }
};

TEST(PayFaults, APackagePurchaseWithItsRecharge) {
  faulttest::expectFaultsHandled<PackagePurchaseFlow>(
      {FaultSite::NativeHttp, FaultSite::FileWrite, FaultSite::Cipher});
}

}  // namespace
