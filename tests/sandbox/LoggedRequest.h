#pragma once
// A request in a scripted server's log, found by the target or the path it was sent to.
#include <gtest/gtest.h>

#include <string>

#include "sandbox/ScriptedServer.h"

namespace sandboxtest {

// The logged request sent to `target` (the first of them); an empty one, and a failure of the
// test, when none is logged.
inline sandbox::RecordedRequest loggedRequest(const sandbox::ScriptedServer& server, const std::string& target) {
  for (const auto& r : server.requests())
    if (r.target == target) return r;
  ADD_FAILURE() << "no request to " << target << " is logged";
  return {};
}

// The last request sent to `path` (whatever its query); an empty one, and a failure of the test,
// when none was sent.
inline sandbox::RecordedRequest lastRequestTo(const sandbox::ScriptedServer& server, const std::string& path) {
  const auto sent = server.requests(path);
  if (sent.empty()) {
    ADD_FAILURE() << "no request to " << path;
    return {};
  }
  return sent.back();
}

// Its answer's status as logged.
inline int loggedStatus(const sandbox::ScriptedServer& server, const std::string& target) {
  return loggedRequest(server, target).answerStatus;
}

}  // namespace sandboxtest
