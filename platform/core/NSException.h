#pragma once
// The platform's hook for uncaught exceptions: a handler given the description of an exception
// that nothing caught, on the thread that raised it, just before the process ends. Installing
// a handler puts the hook in front of the C++ terminate handler; the process still ends after
// the handler returns.
#include <functional>
#include <string>

using NSUncaughtExceptionHandler = std::function<void(const std::string& description)>;

// Replaces the handler (null removes it).
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler);
NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler();
