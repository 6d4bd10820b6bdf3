#include "platform/core/NSException.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <typeinfo>

namespace {
std::mutex& handlerLock() {
  static auto* m = new std::mutex();
  return *m;
}
NSUncaughtExceptionHandler& handler() {
  static auto* h = new NSUncaughtExceptionHandler();
  return *h;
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
  std::call_once(installed, [] { gPrevious = std::set_terminate(onTerminate); });
  std::lock_guard<std::mutex> g(handlerLock());
  handler() = std::move(h);
}

NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler() {
  std::lock_guard<std::mutex> g(handlerLock());
  return handler();
}
