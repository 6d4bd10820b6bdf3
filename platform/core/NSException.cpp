/*
 * Lets a program register a handler that hears the description of an uncaught exception before the
 * process aborts. The first registration hooks the C++ terminate handler; later ones just swap the
 * stored function, which the hook looks up when it runs.
 */
#include "platform/core/NSException.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "platform/home/SharedObject.h"

namespace {
platform::SharedValue<NSUncaughtExceptionHandler>& handler() {
  static auto& slot = platform::SharedValue<NSUncaughtExceptionHandler>::make();
  return slot;
}
std::terminate_handler gPrevious = nullptr;

std::string describeCurrentException() {
  std::exception_ptr e = std::current_exception();
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return std::string(typeid(ex).name()) + ": " + ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

[[noreturn]] void onTerminate() {
  std::string description = describeCurrentException();
  // The description is empty when terminate was called with no exception in flight; the handler is
  // then skipped.
  if (!description.empty()) {
    NSUncaughtExceptionHandler h = NSGetUncaughtExceptionHandler();
    if (h) h(description);
  }
  if (gPrevious) gPrevious();
  std::abort();
}
}  // namespace

void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler h) {
  static std::once_flag installed;
  // Hooking twice would store onTerminate as its own predecessor, and it would then call itself
  // without end.
  std::call_once(installed, [] { gPrevious = std::set_terminate(onTerminate); });
  handler().with([&](NSUncaughtExceptionHandler& slot) { slot = std::move(h); });
}

NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler() { return handler().copy(); }
