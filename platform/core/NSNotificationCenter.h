#pragma once
// Named notifications with an object and user info. Observers are held weakly (an observer
// that is gone is dropped, never called), matched by name (empty: every name) and by sender
// identity (null: every sender). Delivery is synchronous, on the posting thread, in the order
// observers were added; an observer removed during a pass is not called later in that pass,
// one added during a pass is called from the next post on.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Values.h"

class NSNotification : public NSObject {
  VELNORIA_OBJECT(NSNotification, NSObject)
 public:
  NSNotification(std::string name, Id object, std::shared_ptr<NSDictionary> userInfo)
      : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}
  const std::string& name() const { return name_; }
  Id object() const { return object_; }
  std::shared_ptr<NSDictionary> userInfo() const { return userInfo_; }

 private:
  std::string name_;
  Id object_;
  std::shared_ptr<NSDictionary> userInfo_;
};

class NSNotificationCenter : public NSObject {
  VELNORIA_OBJECT(NSNotificationCenter, NSObject)
 public:
  using Block = std::function<void(const std::shared_ptr<NSNotification>&)>;
  static std::shared_ptr<NSNotificationCenter> defaultCenter();

  // Sends `selector` (taking the notification) to `observer`. The observer must be held by a
  // shared pointer; it is not kept alive by the centre.
  void addObserverSelectorNameObject(const Id& observer, const std::string& selector, const std::string& name,
                                     const Id& object);
  // Calls the block, on `queue` when one is given (asynchronously), else on the posting thread.
  // The returned token is the observer to remove; the centre keeps it until it is removed.
  Id addObserverForNameObjectQueueUsingBlock(const std::string& name, const Id& object,
                                             platform::DispatchQueue* queue, Block block);
  void removeObserver(const NSObject* observer);
  void removeObserverNameObject(const NSObject* observer, const std::string& name, const Id& object);

  void postNotification(const std::shared_ptr<NSNotification>& n);
  void postNotificationNameObject(const std::string& name, const Id& object);
  void postNotificationNameObjectUserInfo(const std::string& name, const Id& object,
                                          std::shared_ptr<NSDictionary> userInfo);

  std::size_t observerCountForTesting();

 private:
  struct Entry {
    const NSObject* key = nullptr;  // identity of the observer
    WeakId observer;
    Id strongToken;                 // block observers: the centre owns the token
    std::string selector;
    Block block;
    platform::DispatchQueue* queue = nullptr;
    std::string name;
    const NSObject* sender = nullptr;
    WeakId senderWeak;
    std::shared_ptr<std::atomic<bool>> live;
  };
  static std::shared_ptr<Entry> newEntry(const Id& observer, const std::string& name, const Id& object);
  std::mutex m_;
  std::vector<std::shared_ptr<Entry>> entries_;
};
