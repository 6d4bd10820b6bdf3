#include "platform/core/ThreadChecks.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/core/Dispatch.h"
#include "platform/core/Scheduler.h"

namespace platform {
namespace {
// Set while the process starts, on the thread that starts it.
const std::thread::id kFirstThread = std::this_thread::get_id();

std::string threadName(std::thread::id id) {
  std::ostringstream out;
  out << id;
  return out.str();
}
}  // namespace

void threadRuleBroken(const char* rule, const std::source_location& where) {
  std::fprintf(stderr, "thread check failed: %s (on thread %s) at %s:%u in %s\n", rule,
               threadName(std::this_thread::get_id()).c_str(), where.file_name(), static_cast<unsigned>(where.line()),
               where.function_name());
  std::fflush(stderr);
  std::abort();
}

#if VELNORIA_THREAD_CHECKS

void assertMainThread(std::source_location where) {
  std::thread::id main = kFirstThread;
  Scheduler::instance().mainThreadId(&main);
  // Before the process's own start-up has run there is no main thread to check against.
  if (main != std::thread::id() && std::this_thread::get_id() != main) threadRuleBroken("main thread only", where);
}

void SequenceChecker::check(std::source_location where) {
  // The caller's sequence: the serial queue (or the main queue) running it, else its thread.
  const void* queue = nullptr;
  DispatchQueue& current = DispatchQueue::current();
  if (current.kind() != DispatchQueue::Kind::Global) queue = &current;
  const std::thread::id thread = std::this_thread::get_id();
  std::lock_guard<std::mutex> g(m_);
  if (!bound_) {
    bound_ = true;
    queue_ = queue;
    thread_ = thread;
    return;
  }
  const bool same = queue_ ? queue == queue_ : (queue == nullptr && thread == thread_);
  if (!same) threadRuleBroken("called on another sequence than the object's", where);
}

void SequenceChecker::detach() {
  std::lock_guard<std::mutex> g(m_);
  bound_ = false;
  queue_ = nullptr;
}

#endif

}  // namespace platform
