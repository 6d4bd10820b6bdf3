#pragma once
// The sandbox's clock for the dates it writes and judges: orders and their times, the ends of
// memberships, the promotions' days, the portal's trials. It reads the real clock until a client hands it a time (the
// application's console hands it the application's clock when a request starts and at the end
// of every move, POST /clock on the control path); from then on it reads the time last handed,
// which stands until the next, as the application's clock stands between moves. The time-outs of
// codes, sessions and held answers stay in real time.
#include <cstdint>
#include <mutex>
#include <optional>

namespace sandbox {

class SandboxClock {
 public:
  // Seconds since 1970.
  std::int64_t now() const;
  // The same with its fractions (the time handed as it was handed).
  double exactNow() const;
  // The time from now on (seconds since 1970, fractions kept and read down to the second).
  void set(double secondsSince1970);
  // The time handed last; nullopt while the clock is the real one.
  std::optional<double> handed() const;

 private:
  mutable std::mutex m_;
  std::optional<double> handed_;
};

}  // namespace sandbox
