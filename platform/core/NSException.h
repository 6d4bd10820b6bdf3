#pragma once
// The platform's exceptions: an NSException has a name and a reason, and is raised as a C++
// exception (`NSException::raise`), caught by reference.
//
// The platform's hook for uncaught exceptions: a handler given the description of an exception
// that nothing caught, on the thread that raised it, just before the process ends. Installing
// a handler puts the hook in front of the C++ terminate handler; the process still ends after
// the handler returns.
#include <functional>
#include <stdexcept>
#include <string>

class NSException : public std::runtime_error {
 public:
  NSException(std::string name, std::string reason)
      : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}
  [[noreturn]] static void raise(std::string name, std::string reason) {
    throw NSException(std::move(name), std::move(reason));
  }
  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};

using NSUncaughtExceptionHandler = std::function<void(const std::string& description)>;

// Replaces the handler (null removes it).
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler handler);
NSUncaughtExceptionHandler NSGetUncaughtExceptionHandler();
