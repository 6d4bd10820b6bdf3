/*
 * Turns posted tasks into items kept under one scheduler lock: a ready list for the main queue,
 * one for the global workers, and a map of delayed items ordered by due time. Ready items pass
 * through pushReady, which appends them to a list or hands them to their serial queue; that queue
 * in turn posts one global item per task. Workers and the main loop take items out and run them
 * with the lock released. In test mode the timer thread stands still, and the test moves the same
 * items with releaseDue and runReady.
 */
#include "platform/core/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>

#include "platform/core/Clock.h"
#include "platform/core/Scheduler.h"

namespace platform {
namespace {
// The queue whose task this thread is running; null outside a task.
thread_local DispatchQueue* tCurrentQueue = nullptr;

class MainQueue final : public DispatchQueue {
 public:
  MainQueue() : DispatchQueue(Kind::Main, "com.apple.main-thread") {}
};

class GlobalQueue final : public DispatchQueue {
 public:
  GlobalQueue() : DispatchQueue(Kind::Global, "com.apple.root.default-qos") {}
};

void describeOrigin(std::ostream& out, const std::source_location& from) {
  if (!from.file_name() || !*from.file_name()) {
    out << "an unknown place";
    return;
  }
  out << from.file_name() << ":" << from.line() << " (" << from.function_name() << ")";
}

// Restores the previous queue rather than null because scopes nest: a serial turn runs as a global
// item, and runOne sets the serial queue inside it.
struct CurrentQueueScope {
  explicit CurrentQueueScope(DispatchQueue* q) : saved(tCurrentQueue) { tCurrentQueue = q; }
  ~CurrentQueueScope() { tCurrentQueue = saved; }
  DispatchQueue* saved;
};
}  // namespace

// A serial queue: its own list of tasks, drained one task per turn on the global workers.
class SerialQueue final : public DispatchQueue, public std::enable_shared_from_this<SerialQueue> {
 public:
  explicit SerialQueue(std::string label) : DispatchQueue(Kind::Serial, std::move(label)) {}
  // Both called with the scheduler lock held.
  void push(ScheduledItem item, Scheduler& s) {
    // The item goes in before the turn is scheduled, since scheduleTurn reads the front of the
    // list. The draining flag allows one outstanding turn per queue, which is what keeps its tasks
    // from overlapping.
    pending_.push_back(std::move(item));
    if (!draining_) {
      draining_ = true;
      scheduleTurn(s);
    }
  }
  void scheduleTurn(Scheduler& s) {
    ScheduledItem turn;
    turn.queue = &DispatchQueue::global();
    // The turn owns a reference to the queue, so the queue survives until its turn has run even if
    // the creator has let go of it.
    auto self = shared_from_this();
    turn.task = [self, &s] { self->runOne(s); };
    turn.label = "serial turn " + label();
    turn.from = pending_.front().from;
    // Calls back into pushReady with the lock still held. The recursion stops there because the
    // turn belongs to the global queue.
    s.pushReady(std::move(turn));
  }
  void runOne(Scheduler& s) {
    ScheduledItem item;
    {
      std::lock_guard<std::mutex> g(s.m_);
      if (pending_.empty()) {
        draining_ = false;
        return;
      }
      item = std::move(pending_.front());
      pending_.pop_front();
    }
    // A delayed task can be cancelled after it was released to this queue, so the handle is
    // checked again just before the run.
    if (!(item.cancel && item.cancel->isCancelled())) {
      CurrentQueueScope scope(this);
      item.task();
    }
    // The captures are destroyed before the lock is taken and before the next turn is scheduled.
    // Their destructors may therefore post work, and they cannot overlap this queue's next task.
    Task discard = std::move(item.task);
    discard = nullptr;
    std::lock_guard<std::mutex> g(s.m_);
    if (pending_.empty()) {
      draining_ = false;
    } else {
      // One task per turn: the next one goes to the back of the global list, so a long serial
      // queue does not hold a worker while other work waits.
      scheduleTurn(s);
    }
  }
  std::size_t pendingCount() const { return pending_.size(); }
  // Lock held.
  void describe(std::ostream& out) const {
    for (const auto& i : pending_) {
      out << "\n  queued on " << label() << ", posted from ";
      describeOrigin(out, i.from);
    }
  }
  // Hands the tasks to the caller for destruction outside the lock. The flag is reset because the
  // outstanding turn is discarded with the global list; left set, it would stop push() from
  // scheduling another turn.
  void clear(std::vector<Task>& sink) {
    for (auto& i : pending_) sink.push_back(std::move(i.task));
    pending_.clear();
    draining_ = false;
  }

