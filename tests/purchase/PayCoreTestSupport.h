#pragma once
// Helpers of the pay core's tests: a listener that records what the core tells it, and a world
// of the sandbox's pay service, the client's settings pointing at it, a listener and a started
// core, let go at the end as the pay facade lets it go.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "purchase/pay/ZjAppStorePay.h"
#include "purchase/pay/ZjPayListener.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/native/NativeTestSupport.h"

namespace paytest {

constexpr char kSource[] = "ios_zebqo";
constexpr char kVersion[] = "3.2.0";
const std::string kMember = "10001";     // the sandbox's member
const std::string kNonMember = "10002";  // and its non-member
const std::string kProduct = "com.dorvik.velnoria.vas5.month1";

// One callback as a listener heard it.
struct Heard {
  std::string what;  // the callback: "productIds", "priceList", "upgradePriceList", "appleOrder",
                     // "order", "deviceOrder", "recharge", "receipt", "orderList",
                     // "isHaveAppleBuy", "checkSign", "innerCheckSign", "unsign"
  int32_t code = 0;
  zjpay::ZjPayFieldMap fields;
  zjpay::ZjPayFieldMap extFields;
  std::string message;
  int32_t number = 0;  // the platform type, or the purchase flag
  std::string text;    // the sign-up status, the package order id or the pay order id
};

class RecordingPayListener : public zjpay::ZjPayListener {
 public:
  // Runs on the worker after each call has been recorded, with the arguments the listener got.
  std::function<void(RecordingPayListener&, Heard&)> afterCall;
  // Set once the owner let the core go: a call from then on counts as late.
  std::atomic<bool> closed{false};
  std::atomic<int> lateCalls{0};

  std::vector<Heard> heard() { return heard_.all(); }
  size_t count() { return heard_.count(); }
  bool waitFor(size_t n) { return heard_.waitFor(n); }
  size_t countOf(const std::string& what) { return countIn(heard_.all(), what); }
  bool waitForCountOf(const std::string& what, size_t n) {
    return heard_.waitUntil([&](const std::vector<Heard>& all) { return countIn(all, what) >= n; });
  }
  // The n-th call (from 0), once it has come.
  Heard at(size_t n) {
    EXPECT_TRUE(waitFor(n + 1)) << "the listener heard " << count() << " calls";
    return heard_.itemAt(n);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Heard& h : heard()) out.push_back(h.what);
    return out;
  }

  void onReqProductIdResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override {
    add({"productIds", code, std::move(fields), {}, std::move(message), 0, {}});
  }
  void onReqPriceListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override {
    add({"priceList", code, std::move(fields), {}, std::move(message), 0, {}});
  }
  void onReqUpgradePriceListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override {
    add({"upgradePriceList", code, std::move(fields), {}, std::move(message), 0, {}});
  }
  void onGenerateAppleOrderResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override {
    add({"appleOrder", code, std::move(fields), {}, std::move(message), 0, {}});
  }
  void onGenerateOrderResult(int32_t code, zjpay::ZjPayFieldMap fields, zjpay::ZjPayFieldMap ext,
                             std::string message, int32_t platformType) override {
    add({"order", code, std::move(fields), std::move(ext), std::move(message), platformType, {}});
  }
  void onGenerateDeviceOrderResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override {
    add({"deviceOrder", code, std::move(fields), {}, std::move(message), 0, {}});
  }
  void onRechargeUseridResult(int32_t code, std::string message, std::string packageOrderId) override {
    add({"recharge", code, {}, {}, std::move(message), 0, std::move(packageOrderId)});
  }
  void onReportReceiptResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message,
                             std::string payOrderId) override {
    add({"receipt", code, std::move(fields), {}, std::move(message), 0, std::move(payOrderId)});
  }
  void onReqOrderListResult(int32_t code, zjpay::ZjPayFieldMap fields, std::string message) override {
    add({"orderList", code, std::move(fields), {}, std::move(message), 0, {}});
  }
  void onReqIsHaveAppleBuyResult(int32_t code, int32_t purchaseFlag, std::string message) override {
    add({"isHaveAppleBuy", code, {}, {}, std::move(message), purchaseFlag, {}});
  }
  void onCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message,
                                std::string status) override {
    add({"checkSign", code, {}, {}, std::move(message), platformType, std::move(status)});
  }
  void onInnerCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message,
                                     std::string status) override {
    add({"innerCheckSign", code, {}, {}, std::move(message), platformType, std::move(status)});
  }
  void onUnsignMonthlyResult(int32_t code, std::string message) override {
    add({"unsign", code, {}, {}, std::move(message), 0, {}});
  }

 private:
  static size_t countIn(const std::vector<Heard>& all, const std::string& what) {
    size_t n = 0;
    for (const Heard& h : all) n += h.what == what;
    return n;
  }
  void add(Heard h) {
    if (closed.load()) ++lateCalls;
    heard_.add(h);
    if (afterCall) afterCall(*this, h);
  }

  nativetest::Recorder<Heard> heard_;
};

// The test environment, the operator's services with the client's settings pointing at them, a
// recording listener and a core started with kSource and kVersion.
struct PayWorld {
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox services;
  nativetest::ScopedSettings settings{services.clientSettings()};
  RecordingPayListener listener;
  std::unique_ptr<zjpay::ZjAppStorePay> core = makeCore();

  ~PayWorld() { letCoreGo(); }

  std::unique_ptr<zjpay::ZjAppStorePay> makeCore() {
    auto pay = std::make_unique<zjpay::ZjAppStorePay>();
    pay->addListener(&listener);
    pay->init(kSource, kVersion);
    return pay;
  }
  // As the pay facade does at its end: remove the listener, stop, delete.
  void letCoreGo() {
    if (!core) return;
    core->removeListener(&listener);
    core->uninit();
    core.reset();
  }

  sandbox::ScriptedServer& server() { return services.server(); }
  // Posts a store purchase query and waits for its answer: every request posted before it has
  // been handled by then.
  void drain() {
    const size_t before = listener.countOf("isHaveAppleBuy");
    ASSERT_GT(core->reqIsHaveAppleBuy(kMember), 0);
    ASSERT_TRUE(listener.waitForCountOf("isHaveAppleBuy", before + 1));
  }
};

// An answer of the given status and body.
inline sandbox::Answer raw(int status, const std::string& body = "") {
  sandbox::Answer a;
  a.status = status;
  a.body = body;
  return a;
}

// The JSONP answer of a JSON text.
inline sandbox::Answer jsonp(const std::string& json) { return raw(200, "callback(" + json + ")"); }

}  // namespace paytest
