#pragma once
// Thread rules that the test and sanitizer builds check.
//
// Most of the interface layer, the timers, the observer lists and the request managers live on
// the main thread; a serial queue's state lives on that queue. Where a comment would say so, the
// code says it with a check instead:
//
//   void UIView::addSubview(...) { platform::assertMainThread(); ... }
//
//   class Appender { platform::SequenceChecker sequence_; ... };
//   void Appender::append(...) { sequence_.check(); ... }   // bound to the first caller's sequence
//
// A call from the wrong thread stops the process at once with the place named (file, line and
// function of the check's caller), so a test fails where the rule is broken rather than later
// in a data race. The checks are compiled in when the build defines VELNORIA_THREAD_CHECKS (the
// CMake option of the same name, on for the builds that ./test makes); otherwise they are empty.
//
// The main thread is the one that a running main loop or a test environment names; before
// either has named one, it is the thread that started the process.
#include <mutex>
#include <source_location>
#include <thread>

#ifndef VELNORIA_THREAD_CHECKS
#define VELNORIA_THREAD_CHECKS 0
#endif

namespace platform {

inline constexpr bool kThreadChecks = VELNORIA_THREAD_CHECKS != 0;

#if VELNORIA_THREAD_CHECKS
// Stops the process unless the caller runs on the main thread.
void assertMainThread(std::source_location where = std::source_location::current());
#else
inline void assertMainThread(std::source_location = std::source_location::current()) {}
#endif

// Checks that an object is used from one sequence only: one serial queue (whichever worker runs
// its task), the main thread, or one plain thread. It binds to the sequence of its first check;
// `detach` lets it bind again (an object handed over to another queue). A copy starts unbound.
class SequenceChecker {
 public:
  SequenceChecker() = default;
  SequenceChecker(const SequenceChecker&) {}
  SequenceChecker& operator=(const SequenceChecker&) { return *this; }

#if VELNORIA_THREAD_CHECKS
  void check(std::source_location where = std::source_location::current());
  void detach();

 private:
  std::mutex m_;
  bool bound_ = false;
  const void* queue_ = nullptr;  // the serial or main queue bound to, or null for a plain thread
  std::thread::id thread_;
#else
  void check(std::source_location = std::source_location::current()) {}
  void detach() {}
#endif
};

// Writes "thread check failed: <rule> ... at <file>:<line> in <function>" and aborts.
[[noreturn]] void threadRuleBroken(const char* rule, const std::source_location& where);

}  // namespace platform