 private:
  std::deque<ScheduledItem> pending_;
  bool draining_ = false;
};

namespace {
// Where both locks are needed, the scheduler lock is taken first and this one second. Taking them
// the other way round could deadlock.
std::mutex& serialRegistryLock() {
  static auto* m = new std::mutex();
  return *m;
}
std::vector<std::weak_ptr<SerialQueue>>& serialRegistry() {
  static auto* v = new std::vector<std::weak_ptr<SerialQueue>>();
  return *v;
}
}  // namespace

// ---------------------------------------------------------------- DispatchQueue

DispatchQueue::~DispatchQueue() = default;

// pushReady recognises the main queue by this address, so there must be exactly one. It is not
// deleted, which keeps the reference valid for detached threads during exit.
DispatchQueue& DispatchQueue::main() {
  static auto* q = new MainQueue();
  return *q;
}

DispatchQueue& DispatchQueue::global() {
  static auto* q = new GlobalQueue();
  return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label) {
  auto q = std::make_shared<SerialQueue>(std::move(label));
  std::lock_guard<std::mutex> g(serialRegistryLock());
  auto& reg = serialRegistry();
  // The registry holds weak references and does not prolong a queue's life. Dead entries are swept
  // out at each creation, so the list does not grow without bound.
  std::erase_if(reg, [](const std::weak_ptr<SerialQueue>& w) { return w.expired(); });
  reg.push_back(q);
  return q;
}

DispatchQueue& DispatchQueue::current() {
  // The running task's queue is asked before the thread: in deterministic test mode global tasks
  // run on the main thread, and they must still see the global queue.
  if (tCurrentQueue) return *tCurrentQueue;
  if (isMainThread()) return main();
  return global();
}

bool DispatchQueue::isMainThread() { return Scheduler::instance().isMainThread(); }

void DispatchQueue::async(Task task, Origin from) {
  std::shared_ptr<DispatchQueue> keep;
  // The item carries a reference to its serial queue, so a queue dropped by its owner still runs
  // what was posted. The main and global queues live for the whole process and need none.
  if (kind_ == Kind::Serial) keep = static_cast<SerialQueue*>(this)->shared_from_this();
  Scheduler::instance().enqueue(*this, std::move(task), from, std::move(keep));
}

void DispatchQueue::after(double seconds, Task task, Origin from) { afterCancelable(seconds, std::move(task), from); }

std::shared_ptr<Cancelable> DispatchQueue::afterCancelable(double seconds, Task task, Origin from) {
  // A delay becomes a due time on the clock; the delay in nanoseconds is truncated to an
  // integer, as the platform's dispatch times are.
  double ns = seconds > 0 ? std::trunc(seconds * 1e9) : 0;
  // For example, 1.2345678919 seconds becomes 1234567891 ns, so the task is due 1.234567891
  // seconds from now. Zero, negative and NaN delays are due at once.
  return at(Clock::current().now() + ns / 1e9, std::move(task), {}, from);
}

std::shared_ptr<Cancelable> DispatchQueue::at(double dueTime, Task task, std::string label, Origin from) {
  std::shared_ptr<DispatchQueue> keep;
  if (kind_ == Kind::Serial) keep = static_cast<SerialQueue*>(this)->shared_from_this();
  return Scheduler::instance().schedule(*this, dueTime, std::move(task), std::move(label), from, std::move(keep));
}

void RunLoop::runMain() {
  Scheduler::instance().setMainThread(std::this_thread::get_id());
  Scheduler::instance().runMainLoop();
}

void RunLoop::stopMain() { Scheduler::instance().stopMainLoop(); }

// ---------------------------------------------------------------- Scheduler

Scheduler& Scheduler::instance() {
  // Never destroyed: worker threads may still use it while the process exits.
  static auto* s = new Scheduler();
  return *s;
}

Scheduler::Scheduler() = default;

// Call with the scheduler lock held. The item gets a fresh sequence number here, so a delayed item
// counts as posted when it is released, not when it was scheduled.
void Scheduler::pushReady(ScheduledItem item) {
  item.seq = ++seq_;
  if (item.queue == &DispatchQueue::main()) {
    mainReady_.push_back(std::move(item));
    mainCv_.notify_all();
  } else if (item.queue && item.queue->kind() == DispatchQueue::Kind::Serial) {
    static_cast<SerialQueue*>(item.queue)->push(std::move(item), *this);
  } else {
    globalReady_.push_back(std::move(item));
    workCv_.notify_one();
    mainCv_.notify_all();  // a deterministic test loop waits there too
  }
}

void Scheduler::enqueue(DispatchQueue& q, Task task, std::source_location from, std::shared_ptr<DispatchQueue> keep) {
  std::lock_guard<std::mutex> g(m_);
  ScheduledItem item;
  item.from = from;
  item.queue = &q;
  item.queueKeepAlive = std::move(keep);
  item.task = std::move(task);
  // Main-queue posts start no threads; a program that posts nothing else and has no delays stays
  // without workers.
  if (q.kind() != DispatchQueue::Kind::Main) startThreadsLocked();
  pushReady(std::move(item));
}

std::shared_ptr<Cancelable> Scheduler::schedule(DispatchQueue& q, double due, Task task, std::string label,
                                                std::source_location from, std::shared_ptr<DispatchQueue> keep) {
  auto cancel = std::make_shared<Cancelable>();
  std::lock_guard<std::mutex> g(m_);
  ScheduledItem item;
  item.due = due;
  item.seq = ++seq_;
  item.queue = &q;
  item.queueKeepAlive = std::move(keep);
  item.task = std::move(task);
  item.cancel = cancel;
  item.label = std::move(label);
  item.from = from;
  // The sequence number breaks ties, so items due at the same time are released in the order they
  // were scheduled. The key is built before the map moves the item's contents.
  delayed_.emplace(std::make_pair(due, item.seq), std::move(item));
  // Needed even for main-queue items, because the timer thread is what releases them outside test
  // mode.
  startThreadsLocked();
  // The new item may be due before the one the timer is sleeping for.
  timerCv_.notify_all();
  return cancel;
}

void Scheduler::startThreadsLocked() {
  if (threadsStarted_) return;
  threadsStarted_ = true;
  // Two to four workers: an unknown core count of 0 gives 2, 3 cores give 3, and 16 give 4.
  unsigned n = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
  workers_ = n;
  for (unsigned i = 0; i < n; ++i) std::thread([this] { workerLoop(); }).detach();
  std::thread([this] { timerLoop(); }).detach();
}

void Scheduler::runItem(ScheduledItem& item) {
  if (item.cancel && item.cancel->isCancelled()) return;
  CurrentQueueScope scope(item.queue);
  item.task();
}

// Enter with the lock held; it is held again on return. Tasks may post or schedule work, which
// takes the same non-recursive mutex, so running them under it would deadlock.
void Scheduler::runUnlocked(std::unique_lock<std::mutex>& lk, ScheduledItem item) {
  lk.unlock();
  runItem(item);
  item = ScheduledItem();  // the task's captures go before the lock is taken again
  lk.lock();
}

void Scheduler::workerLoop() {
  std::unique_lock<std::mutex> lk(m_);
  for (;;) {
    workCv_.wait(lk, [&] {
      return !globalReady_.empty() && !(testMode_ && globalMode_ == GlobalMode::Deterministic);
    });
    ScheduledItem item = std::move(globalReady_.front());
    globalReady_.pop_front();
    // Counted under the same lock that removed the item, so observers see the work either in the
    // list or in this count, with no gap between.
    ++busyWorkers_;
    runUnlocked(lk, std::move(item));
    --busyWorkers_;
    idleCv_.notify_all();
    // A caller that waits for the workers itself waits on the main queue's wait.
    if (testMode_ && globalMode_ == GlobalMode::ThreadsUnawaited) {
      wakeMainWaiter_ = true;
      mainCv_.notify_all();
    }
  }
}

void Scheduler::timerLoop() {
  std::unique_lock<std::mutex> lk(m_);
  for (;;) {
    if (testMode_ || delayed_.empty()) {
      // Waits without a timeout; schedule() and both test-mode switches wake it to look again.
      timerCv_.wait(lk);
      continue;
    }
    double due = delayed_.begin()->first.first;
    double now = Clock::current().now();
    if (due > now) {
      // Capped at an hour, after which the clock is read again. Each wake-up restarts the loop,
      // since the earliest item may have changed.
      double wait = std::min(due - now, 3600.0);
      timerCv_.wait_for(lk, std::chrono::duration<double>(wait));
      continue;
    }
    auto node = delayed_.extract(delayed_.begin());
    ScheduledItem item = std::move(node.mapped());
    if (item.cancel && item.cancel->isCancelled()) {
      lk.unlock();
      item = ScheduledItem();
      lk.lock();
      continue;
    }
    pushReady(std::move(item));
  }
}

void Scheduler::setMainThread(std::thread::id id) {
  std::lock_guard<std::mutex> g(m_);
  mainThread_ = id;
  mainThreadSet_ = true;
}

bool Scheduler::isMainThread() const {
  std::lock_guard<std::mutex> g(m_);
  return mainThreadSet_ && mainThread_ == std::this_thread::get_id();
}

bool Scheduler::mainThreadId(std::thread::id* id) const {
  std::lock_guard<std::mutex> g(m_);
  if (mainThreadSet_ && id) *id = mainThread_;
  return mainThreadSet_;
}

void Scheduler::runMainLoop() {
  std::unique_lock<std::mutex> lk(m_);
  // Cleared on entry, so a stop requested before the loop starts has no effect on it. A stop
  // during a task takes effect once that task returns, and tasks still queued stay in the list.
  stopMain_ = false;
  while (!stopMain_) {
    mainCv_.wait(lk, [&] { return stopMain_ || !mainReady_.empty(); });
    if (stopMain_) break;
    ScheduledItem item = std::move(mainReady_.front());
    mainReady_.pop_front();
    runUnlocked(lk, std::move(item));
  }
}

void Scheduler::stopMainLoop() {
  std::lock_guard<std::mutex> g(m_);
  stopMain_ = true;
  mainCv_.notify_all();
}

// ---- test control

void Scheduler::enterTestMode(GlobalMode mode) {
  std::lock_guard<std::mutex> g(m_);
  testMode_ = true;
  globalMode_ = mode;
  // The calling thread takes the role of the main thread until leaveTestMode().
  mainThread_ = std::this_thread::get_id();
  mainThreadSet_ = true;
  timerCv_.notify_all();
  workCv_.notify_all();
}

void Scheduler::leaveTestMode() {
  // Declared outside the locked block so that the tasks moved into them are destroyed after both
  // locks are released.
  std::vector<Task> discard;
  std::vector<ScheduledItem> items;
  {
    std::unique_lock<std::mutex> lk(m_);
    // Let running worker tasks finish before their queues are emptied.
    idleCv_.wait(lk, [&] { return busyWorkers_ == 0; });
    for (auto& i : mainReady_) items.push_back(std::move(i));
    for (auto& i : globalReady_) items.push_back(std::move(i));
    for (auto& [k, i] : delayed_) items.push_back(std::move(i));
    mainReady_.clear();
    globalReady_.clear();
    delayed_.clear();
    {
      std::lock_guard<std::mutex> g(serialRegistryLock());
      for (auto& w : serialRegistry())
        if (auto q = w.lock()) q->clear(discard);
    }
    testMode_ = false;
    globalMode_ = GlobalMode::Threads;
    mainThreadSet_ = false;
    timerCv_.notify_all();
  }
  // Tasks are destroyed outside the lock: their captures may queue more work as they go.
}

// Runs ready items on the calling thread until none is left or the limit is reached, and returns
// how many ran. Tasks may add more, so the lists are examined afresh on each pass.
std::size_t Scheduler::runReady(std::size_t limit) {
  std::size_t ran = 0;
  std::unique_lock<std::mutex> lk(m_);
  while (ran < limit) {
    bool deterministic = globalMode_ == GlobalMode::Deterministic;
    std::deque<ScheduledItem>* from = nullptr;
    if (!mainReady_.empty()) from = &mainReady_;
    // The lower sequence number goes first, which merges the two lists into posting order: with
    // main at 5 and global at 3, the global task runs.
    if (deterministic && !globalReady_.empty() && (!from || globalReady_.front().seq < from->front().seq))
      from = &globalReady_;
    if (!from) {
      if (deterministic || globalMode_ == GlobalMode::ThreadsUnawaited || (busyWorkers_ == 0 && globalReady_.empty()))
        break;
      // Threaded workers still have work: wait for them, then look again.
      idleCv_.wait_for(lk, std::chrono::milliseconds(50));
      continue;
    }
    const bool mainTask = from == &mainReady_;
    ScheduledItem item = std::move(from->front());
    from->pop_front();
    runUnlocked(lk, std::move(item));
    ++ran;
    if (mainTask && afterMainTask_) {
      lk.unlock();
      // Called without the lock, so the hook may post work itself.
      afterMainTask_();
      lk.lock();
    }
  }
  ranByHand_ += ran;
  return ran;
}

void Scheduler::setAfterMainTask(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(m_);
  afterMainTask_ = std::move(hook);
}

std::uint64_t Scheduler::tasksRunByHand() const {
  std::lock_guard<std::mutex> g(m_);
  return ranByHand_;
}

// In Threads mode a busy worker counts as ready work, since it may still post to main. In
// ThreadsUnawaited mode the workers are left out altogether.
bool Scheduler::hasReadyWork() {
  std::lock_guard<std::mutex> g(m_);
  if (!mainReady_.empty()) return true;
  if (globalMode_ == GlobalMode::ThreadsUnawaited) return false;
  return !globalReady_.empty() || (globalMode_ == GlobalMode::Threads && busyWorkers_ > 0);
}

Scheduler::WorkerLoad Scheduler::workerLoad() {
  std::lock_guard<std::mutex> g(m_);
  return {static_cast<std::size_t>(busyWorkers_), globalReady_.size(), workers_};
}

// Call with the lock held. The sink must be declared before the caller's lock guard: locals are
// destroyed in reverse order, so the captures then go after the unlock.
void Scheduler::purgeCancelled(std::vector<ScheduledItem>& sink) {
  for (auto it = delayed_.begin(); it != delayed_.end();) {
    if (it->second.cancel && it->second.cancel->isCancelled()) {
      sink.push_back(std::move(it->second));
      it = delayed_.erase(it);
    } else {
      ++it;
    }
  }
}

// Drops cancelled items from the front first, so the time reported belongs to a live item. An item
// due exactly at the given time counts, matching releaseDue().
bool Scheduler::hasDueBefore(double time, double* nextDue) {
  std::vector<ScheduledItem> dropped;
  std::lock_guard<std::mutex> g(m_);
  while (!delayed_.empty() && delayed_.begin()->second.cancel && delayed_.begin()->second.cancel->isCancelled()) {
    dropped.push_back(std::move(delayed_.begin()->second));
    delayed_.erase(delayed_.begin());
  }
  if (delayed_.empty() || delayed_.begin()->first.first > time) return false;
  if (nextDue) *nextDue = delayed_.begin()->first.first;
  return true;
}

void Scheduler::releaseDue(double time) {
  std::vector<ScheduledItem> dropped;
  std::lock_guard<std::mutex> g(m_);
  while (!delayed_.empty() && delayed_.begin()->first.first <= time) {
    auto node = delayed_.extract(delayed_.begin());
    ScheduledItem item = std::move(node.mapped());
    if (item.cancel && item.cancel->isCancelled()) {
      dropped.push_back(std::move(item));
      continue;
    }
    pushReady(std::move(item));
  }
}

// Returns on main work, a wake-up or the timeout. The wake flag is remembered, so a wake sent
// before the wait begins ends it at once; it is cleared on the way out.
void Scheduler::waitForMainWork(double seconds) {
  std::unique_lock<std::mutex> lk(m_);
  mainCv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] {
    return wakeMainWaiter_ || !mainReady_.empty() || (globalMode_ == GlobalMode::Deterministic && !globalReady_.empty());
  });
  wakeMainWaiter_ = false;
}

