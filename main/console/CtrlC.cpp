#include "main/console/CtrlC.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace velnoria {
namespace {

std::atomic<bool> ctrlCPressed{false};
// The pipe that the handler writes a byte into: it wakes a wait for a key on whichever thread the
// signal came.
int wakePipe[2] = {-1, -1};

void onCtrlC(int) {
  ctrlCPressed.store(true);
  const int saved = errno;
  if (wakePipe[1] >= 0) (void)!::write(wakePipe[1], "c", 1);
  errno = saved;
}

// The scopes alive, and the handler the first one stood in for.
std::mutex scopesMutex;
int scopes = 0;
bool installed = false;
struct sigaction previous {};

void makeWakePipe() {
  if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
}

}  // namespace

CtrlC::Scope::Scope() {
  const std::lock_guard<std::mutex> lock(scopesMutex);
  if (scopes++ > 0) return;
  makeWakePipe();
  struct sigaction action {};
  action.sa_handler = onCtrlC;
  sigemptyset(&action.sa_mask);
  // System calls that Ctrl-C interrupts go on.
  action.sa_flags = SA_RESTART;
  installed = ::sigaction(SIGINT, &action, &previous) == 0;
}

CtrlC::Scope::~Scope() {
  const std::lock_guard<std::mutex> lock(scopesMutex);
  if (--scopes > 0) return;
  if (installed) ::sigaction(SIGINT, &previous, nullptr);
  installed = false;
}

bool CtrlC::pressed() { return ctrlCPressed.load(); }

void CtrlC::clear() {
  ctrlCPressed.store(false);
  char bytes[64];
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

int CtrlC::wakeFd() {
  const std::lock_guard<std::mutex> lock(scopesMutex);
  makeWakePipe();
  return wakePipe[0];
}

}  // namespace velnoria
