#pragma once
// Shared pieces of the service tests: scripted answers and a fixture with a test environment, a
// loopback server and the time zone fixed to UTC.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"
#include "tests/support/MemberTestAccounts.h"
#include "tests/support/RefusedAddress.h"

namespace servicetest {

inline sandbox::Answer answer(int status, std::string body, std::string type = "application/json") {
  sandbox::Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = std::move(type);
  return a;
}

inline sandbox::Answer json(std::string body) { return answer(200, std::move(body)); }

// The base address of a loopback port that refuses connections for the whole test program.
inline std::string refusedBaseURL() {
  static const testsupport::RefusedAddress refused;
  return refused.baseURL();
}

// The second-generation portal requests the server received from index `seen` on, by their last
// path part ("queryportal", "bandwidth"); `seen` moves past them.
inline std::vector<std::string> portalRequestsSince(const sandbox::ScriptedServer& server, std::size_t& seen) {
  std::vector<std::string> out;
  auto all = server.requests();
  for (std::size_t i = seen; i < all.size(); ++i)
    if (all[i].path.rfind("/v2/", 0) == 0) out.push_back(all[i].path.substr(4));
  seen = all.size();
  return out;
}

// The counted and timed statistics events reported so far, one line each
// ("event 102 {result = success}", "beginEvent 105").
inline std::vector<std::string> statisticsEvents() {
  using Kind = UsageStatistics::Call::Kind;
  std::vector<std::string> out;
  for (auto& c : UsageStatistics::recordedCalls())
    if (c.kind == Kind::Event || c.kind == Kind::BeginEvent || c.kind == Kind::EndEvent) out.push_back(c.description());
  return out;
}

// A signed-in user's account; a member is a full member (isVip 1, vipType 5).
inline MemberTestAccount userRecord(std::uint64_t id, std::string session, bool member, bool subAccount = false) {
  MemberTestAccount r;
  r.signedIn = true;
  r.userId = id;
  r.sessionId = std::move(session);
  r.isVip = member ? MemberVipStatuses::active : MemberVipStatuses::notMember;
  r.vipType = member ? 5 : 0;
  r.isSubAccount = subAccount;
  return r;
}

// That user signed in through the member facade.
inline void signIn(std::uint64_t id, std::string session, bool member) {
  signInForTest(userRecord(id, std::move(session), member));
}

struct ServiceFixture : ::testing::Test {
  explicit ServiceFixture(platform::testkit::TestEnvironment::GlobalQueue mode =
                              platform::testkit::TestEnvironment::GlobalQueue::Deterministic)
      : env(mode) {
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
  }
  ~ServiceFixture() override { NSTimeZone::setDefaultTimeZone(nullptr); }
  platform::testkit::TestEnvironment env;
  sandbox::ScriptedServer server;
};

}  // namespace servicetest
