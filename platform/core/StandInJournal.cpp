/*
 * Keeps one list of lines in a function-local static: noting a call appends to it, reading goes
 * through `copy()`, and clearing empties it, all by way of the same SharedValue.
 */
#include "platform/core/StandInJournal.h"

#include "platform/home/SharedObject.h"

namespace platform {
namespace {
SharedValue<std::vector<std::string>>& journal() {
  static auto& slot = SharedValue<std::vector<std::string>>::make();
  return slot;
}
}  // namespace

void noteStandInCall(std::string line) {
  journal().with([&](std::vector<std::string>& j) { j.push_back(std::move(line)); });
}
std::vector<std::string> standInCalls() { return journal().copy(); }
void clearStandInCalls() {
  journal().with([](std::vector<std::string>& j) { j.clear(); });
}
}  // namespace platform
