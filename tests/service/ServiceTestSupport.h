#pragma once
// Shared pieces of the service tests: scripted answers and a fixture with a test environment, a
// loopback server and the time zone fixed to UTC.
#include <gtest/gtest.h>

#include <string>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"

namespace servicetest {

inline sandbox::Answer answer(int status, std::string body, std::string type = "application/json") {
  sandbox::Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = std::move(type);
  return a;
}

inline sandbox::Answer json(std::string body) { return answer(200, std::move(body)); }

// The base address of a listener that has been stopped: connections are refused.
inline std::string refusedBaseURL() {
  sandbox::ScriptedServer closed;
  std::string url = closed.baseURL();
  closed.stop();
  return url;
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
