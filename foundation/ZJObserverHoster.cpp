/*
 * Keeps weak observer entries and sends messages by name to those that answer them. The public
 * notify methods differ only in the argument list they build and meet in notify(), which walks the
 * array made by observers(). Even the const queries erase expired entries, so they count as writes
 * to the list.
 */
#include "foundation/ZJObserverHoster.h"

#include <algorithm>

#include "platform/core/ThreadChecks.h"

ZJObserverHoster::ZJObserverHoster() { observers_.reserve(3); }

void ZJObserverHoster::addObserver(const Id& observer) {
  platform::assertMainThread();
  if (!observer) return;
  if (isObserverExists(observer.get())) return;
  observers_.push_back(Entry{observer.get(), observer});
}

void ZJObserverHoster::removeObserver(const NSObject* observer) {
  platform::assertMainThread();
  // Compares the stored address and never locks the weak reference, so an observer can still be
  // removed from its own destructor.
  auto it = std::find_if(observers_.begin(), observers_.end(), [&](const Entry& e) { return e.key == observer; });
  if (it != observers_.end()) observers_.erase(it);
}

bool ZJObserverHoster::isObserverExists(const NSObject* object) const {
  if (!object) return false;
  // An entry whose observer is gone no longer counts (its address may be reused).
  std::erase_if(observers_, [](const Entry& e) { return e.observer.expired(); });
  return std::any_of(observers_.begin(), observers_.end(), [&](const Entry& e) { return e.key == object; });
}

std::shared_ptr<NSArray> ZJObserverHoster::observers() const {
  std::erase_if(observers_, [](const Entry& e) { return e.observer.expired(); });
  std::vector<Id> out;
  out.reserve(observers_.size());
  for (const auto& e : observers_)
    if (Id o = e.observer.lock()) out.push_back(std::move(o));
  return NSArray::make(std::move(out));
}

void ZJObserverHoster::notify(const std::string& message, const std::vector<Id>& args) {
  platform::assertMainThread();
  // The array holds strong references, so an observer removed during the pass stays alive and is
  // still told in it.
  auto snapshot = observers();
  for (const Id& observer : *snapshot) {
    if (!observer->respondsToSelector(message)) continue;
    observer->performSelector(message, args);
  }
}

void ZJObserverHoster::notifyObservers(const std::string& message) {
  notifyObserversWithObject(message, self());
}

void ZJObserverHoster::notifyObserversWithObject(const std::string& message, const Id& object) {
  notify(message, {object});
}

void ZJObserverHoster::notifyObserversWithObjects(const std::string& message, const std::vector<Id>& objects) {
  std::vector<Id> args;
  for (const Id& o : objects) {
    // For {a, null, b} only a is passed on.
    if (!o) break;  // the list ends at its first null
    args.push_back(o);
  }
  notify(message, args);
}
