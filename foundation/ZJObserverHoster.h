#pragma once
// A list of observers told of events by message name. The list does not own its observers:
// it holds weak references, so an observer that goes away without removing itself is simply
// no longer told. An observer is in the list at most once (by identity), in the order added.
//
// Notifying works on a snapshot taken at the start of the pass: observers that add or remove
// observers (themselves included) from their callback change the list for later passes only.
// Observers must be held by a shared pointer when they are added.
#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation.h"

// The hoster's operations; a class that keeps observers another way may implement only some.
class ZJObserverHosterProto {
 public:
  virtual ~ZJObserverHosterProto() = default;
  virtual void addObserver(const Id& observer) { (void)observer; }
  virtual void removeObserver(const NSObject* observer) { (void)observer; }
  virtual bool isObserverExists(const NSObject* object) const { (void)object; return false; }
  virtual std::shared_ptr<NSArray> observers() const { return NSArray::make(); }
  virtual void notifyObservers(const std::string& message) { (void)message; }
  virtual void notifyObserversWithObject(const std::string& message, const Id& object) {
    (void)message;
    (void)object;
  }
  virtual void notifyObserversWithObjects(const std::string& message, const std::vector<Id>& objects) {
    (void)message;
    (void)objects;
  }
};

class ZJObserverHoster : public NSObject, public ZJObserverHosterProto {
  VELNORIA_OBJECT(ZJObserverHoster, NSObject)
 public:
  ZJObserverHoster();

  void addObserver(const Id& observer) override;
  void removeObserver(const NSObject* observer) override;
  void removeObserver(const Id& observer) { removeObserver(observer.get()); }
  bool isObserverExists(const NSObject* object) const override;
  bool isObserverExists(const Id& object) const { return isObserverExists(object.get()); }
  // A new array holding the observers now in the list, in list order.
  std::shared_ptr<NSArray> observers() const override;

  // Sends `message` with the hoster itself as its argument.
  void notifyObservers(const std::string& message) override;
  // Sends `message` with `object` (may be null) as its only argument.
  void notifyObserversWithObject(const std::string& message, const Id& object) override;
  // Sends `message` with the listed objects as its arguments. The list ends at its first null
  // (or its end): a list whose first object is null sends every argument as null.
  void notifyObserversWithObjects(const std::string& message, const std::vector<Id>& objects) override;

 private:
  struct Entry {
    const NSObject* key;
    WeakId observer;
  };
  void notify(const std::string& message, const std::vector<Id>& args);
  mutable std::vector<Entry> observers_;
};
