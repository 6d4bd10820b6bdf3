#pragma once
// The one clock of the process. Dates, delays, timers and deadlines all read it, so that a
// test which owns a mock clock controls every notion of time at once.
//
// now() is wall time in seconds since 1970. The real clock follows the monotonic clock from a
// wall-time origin taken at start, so scheduled work never jumps with the system time.
#include <memory>
#include <mutex>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;

  // The clock in force (the real one unless a test installed another).
  static Clock& current();
  // Installs a clock for the process; null goes back to the real clock. Test environments
  // install theirs for their lifetime.
  static void install(std::shared_ptr<Clock> clock);
};

class RealClock final : public Clock {
 public:
  RealClock();
  double now() const override;

 private:
  double wallOrigin_;
  double monoOrigin_;
};

// A clock that moves only when told. Thread-safe.
class MockClock final : public Clock {
 public:
  explicit MockClock(double start = 1700000000.0);
  double now() const override;
  void set(double t);
  void advance(double seconds);

 private:
  mutable std::mutex lock_;
  double t_;
};

// Seconds on the monotonic clock (for the few places that must never be mocked, such as
// real-time waits on sockets).
double monotonicSeconds();

}  // namespace platform
