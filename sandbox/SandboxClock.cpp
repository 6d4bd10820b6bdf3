/*
 * Answers the system clock until set() stores a time, then that stored time; one mutex guards the
 * optional that decides which.
 */
#include "sandbox/SandboxClock.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace sandbox {

std::int64_t SandboxClock::now() const {
  std::lock_guard<std::mutex> g(m_);
  // Floor rather than a bare cast, so times before 1970 also round down: -0.5 gives -1, where
  // truncation would give 0.
  if (handed_) return static_cast<std::int64_t>(std::floor(*handed_));
  return static_cast<std::int64_t>(std::time(nullptr));
}

double SandboxClock::exactNow() const {
  std::lock_guard<std::mutex> g(m_);
  if (handed_) return *handed_;
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SandboxClock::set(double secondsSince1970) {
  std::lock_guard<std::mutex> g(m_);
  handed_ = secondsSince1970;
}

std::optional<double> SandboxClock::handed() const {
  std::lock_guard<std::mutex> g(m_);
  return handed_;
}

}  // namespace sandbox
