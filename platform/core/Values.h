#pragma once
// The value objects the system passes around: the null marker, text, numbers, data, dates,
// arrays, dictionaries and errors. Text is UTF-8 in a std::string; platform/core/Text.h has the
// helpers for the places that count UTF-16 units. An `Id` holds any of them (or any object);
// user defaults, notification user info, archives and JSON all carry `Id` trees.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/NSRange.h"
#include "platform/core/Object.h"

// The null marker object: one instance for the process.
class NSNull final : public NSObject {
  VELNORIA_OBJECT(NSNull, NSObject)
 public:
  static std::shared_ptr<NSNull> null();
  std::string description() const override { return "<null>"; }
};

// True for the null marker (not for a null pointer).
bool isNSNull(const Id& v);
// True for a null pointer or the null marker.
bool isNilOrNull(const Id& v);

class NSString : public NSObject {
  VELNORIA_OBJECT(NSString, NSObject)
 public:
  explicit NSString(std::string s = {}) : value_(std::move(s)) {}
  static std::shared_ptr<NSString> make(std::string s) { return std::make_shared<NSString>(std::move(s)); }
  const std::string& str() const { return value_; }
  // Length in UTF-16 units, as the platform counts text.
  std::size_t length() const;
  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override { return value_; }

 protected:
  std::string value_;
};

class NSNumber : public NSObject {
  VELNORIA_OBJECT(NSNumber, NSObject)
 public:
  using Storage = std::variant<bool, long long, unsigned long long, double>;
  explicit NSNumber(Storage v) : value_(v) {}
  static std::shared_ptr<NSNumber> make(bool v) { return std::make_shared<NSNumber>(Storage(v)); }
  static std::shared_ptr<NSNumber> make(int v) { return std::make_shared<NSNumber>(Storage((long long)v)); }
  static std::shared_ptr<NSNumber> make(long v) { return std::make_shared<NSNumber>(Storage((long long)v)); }
  static std::shared_ptr<NSNumber> make(long long v) { return std::make_shared<NSNumber>(Storage(v)); }
  static std::shared_ptr<NSNumber> make(unsigned v) { return std::make_shared<NSNumber>(Storage((unsigned long long)v)); }
  static std::shared_ptr<NSNumber> make(unsigned long v) { return std::make_shared<NSNumber>(Storage((unsigned long long)v)); }
  static std::shared_ptr<NSNumber> make(unsigned long long v) { return std::make_shared<NSNumber>(Storage(v)); }
  static std::shared_ptr<NSNumber> make(double v) { return std::make_shared<NSNumber>(Storage(v)); }
  static std::shared_ptr<NSNumber> make(float v) { return std::make_shared<NSNumber>(Storage((double)v)); }

  const Storage& storage() const { return value_; }
  bool isBool() const { return std::holds_alternative<bool>(value_); }
  bool isFloat() const { return std::holds_alternative<double>(value_); }
  bool isUnsigned() const { return std::holds_alternative<unsigned long long>(value_); }

  bool boolValue() const;
  int intValue() const { return static_cast<int>(longLongValue()); }
  long long longLongValue() const;
  unsigned long long unsignedLongLongValue() const;
  double doubleValue() const;
  std::string stringValue() const;

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override { return stringValue(); }

 private:
  Storage value_;
};

class NSData : public NSObject {
  VELNORIA_OBJECT(NSData, NSObject)
 public:
  NSData() = default;
  explicit NSData(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit NSData(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}
  static std::shared_ptr<NSData> make(std::vector<std::uint8_t> b) { return std::make_shared<NSData>(std::move(b)); }
  static std::shared_ptr<NSData> make(const std::string& b) { return std::make_shared<NSData>(b); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& mutableBytes() { return bytes_; }
  std::size_t length() const { return bytes_.size(); }
  std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }
  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::vector<std::uint8_t> bytes_;
};

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
class NSDate : public NSObject {
  VELNORIA_OBJECT(NSDate, NSObject)
 public:
  explicit NSDate(double secondsSince1970) : t_(secondsSince1970) {}
  // Now, as the platform clock reads it.
  static std::shared_ptr<NSDate> date();
  static std::shared_ptr<NSDate> dateWithTimeIntervalSince1970(double s) { return std::make_shared<NSDate>(s); }
  static std::shared_ptr<NSDate> dateWithTimeIntervalSinceNow(double s);
  static std::shared_ptr<NSDate> distantFuture();
  static std::shared_ptr<NSDate> distantPast();
  static constexpr double kDistantFuture = 64092211200.0;   // year 4001
  static constexpr double kDistantPast = -62135769600.0;    // year 1
  // Seconds between 1970 and the platform's reference date (2001-01-01 UTC).
  static constexpr double kReferenceDateOffset = 978307200.0;

  double timeIntervalSince1970() const { return t_; }
  double timeIntervalSinceReferenceDate() const { return t_ - kReferenceDateOffset; }
  double timeIntervalSinceDate(const NSDate& other) const { return t_ - other.t_; }
  double timeIntervalSinceNow() const;
  std::shared_ptr<NSDate> dateByAddingTimeInterval(double s) const { return std::make_shared<NSDate>(t_ + s); }
  int compare(const NSDate& other) const { return t_ < other.t_ ? -1 : (t_ > other.t_ ? 1 : 0); }

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;  // "yyyy-MM-dd HH:mm:ss +0000"

 private:
  double t_;
};

class NSArray : public NSObject {
  VELNORIA_OBJECT(NSArray, NSObject)
 public:
  NSArray() = default;
  explicit NSArray(std::vector<Id> items) : items_(std::move(items)) {}
  static std::shared_ptr<NSArray> make(std::vector<Id> items = {}) { return std::make_shared<NSArray>(std::move(items)); }

