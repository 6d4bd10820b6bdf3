#include "platform/core/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace platform {
namespace {
std::mutex& installLock() {
  static auto* m = new std::mutex();
  return *m;
}
std::shared_ptr<Clock>& installed() {
  static auto* c = new std::shared_ptr<Clock>(std::make_shared<RealClock>());
  return *c;
}
// Fast path for readers: the raw pointer of the installed clock. The shared pointer above
// keeps it alive; install() is only called while no other thread reads the clock.
std::atomic<Clock*>& fast() {
  static std::atomic<Clock*> p{installed().get()};
  return p;
}
}  // namespace

Clock& Clock::current() { return *fast().load(std::memory_order_acquire); }

void Clock::install(std::shared_ptr<Clock> clock) {
  std::lock_guard<std::mutex> g(installLock());
  if (!clock) clock = std::make_shared<RealClock>();
  // A replaced clock is kept for the life of the process: a worker thread may still be
  // reading it. Only tests replace clocks, a few times per process.
  static auto* retired = new std::vector<std::shared_ptr<Clock>>();
  retired->push_back(installed());
  installed() = clock;
  fast().store(clock.get(), std::memory_order_release);
}

double monotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

RealClock::RealClock()
    : wallOrigin_(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()),
      monoOrigin_(monotonicSeconds()) {}

double RealClock::now() const { return wallOrigin_ + (monotonicSeconds() - monoOrigin_); }

MockClock::MockClock(double start) : t_(start) {}

double MockClock::now() const {
  std::lock_guard<std::mutex> g(lock_);
  return t_;
}

void MockClock::set(double t) {
  std::lock_guard<std::mutex> g(lock_);
  t_ = t;
}

void MockClock::advance(double s) {
  std::lock_guard<std::mutex> g(lock_);
  t_ += s;
}

}  // namespace platform
