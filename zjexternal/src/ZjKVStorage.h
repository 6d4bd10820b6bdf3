#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace zjexternal {

// A named key-value store of texts and 64-bit integers, kept in one file. A user creates a store
// object, opens it by name, reads and writes, flushes and deletes it; a store object belongs to
// one thread. Nothing reaches the file before flush, and deleting a store does not flush it.
class ZjKVStorage {
 public:
  virtual ~ZjKVStorage() = default;

  // Opens the store of that name (flushing first when this object is already open). A missing
  // file gives an empty store; so does an unreadable one, which is moved aside, not overwritten.
  // False, and nothing changed, for a name that would leave the stores' folder (one with a "/").
  [[nodiscard]] virtual bool open(const std::string& name) = 0;
  // The integer stored under the key; the default when the store is not open, the key is
  // absent, or it holds a text.
  virtual int64_t getInteger(const std::string& key, int64_t defaultValue) const = 0;
  // Does nothing unless the store is open.
  virtual void setInteger(const std::string& key, int64_t value) = 0;
  // The text stored under the key; the default when the store is not open, the key is absent,
  // or it holds an integer.
  virtual std::string getString(const std::string& key, const std::string& defaultValue) const = 0;
  // Does nothing unless the store is open.
  virtual void setString(const std::string& key, const std::string& value) = 0;
  // Does nothing unless the store is open, or for an empty key.
  virtual void remove(const std::string& key) = 0;
  // Writes this object's changes into the file, atomically: true when they are in it. False when
  // the store is not open or the file could not be written (the changes are then kept for the
  // next flush).
  [[nodiscard]] virtual bool flush() = 0;
};

// A new key-value store (the platform's unless an override factory supplies one); the caller
// owns it.
ZjKVStorage* createKVStorage();

// Holds the lock of one key-value store name for a scope. Store objects of that name on other
// threads wait in open and flush until the guard goes; the holder's own store objects do not.
// For a read-modify-write (read a key, write others depending on it) that must not interleave
// with another thread's writes. The holder takes no other lock meanwhile (store locks come last).
class ZjKVStorageGuard {
 public:
  explicit ZjKVStorageGuard(const std::string& name);
  ZjKVStorageGuard(const ZjKVStorageGuard&) = delete;
  ZjKVStorageGuard& operator=(const ZjKVStorageGuard&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> guard_;
};

}  // namespace zjexternal
