#pragma once
// Faults a test injects at the fallible calls of the client, one by one, to see that each
// failure ends in one clear error and leaves every file whole (the torture tests of a well-known
// transfer library, adapted). The calls that can be made to fail ask `faultInjected` just before
// the step their library could fail at; a test installs one hook that answers them all, for
// instance "fail the Nth call, whatever its site".
//
// Part of the home-folder library, so the native layers can ask it too. Without a hook (every
// run but a test's) asking costs one atomic load.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class FaultSite {
  HttpStart,        // the platform HTTP engine starts a transfer (libcurl gives no easy handle,
                    // or the multi handle does not take it)
  FileWrite,        // an atomic file write writes its bytes (the disk is full)
  KeychainEncrypt,  // the keychain's RSA encryption runs an OpenSSL step
  SqliteStep,       // a statement of the native SQLite store steps (an I/O error)
  NativeHttp,       // the native HTTP client performs a transfer (the connection fails)
  Cipher,           // the native crypto runs an OpenSSL cipher step
  InterfaceList,    // a step of reading an interface's link-level address through the interface
                    // list ("size", "allocation", "read")
};

const char* faultSiteName(FaultSite site);

using FaultHook = std::function<bool(FaultSite site, const std::string& what)>;

// Tests: `fails` is asked at every fallible call of every site, with what the call is about (a
// path, an address, a step); true makes that call fail as its library would. It may be called
// on any thread. Null removes it; the test environment removes it when it ends.
void setFaultHookForTesting(FaultHook fails);

namespace detail {
// Whether a hook is installed: read inline, so that a call without one costs only this load.
inline constinit std::atomic<bool> faultHookSet{false};
bool faultInjectedByHook(FaultSite site, std::string_view what);
}  // namespace detail

// True when a test's hook wants this call to fail. `what` becomes a string only for a hook.
[[nodiscard]] inline bool faultInjected(FaultSite site, std::string_view what) {
  return detail::faultHookSet.load(std::memory_order_acquire) && detail::faultInjectedByHook(site, what);
}

}  // namespace platform
