#pragma once
// Helpers of the registration core's tests: a listener that records what the core tells it, a
// core that counts the statistics tasks its executor ran, and a world of both against the
// sandbox's registration gateway.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "member/core/ZjMemberRegistor.h"
#include "member/core/ZjRegisteProtocol.h"
#include "tests/member/MemberCoreTestSupport.h"

namespace registortest {

using membertest::kBundle;
using membertest::kClientVersion;
using membertest::kVendor;
constexpr char kFrom[] = "velnoria_ios";
constexpr char kMobile[] = "13800000001";

// One thing the core told its listeners.
struct Heard {
  std::string what;  // the listener operation without "on" and "Result": "CheckBind", "Registe", ...
  int32_t result = 0;
  int32_t value = 0;  // bind, need or strength
  std::string message;  // or the picture's path
  zjmember::ZjRegisteResultMap map;
};

class RecordingRegisteListener : public zjmember::ZjMemberRegisteListener {
 public:
  // Every call is also appended to `order` with this tag, when set.
  explicit RecordingRegisteListener(std::vector<std::string>* order = nullptr, std::string tag = "")
      : order_(order), tag_(std::move(tag)) {}

  std::vector<Heard> heard() {
    std::lock_guard<std::mutex> guard(signal_.mutex());
    return heard_;
  }
  size_t count() { return heard().size(); }
  bool waitFor(size_t n) {
    return signal_.waitUntil([&] { return heard_.size() >= n; });
  }
  // The n-th call (from 0), once it has come.
  Heard at(size_t n) {
    EXPECT_TRUE(waitFor(n + 1)) << "the core told its listeners " << count() << " times";
    std::lock_guard<std::mutex> guard(signal_.mutex());
    return n < heard_.size() ? heard_[n] : Heard{};
  }

  void onCheckBindResult(int32_t r, int32_t bind, const std::string& m) override { add({"CheckBind", r, bind, m, {}}); }
  void onCheckPassWordResult(int32_t r, const std::string& m) override { add({"CheckPassWord", r, 0, m, {}}); }
  void onCheckNeedVerifyCodeResult(int32_t r, int32_t need, const std::string& m) override {
    add({"CheckNeedVerifyCode", r, need, m, {}});
  }
  void onChangePasswordResult(int32_t r, const std::string& m) override { add({"ChangePassword", r, 0, m, {}}); }
  void onCheckPassWordStrengthResult(int32_t r, int32_t strength, const std::string& m) override {
    add({"CheckPassWordStrength", r, strength, m, {}});
  }
  void onVerifyProtocolResult(const std::string& path) override { add({"VerifyProtocol", 0, 0, path, {}}); }
  void onSendSmsResult(int32_t r, const std::string& m) override { add({"SendSms", r, 0, m, {}}); }
  void onRegisteResult(int32_t r, const zjmember::ZjRegisteResultMap& map, const std::string& m) override {
    add({"Registe", r, 0, m, map});
  }
  void onEmailRegisteResult(int32_t r, const zjmember::ZjRegisteResultMap& map, const std::string& m) override {
    add({"EmailRegiste", r, 0, m, map});
  }
  void onDeviceIdRegisteResult(int32_t r, const zjmember::ZjRegisteResultMap& map, const std::string& m) override {
    add({"DeviceIdRegiste", r, 0, m, map});
  }

 private:
  void add(const Heard& h) {
    signal_.update([&] {
      heard_.push_back(h);
      if (order_) order_->push_back(tag_);
    });
  }
  nativetest::Signal signal_;
  std::vector<Heard> heard_;  // guarded by signal_
  std::vector<std::string>* order_;
  std::string tag_;
};

// A core that counts the statistics tasks its executor ran. It lets its executor go before its
// counter does.
class ObservedRegistor : public zjmember::ZjMemberRegistor {
 public:
  ~ObservedRegistor() override { uninit(); }
  void onTaskFinished(zjtasks::ZjTask* task) override {
    if (dynamic_cast<zjtasks::ZjStatRepTask*>(task) == nullptr) return;
    signal_.update([&] { ++statRuns_; });
  }
  bool waitStatRuns(int n) {
    return signal_.waitUntil([&] { return statRuns_ >= n; });
  }

 private:
  nativetest::Signal signal_;
  int statRuns_ = 0;
};

// The test environment, the native test clock, the operator's services with the client's
// settings pointing at them, a recording listener and a started core.
struct RegistorWorld {
  platform::testkit::TestEnvironment env;
  nativetest::ScopedManualClock clock;
  sandbox::OperatorSandbox services;
  membertest::ScopedSettings settings{services.clientSettings()};
  RecordingRegisteListener listener;
  std::unique_ptr<ObservedRegistor> core = makeCore();

  ~RegistorWorld() {
    if (core) core->removeListener(&listener);
    core.reset();
  }
  std::unique_ptr<ObservedRegistor> makeCore() {
    auto registor = std::make_unique<ObservedRegistor>();
    registor->addListener(&listener);
    registor->setBundleId(kBundle);
    registor->init(75, kFrom, kClientVersion, membertest::kAppName, kVendor);
    return registor;
  }

  sandbox::ScriptedServer& gateway() { return services.secureServer(); }
  sandbox::RegisterGateway& gatewayState() { return services.registerGateway(); }
  std::vector<sandbox::RecordedRequest> requests() { return gateway().requests("/regapi"); }
  sandbox::RecordedRequest lastRequest() {
    auto all = requests();
    return all.empty() ? sandbox::RecordedRequest{} : all.back();
  }
  // The next answer of the gateway.
  void enqueue(const std::string& body, int status = 200) { gateway().enqueue("/regapi", membertest::raw(body, status)); }
  // Sends an SMS code to the number and gives it, as the gateway sent it.
  std::string smsCodeFor(const std::string& mobile) {
    const size_t before = listener.count();
    EXPECT_GT(core->sendSms(mobile, 1), 0);
    EXPECT_EQ(listener.at(before).result, 200) << listener.at(before).message;
    return gatewayState().smsCode(mobile);
  }
};

// The parameter names of a request in the order sent (the query's for a GET, the body's for a
// POST).
inline std::vector<std::string> namesOf(const sandbox::RecordedRequest& r) {
  std::vector<std::string> names;
  for (const auto& [name, value] : r.method == "GET" ? r.queryItems() : r.formItems()) names.push_back(name);
  return names;
}
inline std::string paramOf(const sandbox::RecordedRequest& r, const std::string& name) {
  return r.method == "GET" ? r.param(name) : r.formParam(name);
}

}  // namespace registortest
