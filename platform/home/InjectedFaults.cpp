/*
 * Holds the process's one fault hook and asks it once the inline check has found the flag set. The
 * hook and the flag are separate, so the order in which they change matters.
 */
#include "platform/home/InjectedFaults.h"

#include <atomic>
#include <utility>

#include "platform/home/SharedObject.h"

namespace platform {
namespace {

// The hook, dropped (and the flag cleared) when the test environment ends.
auto& faultHook() {
  static auto& hook = []() -> SharedValue<FaultHook>& {
    auto& slot = SharedValue<FaultHook>::make();
    // Registered after the slot's own reset, this runs before it, so the flag is cleared first.
    onTestReset([] { detail::faultHookSet.store(false); });
    return slot;
  }();
  return hook;
}

}  // namespace

const char* faultSiteName(FaultSite site) {
  switch (site) {
    case FaultSite::HttpStart: return "HTTP start";
    case FaultSite::FileWrite: return "file write";
    case FaultSite::KeychainEncrypt: return "keychain encryption";
    case FaultSite::SqliteStep: return "SQLite step";
    case FaultSite::NativeHttp: return "native HTTP";
    case FaultSite::Cipher: return "cipher";
    case FaultSite::InterfaceList: return "interface list";
  }
  return "?";
}

void setFaultHookForTesting(FaultHook fails) {
  const bool set = static_cast<bool>(fails);
  faultHook().with([&](FaultHook& hook) { hook = std::move(fails); });
  detail::faultHookSet.store(set);
}

bool detail::faultInjectedByHook(FaultSite site, std::string_view what) {
  // The hook runs on a copy, outside the lock, so it may replace itself; an empty copy, possible
  // during removal, means no fault.
  const FaultHook fails = faultHook().copy();
  return fails && fails(site, std::string(what));
}

}  // namespace platform
