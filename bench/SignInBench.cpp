// A password sign-in with user information, as the application asks it of the member facade,
// against the sandbox's member service: over HTTPS (the service's own listener, the sandbox's test
// CA trusted) and over plain HTTP (the same service on a plain listener). Each iteration starts
// without an idle connection, as a sign-in after a while does; its time is the CPU of the whole
// process (the services' threads included). The ratio of the two is printed last, beside its goal.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "bench/RatioReporter.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/tls/TrustStore.h"
#include "sandbox/MemberService.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/support/MemberResultWaiter.h"
#include "zjexternal/src/CurlHttp.h"

namespace {

// The operator's services, with the member service on a plain listener too (a service of its own,
// with the same default accounts).
struct Services {
  sandbox::OperatorSandbox sandbox;
  sandbox::ScriptedServer plain;
  sandbox::MemberService plainMember;
  Services() {
    plainMember.attach(plain);
    sandbox.applyClientSettings();
  }
  // Points the member settings at the HTTPS service or at the plain one.
  void useMemberService(bool https) {
    const auto settings = sandbox.clientSettings();
    const std::string url = https ? settings.at("VELNORIA_MEMBER_LOGIN_URL") : plain.baseURL();
    const std::string modulus = https ? settings.at("VELNORIA_MEMBER_RSA_MODULUS") : plainMember.modulusHex();
    ::setenv("VELNORIA_MEMBER_LOGIN_URL", url.c_str(), 1);
    ::setenv("VELNORIA_MEMBER_RSA_MODULUS", modulus.c_str(), 1);
  }
};

void signIns(benchmark::State& state, bool https) {
  platform::testkit::TestEnvironment env;
  Services services;
  services.useMemberService(https);
  auto member = ZjMemberIosAdapter::instance();
  if (!member->hasCore()) {
    member->initZjMemberClientVersionPeerIdSignKey(75, "3.2.0.1", "PEERBENCH001",
                                                   zjmember::settings::value(zjmember::settings::kSignKey));
  }
  auto waiter = std::make_shared<MemberResultWaiter>();
  member->addObserver(waiter);
  for (auto _ : state) {
    state.PauseTiming();
    zjexternal::CurlHttp::closeIdleConnections();
    waiter->loginResult.reset();
    state.ResumeTiming();
    const bool asked = member->loginByUserNamePasswordVerifyCode(std::string(sandbox::MemberService::kMemberName),
                                                                  std::string(sandbox::MemberService::kMemberPassword),
                                                                  std::nullopt);
    if (!asked || !env.runUntil([&] { return waiter->loginResult.has_value(); }, 20) || *waiter->loginResult != 0) {
      state.SkipWithError("the sign-in failed");
      break;
    }
    state.PauseTiming();
    waiter->loggedOut = false;
    if (!member->logout() || !env.runUntil([&] { return waiter->loggedOut; }, 20)) {
      state.SkipWithError("the sign-out failed");
      state.ResumeTiming();
      break;
    }
    state.ResumeTiming();
  }
  member->removeObserver(waiter);
  state.counters["system_certs_read"] = platform::net::systemCertificatesReadForTesting();
}

void BM_SignIn_Https(benchmark::State& state) { signIns(state, true); }
void BM_SignIn_Http(benchmark::State& state) { signIns(state, false); }

BENCHMARK(BM_SignIn_Https)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignIn_Http)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_SignIn_Https/process_time", "BM_SignIn_Http/process_time", 2.0, true,
                                "sign-in CPU over HTTPS / over plain HTTP"}});
}
