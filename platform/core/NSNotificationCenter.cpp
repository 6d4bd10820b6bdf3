/*
 * Keeps one list of observer entries and delivers each posted notification to those whose name and
 * sender match. The mutex guards the list only: posting copies the matching entries under the lock
 * and calls them after it is released, so an observer may add, remove or post from inside its
 * callback. Each entry carries a shared live flag, which removal clears so that snapshots and
 * queued blocks already holding the entry skip it.
 */
#include "platform/core/NSNotificationCenter.h"

#include "platform/home/SharedObject.h"

namespace {
// The token a block observer gets back.
class BlockObserverToken final : public NSObject {
  VELNORIA_OBJECT(BlockObserverToken, NSObject)
};
}  // namespace

std::shared_ptr<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
  static auto& slot = platform::SharedObject<NSNotificationCenter>::make();
  return slot.get();
}

void NSNotificationCenter::addObserverSelectorNameObject(const Id& observer, const std::string& selector,
                                                         const std::string& name, const Id& object) {
  if (!observer) return;
  auto e = newEntry(observer, name, object);
  e->selector = selector;
  std::lock_guard<std::mutex> g(m_);
  entries_.push_back(std::move(e));
}

std::shared_ptr<NSNotificationCenter::Entry> NSNotificationCenter::newEntry(const Id& observer, const std::string& name,
                                                                            const Id& object) {
  auto e = std::make_shared<Entry>();
  e->key = observer.get();
  e->observer = observer;
  e->name = name;
  e->sender = object.get();
  e->senderWeak = object;
  e->live = std::make_shared<std::atomic<bool>>(true);
  return e;
}

Id NSNotificationCenter::addObserverForNameObjectQueueUsingBlock(const std::string& name, const Id& object,
                                                                 platform::DispatchQueue* queue, Block block) {
  Id token = std::make_shared<BlockObserverToken>();
  auto e = newEntry(token, name, object);
  // The entry's observer is weak, so without this strong reference a token the caller ignores
  // would expire and the next post would drop the block.
  e->strongToken = token;
  e->block = std::move(block);
  e->queue = queue;
  std::lock_guard<std::mutex> g(m_);
  entries_.push_back(std::move(e));
  return token;
}

void NSNotificationCenter::removeObserver(const NSObject* observer) {
  removeObserverNameObject(observer, {}, nullptr);
}

void NSNotificationCenter::removeObserverNameObject(const NSObject* observer, const std::string& name,
                                                    const Id& object) {
  // Declared before the guard, hence destroyed after it unlocks: freeing a block may run
  // destructors that call back into the centre, and the mutex is not recursive.
  std::vector<std::shared_ptr<Entry>> removed;  // released after the lock
  std::lock_guard<std::mutex> g(m_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto& e = *it;
    bool match = e->key == observer && (name.empty() || e->name == name) && (!object || e->sender == object.get());
    if (match) {
      // The flag is cleared before the move below, because e refers to the list slot that the move
      // empties.
      e->live->store(false);
      removed.push_back(std::move(*it));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void NSNotificationCenter::postNotification(const std::shared_ptr<NSNotification>& n) {
  if (!n) return;
  std::vector<std::shared_ptr<Entry>> snapshot;
  {
    std::lock_guard<std::mutex> g(m_);
    // Entries whose observer is gone are dropped here.
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return e->observer.expired(); });
    for (auto& e : entries_) {
      if (!e->name.empty() && e->name != n->name()) continue;
      // Both tests are needed: once the sender is gone, a new object may occupy the same address
      // and would otherwise match.
      if (e->sender && (e->senderWeak.expired() || e->sender != n->object().get())) continue;
      snapshot.push_back(e);
    }
  }
  for (auto& e : snapshot) {
    if (!e->live->load()) continue;  // removed by an earlier observer of this pass
    // The strong reference keeps the observer alive for the length of its call.
    Id observer = e->observer.lock();
    if (!observer) continue;
    if (e->block) {
      if (e->queue) {
        // The queued work holds its own copies because it may run after the entry is gone, and it
        // tests the flag again so that a removal before it starts still counts.
        auto block = e->block;
        auto live = e->live;
        e->queue->async([block, live, n] {
          if (live->load()) block(n);
        });
      } else {
        e->block(n);
      }
    } else {
      observer->performSelector(e->selector, {n});
    }
  }
}

void NSNotificationCenter::postNotificationNameObject(const std::string& name, const Id& object) {
  postNotification(std::make_shared<NSNotification>(name, object, nullptr));
}

void NSNotificationCenter::postNotificationNameObjectUserInfo(const std::string& name, const Id& object,
                                                              std::shared_ptr<NSDictionary> userInfo) {
  postNotification(std::make_shared<NSNotification>(name, object, std::move(userInfo)));
}

std::size_t NSNotificationCenter::observerCountForTesting() {
  std::lock_guard<std::mutex> g(m_);
  std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return e->observer.expired(); });
  return entries_.size();
}