void Scheduler::wakeMainWaiter() {
  {
    std::lock_guard<std::mutex> g(m_);
    wakeMainWaiter_ = true;
  }
  mainCv_.notify_all();
}

std::size_t Scheduler::pendingCount() {
  std::vector<ScheduledItem> dropped;
  std::lock_guard<std::mutex> g(m_);
  purgeCancelled(dropped);
  // A serial queue's outstanding turn is counted as well as its tasks: three tasks posted to an
  // idle queue add 4 until the turn starts.
  std::size_t n = mainReady_.size() + globalReady_.size() + delayed_.size() + busyWorkers_;
  std::lock_guard<std::mutex> g2(serialRegistryLock());
  for (auto& w : serialRegistry())
    if (auto q = w.lock()) n += q->pendingCount();
  return n;
}

std::string Scheduler::describePending() {
  std::vector<ScheduledItem> dropped;
  std::lock_guard<std::mutex> g(m_);
  purgeCancelled(dropped);
  std::ostringstream out;
  std::size_t serialItems = 0;
  std::vector<std::shared_ptr<SerialQueue>> serial;
  {
    std::lock_guard<std::mutex> g2(serialRegistryLock());
    for (auto& w : serialRegistry())
      if (auto q = w.lock(); q && q->pendingCount() > 0) {
        serialItems += q->pendingCount();
        serial.push_back(std::move(q));
      }
  }
  out << mainReady_.size() << " ready on main, " << globalReady_.size() << " ready on global, "
      << busyWorkers_ << " running on workers, " << delayed_.size() << " delayed, " << serialItems
      << " queued on serial queues";
  auto line = [&out](const char* what, const ScheduledItem& item) {
    out << "\n  " << what << " on " << (item.queue ? item.queue->label() : "?");
    if (!item.label.empty()) out << " (" << item.label << ")";
    out << ", posted from ";
    describeOrigin(out, item.from);
  };
  for (const auto& item : mainReady_) line("ready", item);
  for (const auto& item : globalReady_) line("ready", item);
  for (auto& [k, item] : delayed_) {
    std::ostringstream when;
    when << "due at " << std::fixed << k.first;
    line(when.str().c_str(), item);
  }
  // Their pending items keep these queues alive, so none is destroyed here under the lock.
  for (const auto& q : serial) q->describe(out);
  return out.str();
}

double Scheduler::nextDueTime() {
  std::vector<ScheduledItem> dropped;
  std::lock_guard<std::mutex> g(m_);
  purgeCancelled(dropped);
  // NaN means nothing is scheduled. It compares false with any time, so callers must test for it
  // explicitly.
  if (delayed_.empty()) return std::numeric_limits<double>::quiet_NaN();
  return delayed_.begin()->first.first;
}

bool Scheduler::inTestMode() const {
  std::lock_guard<std::mutex> g(m_);
  return testMode_;
}

}  // namespace platform
