#pragma once
// One HTTP exchange with a loopback test server in a test: the request goes through the shared
// curl engine and the test environment runs until its answer reaches the main queue. Link with
// platform and platform_testing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/core/Dispatch.h"
#include "platform/net/CurlEngine.h"
#include "platform/testing/TestEnvironment.h"

namespace testsupport {

// The answer; an empty result (status 0) when none came, which also fails the test.
inline platform::net::TransferResult transferAndWait(platform::testkit::TestEnvironment& env,
                                                     const platform::net::TransferRequest& request) {
  std::optional<platform::net::TransferResult> result;
  platform::net::CurlEngine::instance().submit(request, [&result](platform::net::TransferResult r) {
    platform::DispatchQueue::main().async([&result, r = std::move(r)] { result = r; });
  });
  EXPECT_TRUE(env.runUntil([&] { return result.has_value(); }));
  return result.value_or(platform::net::TransferResult{});
}

// The first value of the answer's header, or "" without one.
inline std::string headerOf(const platform::net::TransferResult& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

}  // namespace testsupport
