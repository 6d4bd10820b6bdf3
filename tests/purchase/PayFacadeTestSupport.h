#pragma once
// The world of the pay facade's purchase tests: the sandbox's services with the client's
// settings pointing at them, the store's stand-in, and the shared facade started and stopped as
// an application launch and end would. `Delegate` records what the facade tells it; its `codes`
// are the pay states heard.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/DeviceState.h"
#include "platform/store/StoreKit.h"
#include "platform/testing/TestEnvironment.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/native/NativeTestSupport.h"

namespace paytest {

using Codes = std::vector<long long>;

// A plain answer of the sandbox's server.
inline sandbox::Answer plainAnswer(int status, const std::string& contentType, const std::string& body) {
  sandbox::Answer a;
  a.status = status;
  a.contentType = contentType;
  a.body = body;
  return a;
}

template <class Delegate>
struct PayFacadeFixture : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  nativetest::ScopedSettings settings{services.clientSettings()};
  std::shared_ptr<ZjPayAdapter> facade;
  std::shared_ptr<Delegate> delegate;
  std::shared_ptr<SKProduct> product = std::make_shared<SKProduct>("com.dorvik.velnoria.vas5.month1", "1 month", 30.0);

  void SetUp() override { ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_NETWORK", "wifi")); }
  void TearDown() override {
    if (facade) {
      facade->setPay_delegate(nullptr);
      facade->uninitZjPay();
    }
    env.runUntilIdle();
  }
  // A launch: a fresh facade and delegate (the state codes of the start are heard).
  void start() {
    facade = ZjPayAdapter::instance();
    delegate = std::make_shared<Delegate>();
    facade->setPay_delegate(delegate);
    facade->initZJPayWithSourceClientVersion("ios_zebqo", "3.2.0");
  }
  // The application ends: the shared objects go (the store's queue and the files stay).
  void end() {
    facade->uninitZjPay();
    env.runUntilIdle();
    env.resetSharedObjects();
    facade = nullptr;
    ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_NETWORK", "wifi"));
  }
  std::size_t seen(long long code) const {
    std::size_t n = 0;
    for (auto c : delegate->codes) n += c == code;
    return n;
  }
  bool waitForCode(long long code, std::size_t n = 1) { return env.runUntil([&] { return seen(code) >= n; }); }
  sandbox::ScriptedServer& server() { return services.server(); }
  // The next n receipt reports fail with this answer.
  void failReports(int n, int status = 500, const std::string& body = "") {
    for (int i = 0; i < n; ++i) server().enqueue("/appleIapAsynServlet", plainAnswer(status, "text/plain", body));
  }
};

// A handler that answers every request with this JSON as JSONP under the request's callback.
inline sandbox::ScriptedServer::Handler jsonpHandler(const std::string& json) {
  return [json](const sandbox::RecordedRequest& r) {
    const std::string name = r.param("callback").empty() ? "callback" : r.param("callback");
    return plainAnswer(200, "application/javascript", name + "(" + json + ")");
  };
}

}  // namespace paytest
