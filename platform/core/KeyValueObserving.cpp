// Key-value observation (the members of NSObject declared in Object.h).
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Values.h"

namespace platform {

// The observers of one object. Observers are not kept: an entry whose observer has gone is
// skipped and dropped.
class KeyValueObservers {
 public:
  // The weak reference tells whether the observer still lives and is used to reach it. The raw
  // pointer serves for comparison in remove() and is not dereferenced.
  struct Entry {
    WeakId observer;
    const NSObject* identity = nullptr;
    std::string keyPath;
    std::uint64_t options = 0;
    void* context = nullptr;
  };

  void add(Entry e) {
    std::lock_guard<std::mutex> g(lock_);
    entries_.push_back(std::move(e));
  }

  void remove(const NSObject* observer, const std::string& keyPath) {
    std::lock_guard<std::mutex> g(lock_);
    // Searches from the newest entry and removes one match. If an observer registered twice for a
    // path, the later registration goes first and the earlier stays.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->identity == observer && it->keyPath == keyPath) {
        // A reverse iterator's base is one past its element. For the last of three entries base()
        // is index 3, so stepping once more gives index 2, the entry itself.
        entries_.erase(std::next(it).base());
        return;
      }
    }
  }

  // The live entries for the key path; entries of observers that have gone are dropped.
  std::vector<Entry> snapshot(const std::string& keyPath) {
    std::lock_guard<std::mutex> g(lock_);
    std::erase_if(entries_, [](const Entry& e) { return e.observer.expired(); });
    std::vector<Entry> out;
    for (const auto& e : entries_)
      if (e.keyPath == keyPath) out.push_back(e);
    return out;
  }

  // Entries of vanished observers still count until the next snapshot() drops them.
  bool empty() {
    std::lock_guard<std::mutex> g(lock_);
    return entries_.empty();
  }

 private:
  std::mutex lock_;
  std::vector<Entry> entries_;
};

}  // namespace platform

void NSObject::addObserverForKeyPathOptionsContext(const Id& observer, const std::string& keyPath,
                                                   std::uint64_t options, void* context) {
  if (!observer) return;
  // The list is created with the first observer, so unobserved objects carry just a null pointer.
  if (!keyValueObservers_) keyValueObservers_ = std::make_shared<platform::KeyValueObservers>();
  keyValueObservers_->add({observer, observer.get(), keyPath, options, context});
}

void NSObject::removeObserverForKeyPath(const NSObject* observer, const std::string& keyPath) {
  if (keyValueObservers_ && observer) keyValueObservers_->remove(observer, keyPath);
}

bool NSObject::hasKeyValueObservers() const { return keyValueObservers_ && !keyValueObservers_->empty(); }

void NSObject::didChangeValueForKey(const std::string& key, const Id& oldValue, const Id& newValue) {
  if (!keyValueObservers_) return;
  // Works on a copy, so observers may add or remove registrations during a callback without
  // deadlock; such changes apply from the next notification.
  auto entries = keyValueObservers_->snapshot(key);
  if (entries.empty()) return;
  Id me = self();
  // A missing value reaches the observer as NSNull.
  auto orNull = [](const Id& v) -> Id { return v ? v : NSNull::null(); };
  for (const auto& e : entries) {
    // Holds the observer for the length of the call; it may have gone since the snapshot.
    Id observer = e.observer.lock();
    if (!observer) continue;
    NSDictionary::Map change{{NSKeyValueChangeKindKey, NSNumber::make(NSKeyValueChangeSetting)}};
    if (e.options & NSKeyValueObservingOptionNew) change[NSKeyValueChangeNewKey] = orNull(newValue);
    if (e.options & NSKeyValueObservingOptionOld) change[NSKeyValueChangeOldKey] = orNull(oldValue);
    observer->observeValueForKeyPathOfObjectChangeContext(key, me, NSDictionary::make(std::move(change)), e.context);
  }
}