  std::size_t count() const { return items_.size(); }
  // Null when the index is out of range (the platform would raise; callers check count first).
  Id objectAtIndex(std::size_t i) const { return i < items_.size() ? items_[i] : nullptr; }
  Id firstObject() const { return items_.empty() ? nullptr : items_.front(); }
  Id lastObject() const { return items_.empty() ? nullptr : items_.back(); }
  bool containsObject(const Id& v) const { return indexOfObject(v) != NSNotFound; }
  // The index of the first element equal to (identical to) v; NSNotFound when there is none.
  std::size_t indexOfObject(const Id& v) const;
  std::size_t indexOfObjectIdenticalTo(const Id& v) const;
  const std::vector<Id>& items() const { return items_; }
  std::vector<Id>::const_iterator begin() const { return items_.begin(); }
  std::vector<Id>::const_iterator end() const { return items_.end(); }

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override { return items_.size(); }
  std::string description() const override;

 protected:
  std::vector<Id> items_;
};

class NSMutableArray : public NSArray {
  VELNORIA_OBJECT(NSMutableArray, NSArray)
 public:
  NSMutableArray() = default;
  explicit NSMutableArray(std::vector<Id> items) : NSArray(std::move(items)) {}
  static std::shared_ptr<NSMutableArray> make(std::vector<Id> items = {}) {
    return std::make_shared<NSMutableArray>(std::move(items));
  }
  static std::shared_ptr<NSMutableArray> arrayWithCapacity(std::size_t n);
  void addObject(Id v) { items_.push_back(std::move(v)); }
  void addObjectsFromArray(const NSArray& a) { items_.insert(items_.end(), a.begin(), a.end()); }
  void insertObjectAtIndex(Id v, std::size_t i);
  void removeObjectAtIndex(std::size_t i);  // out of range: nothing happens
  void removeObject(const Id& v);           // every element equal to v
  void removeObjectIdenticalTo(const Id& v);
  void removeLastObject() { if (!items_.empty()) items_.pop_back(); }
  void removeAllObjects() { items_.clear(); }
  void replaceObjectAtIndex(std::size_t i, Id v) { if (i < items_.size()) items_[i] = std::move(v); }
  std::vector<Id>& mutableItems() { return items_; }
};

// A dictionary with text keys (the only keys this system uses), kept in key order.
class NSDictionary : public NSObject {
  VELNORIA_OBJECT(NSDictionary, NSObject)
 public:
  using Map = std::map<std::string, Id>;
  NSDictionary() = default;
  explicit NSDictionary(Map m) : map_(std::move(m)) {}
  static std::shared_ptr<NSDictionary> make(Map m = {}) { return std::make_shared<NSDictionary>(std::move(m)); }

  std::size_t count() const { return map_.size(); }
  Id objectForKey(const std::string& key) const;
  std::vector<std::string> allKeys() const;
  std::vector<Id> allValues() const;
  const Map& map() const { return map_; }
  Map::const_iterator begin() const { return map_.begin(); }
  Map::const_iterator end() const { return map_.end(); }

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override { return map_.size(); }
  std::string description() const override;

 protected:
  Map map_;
};

class NSMutableDictionary : public NSDictionary {
  VELNORIA_OBJECT(NSMutableDictionary, NSDictionary)
 public:
  NSMutableDictionary() = default;
  explicit NSMutableDictionary(Map m) : NSDictionary(std::move(m)) {}
  static std::shared_ptr<NSMutableDictionary> make(Map m = {}) {
    return std::make_shared<NSMutableDictionary>(std::move(m));
  }
  // A null value removes the key, as the keyed-value setter does.
  void setObjectForKey(Id v, const std::string& key);
  void removeObjectForKey(const std::string& key) { map_.erase(key); }
  void removeAllObjects() { map_.clear(); }
  void addEntriesFromDictionary(const NSDictionary& d);
  Map& mutableMap() { return map_; }
};

// The user-info key of the error that caused an error.
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";

// An error: a domain, a code and user info; the localised description is the
// "NSLocalizedDescription" user-info text when there is one.
class NSError : public NSObject {
  VELNORIA_OBJECT(NSError, NSObject)
 public:
  NSError(std::string domain, long long code, std::shared_ptr<NSDictionary> userInfo = nullptr)
      : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}
  static std::shared_ptr<NSError> make(std::string domain, long long code,
                                       std::shared_ptr<NSDictionary> userInfo = nullptr) {
    return std::make_shared<NSError>(std::move(domain), code, std::move(userInfo));
  }
  const std::string& domain() const { return domain_; }
  long long code() const { return code_; }
  std::shared_ptr<NSDictionary> userInfo() const { return userInfo_; }
  std::string localizedDescription() const;
  std::string description() const override;

 private:
  std::string domain_;
  long long code_;
  std::shared_ptr<NSDictionary> userInfo_;
};

// Short-hands for building and reading value trees.
namespace platform {
inline Id str(std::string s) { return NSString::make(std::move(s)); }
template <typename T>
inline Id num(T v) { return NSNumber::make(v); }
inline Id arr(std::vector<Id> v = {}) { return NSMutableArray::make(std::move(v)); }
inline Id dict(NSDictionary::Map m = {}) { return NSMutableDictionary::make(std::move(m)); }
// Reading a value: the text of an NSString (empty otherwise), a number's value (0 otherwise).
std::string stringValue(const Id& v);
double doubleValue(const Id& v);
long long integerValue(const Id& v);
bool boolValue(const Id& v);
}  // namespace platform
