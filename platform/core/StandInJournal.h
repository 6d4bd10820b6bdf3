#pragma once
// What the stand-ins of the platform's services and client libraries were asked, in order: one
// line per call ("UIApplication registerUserNotificationSettings: 7"). Tests read it to check the
// order of calls that cross into the platform; the console can print it. Thread-safe; the test
// environment empties it when it ends.
#include <string>
#include <vector>

namespace platform {
void noteStandInCall(std::string line);
std::vector<std::string> standInCalls();
void clearStandInCalls();
}  // namespace platform
