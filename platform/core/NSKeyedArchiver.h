#pragma once
// Keyed archives: value trees stored under keys in one data buffer, and read back.
// Storable values are those of user defaults (text, numbers, data, dates, arrays,
// dictionaries, the null marker).
#include <memory>
#include <string>

#include "platform/core/Values.h"

class NSKeyedArchiver : public NSObject {
  VELNORIA_OBJECT(NSKeyedArchiver, NSObject)
 public:
  NSKeyedArchiver();
  // A value that cannot be stored makes the archive fail (encodedData() is then null).
  void encodeObjectForKey(const Id& value, const std::string& key);
  void finishEncoding();
  // The archive once finished; null before finishEncoding() or after a failed encoding.
  std::shared_ptr<NSData> encodedData() const { return data_; }

 private:
  std::shared_ptr<NSMutableDictionary> root_;
  std::shared_ptr<NSData> data_;
  bool failed_ = false;
};

class NSKeyedUnarchiver : public NSObject {
  VELNORIA_OBJECT(NSKeyedUnarchiver, NSObject)
 public:
  // An unreadable buffer gives an unarchiver that decodes nothing (ok() is false).
  explicit NSKeyedUnarchiver(const NSData& data);
  bool ok() const { return root_ != nullptr; }
  Id decodeObjectForKey(const std::string& key) const;
  void finishDecoding() {}

 private:
  std::shared_ptr<NSDictionary> root_;
};
