/*
 * Implements the value objects: equality, hashing, printing and conversion for text, numbers,
 * data, dates, arrays, dictionaries, errors and the null marker. Containers compare and print by
 * asking their elements, so both operations recurse through a whole tree. Equality and hash have
 * to agree within a kind, so change them together. The short-hands at the end read a loose value
 * as a C++ type and fall back to zero, false or empty text when the kind does not fit; the box and
 * unbox helpers build on them.
 */
#include "platform/core/Values.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "platform/core/Clock.h"
#include "platform/core/Text.h"

// ---- null marker

std::shared_ptr<NSNull> NSNull::null() {
  // The pointer is allocated once and never freed, so the marker stays usable while other static
  // objects are destroyed at exit.
  static auto* n = new std::shared_ptr<NSNull>(std::make_shared<NSNull>());
  return *n;
}

bool isNSNull(const Id& v) { return v && dynamic_cast<const NSNull*>(v.get()) != nullptr; }
bool isNilOrNull(const Id& v) { return !v || isNSNull(v); }

// ---- text

std::size_t NSString::length() const { return platform::text::utf16Length(value_); }

bool NSString::isEqual(const NSObject* other) const {
  // Compares bytes, so "é" as one code point and as "e" plus a combining accent are different
  // strings. A null `other` fails the cast and gives false.
  auto* o = dynamic_cast<const NSString*>(other);
  return o && o->value_ == value_;
}

std::size_t NSString::hash() const { return std::hash<std::string>()(value_); }

// ---- numbers

bool NSNumber::boolValue() const {
  // NaN counts as true, since it is unequal to zero.
  return std::visit([](auto v) -> bool { return v != 0; }, value_);
}

long long NSNumber::longLongValue() const {
  return std::visit(
      [](auto v) -> long long {
        using T = decltype(v);
        // Casting a double that is NaN or out of range to an integer is undefined, so those cases
        // are settled first. The limit is 2^63 because INT64_MAX itself has no exact double;
        // anything from there up gives INT64_MAX.
        if constexpr (std::is_same_v<T, double>) {
          if (std::isnan(v)) return 0;
          if (v >= 9.2233720368547758e18) return INT64_MAX;
          if (v <= -9.2233720368547758e18) return INT64_MIN;
        }
        return static_cast<long long>(v);
      },
      value_);
}

unsigned long long NSNumber::unsignedLongLongValue() const {
  return std::visit(
      [](auto v) -> unsigned long long {
        using T = decltype(v);
        if constexpr (std::is_same_v<T, double>) {
          if (std::isnan(v)) return 0;
          if (v <= -9.2233720368547758e18) return static_cast<unsigned long long>(INT64_MIN);
          // A negative double goes through the signed type, as a direct cast to unsigned would be
          // undefined. For example, -1.5 is cut to -1 and then wraps to 18446744073709551615, the
          // same answer as for the integer -1.
          if (v < 0) return static_cast<unsigned long long>(static_cast<long long>(v));
          if (v >= 1.8446744073709552e19) return UINT64_MAX;
        }
        return static_cast<unsigned long long>(v);
      },
      value_);
}

double NSNumber::doubleValue() const {
  return std::visit([](auto v) -> double { return static_cast<double>(v); }, value_);
}

std::string NSNumber::stringValue() const {
  char buf[64];
  if (auto* b = std::get_if<bool>(&value_)) return *b ? "1" : "0";
  if (auto* i = std::get_if<long long>(&value_)) {
    std::snprintf(buf, sizeof buf, "%lld", *i);
  } else if (auto* u = std::get_if<unsigned long long>(&value_)) {
    std::snprintf(buf, sizeof buf, "%llu", *u);
  } else {
    double d = std::get<double>(value_);
    // The shortest text that reads back to the same value, as the platform prints numbers.
    for (int prec = 1; prec <= 17; ++prec) {
      std::snprintf(buf, sizeof buf, "%.*g", prec, d);
      if (std::strtod(buf, nullptr) == d) break;
    }
  }
  return buf;
}

bool NSNumber::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSNumber*>(other);
  if (!o) return false;
  // Once either side is a floating-point number, both are compared as doubles, so the integer 1
  // equals 1.0.
  if (isFloat() || o->isFloat()) return doubleValue() == o->doubleValue();
  if (isUnsigned() || o->isUnsigned()) {
    // A negative signed number would wrap in the unsigned comparison below: -1 would equal
    // 18446744073709551615. It is therefore ruled out first.
    if ((!isUnsigned() && longLongValue() < 0) || (!o->isUnsigned() && o->longLongValue() < 0)) return false;
    return unsignedLongLongValue() == o->unsignedLongLongValue();
  }
  return longLongValue() == o->longLongValue();
}

// Numbers that compare equal across kinds, such as true, 1 and 1.0, must hash alike, so the hash
// is taken from the double. Large integers that round to the same double share a hash without
// being equal.
std::size_t NSNumber::hash() const { return std::hash<double>()(doubleValue()); }

// ---- data

bool NSData::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSData*>(other);
  return o && o->bytes_ == bytes_;
}

std::size_t NSData::hash() const {
  // The view hashes the bytes where they lie, without copying them into a string.
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
}

std::string NSData::description() const {
  static const char* hex = "0123456789abcdef";
  std::string out = "<";
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // Puts a space between groups of four bytes: the bytes 1 to 5 print as "<01020304 05>", and no
    // bytes as "<>".
    if (i && i % 4 == 0) out += ' ';
    out += hex[bytes_[i] >> 4];
    out += hex[bytes_[i] & 15];
  }
  return out + ">";
}

// ---- dates

std::shared_ptr<NSDate> NSDate::date() { return std::make_shared<NSDate>(platform::Clock::current().now()); }

std::shared_ptr<NSDate> NSDate::dateWithTimeIntervalSinceNow(double s) {
  return std::make_shared<NSDate>(platform::Clock::current().now() + s);
}

std::shared_ptr<NSDate> NSDate::distantFuture() { return std::make_shared<NSDate>(kDistantFuture); }
std::shared_ptr<NSDate> NSDate::distantPast() { return std::make_shared<NSDate>(kDistantPast); }

// Positive for a date still to come, negative for one that has passed. It reads the same clock as
// the two factories above, so a replaced clock moves them together.
double NSDate::timeIntervalSinceNow() const { return t_ - platform::Clock::current().now(); }

bool NSDate::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSDate*>(other);
  return o && o->t_ == t_;
}

std::size_t NSDate::hash() const { return std::hash<double>()(t_); }

std::string NSDate::description() const {
  // Rounds down, not toward zero, so times before 1970 land in the right second: -0.5 prints as
  // 1969-12-31 23:59:59 +0000.
  std::time_t secs = static_cast<std::time_t>(std::floor(t_));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buf;
}

// ---- arrays

std::size_t NSArray::indexOfObject(const Id& v) const {
  // Finds the first element equal in value; indexOfObjectIdenticalTo below accepts only the very
  // same object.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (NSObjectEqual(items_[i], v)) return i;
  return NSNotFound;
}

std::size_t NSArray::indexOfObjectIdenticalTo(const Id& v) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == v) return i;
  return NSNotFound;
}

bool NSArray::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSArray*>(other);
  if (!o || o->items_.size() != items_.size()) return false;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!NSObjectEqual(items_[i], o->items_[i])) return false;
  return true;
}

std::string NSArray::description() const {
  std::string out = "(";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    out += i ? ", " : "";
    out += items_[i] ? items_[i]->description() : "nil";
  }
  return out + ")";
}

std::shared_ptr<NSMutableArray> NSMutableArray::arrayWithCapacity(std::size_t n) {
  auto a = std::make_shared<NSMutableArray>();
  // Only reserves room; the array starts out empty.
  a->items_.reserve(n);
  return a;
}

void NSMutableArray::insertObjectAtIndex(Id v, std::size_t i) {
  // An index past the end appends: 10 in an array of three becomes 3. Removal at such an index
  // does nothing instead.
  if (i > items_.size()) i = items_.size();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(v));
}

void NSMutableArray::removeObjectAtIndex(std::size_t i) {
  if (i < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}

void NSMutableArray::removeObject(const Id& v) {
  // Copy first: `v` may be an element of this very array.
  Id keep = v;
  std::erase_if(items_, [&](const Id& e) { return NSObjectEqual(e, keep); });
}

void NSMutableArray::removeObjectIdenticalTo(const Id& v) {
  // erase_if moves elements while it runs, so a reference into this array could change its target
  // halfway through; the copy also keeps the object alive.
  Id keep = v;
  std::erase_if(items_, [&](const Id& e) { return e == keep; });
}

// ---- dictionaries

Id NSDictionary::objectForKey(const std::string& key) const {
  // A missing key and a key that holds a null pointer give the same answer.
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second;
}

std::vector<std::string> NSDictionary::allKeys() const {
  std::vector<std::string> keys;
  keys.reserve(map_.size());
  for (auto& [k, v] : map_) keys.push_back(k);
  return keys;
}

// Walks the map in the same order as allKeys, so the two lists match index by index as long as the
// dictionary is not changed in between.
std::vector<Id> NSDictionary::allValues() const {
  std::vector<Id> values;
  values.reserve(map_.size());
  for (auto& [k, v] : map_) values.push_back(v);
  return values;
}

bool NSDictionary::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSDictionary*>(other);
  if (!o || o->map_.size() != map_.size()) return false;
  for (auto& [k, v] : map_) {
    // With equal sizes, finding each key of this map in the other proves that the other has no
    // extra keys.
    auto it = o->map_.find(k);
    if (it == o->map_.end() || !NSObjectEqual(v, it->second)) return false;
  }
  return true;
}

std::string NSDictionary::description() const {
  std::string out = "{";
  bool first = true;
  for (auto& [k, v] : map_) {
    out += first ? "" : "; ";
    first = false;
    out += k + " = " + (v ? v->description() : "nil");
  }
  return out + "}";
}

void NSMutableDictionary::setObjectForKey(Id v, const std::string& key) {
  // Storing null removes the key, so a caller can clear an entry without a separate call.
  if (!v) {
    map_.erase(key);
    return;
  }
  map_[key] = std::move(v);
}

void NSMutableDictionary::addEntriesFromDictionary(const NSDictionary& d) {
  // Entries of `d` replace those with the same key. The value objects are shared, not copied, so a
  // later change to a mutable one shows in both dictionaries.
  for (auto& [k, v] : d.map()) map_[k] = v;
}

// ---- errors

std::string NSError::localizedDescription() const {
  if (userInfo_) {
    // A description that is not text is passed over like a missing one, and the sentence built
    // from domain and code is used.
    if (auto s = cast<NSString>(userInfo_->objectForKey("NSLocalizedDescription"))) return s->str();
  }
  return "The operation couldn’t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::string NSError::description() const {
  return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription() + "\"";
}

// ---- short-hands

namespace platform {

std::string stringValue(const Id& v) {
  if (auto s = cast<NSString>(v)) return s->str();
  if (auto n = cast<NSNumber>(v)) return n->stringValue();
  return {};
}

double doubleValue(const Id& v) {
  if (auto n = cast<NSNumber>(v)) return n->doubleValue();
  // Reads the number at the start of the text: "12abc" gives 12, and text without a leading number
  // gives 0.
  if (auto s = cast<NSString>(v)) return std::strtod(s->str().c_str(), nullptr);
  return 0;
}

long long integerValue(const Id& v) {
  // Fractions are cut off both ways: the number 3.9 and the text "3.9" both give 3. Text beyond
  // the range stops at the nearest limit.
  if (auto n = cast<NSNumber>(v)) return n->longLongValue();
  if (auto s = cast<NSString>(v)) return std::strtoll(s->str().c_str(), nullptr, 10);
  return 0;
}

bool boolValue(const Id& v) {
  if (auto n = cast<NSNumber>(v)) return n->boolValue();
  if (auto s = cast<NSString>(v)) {
    // The platform's text-to-bool: true for a leading "Y", "y", "T", "t" or a non-zero digit.
    for (char c : s->str()) {
      // Skipped characters leave the decision to the next one: "-05" is true because of the 5,
      // "no" is false at the "n", and "000" runs out and is false.
      if (c == ' ' || c == '\t' || c == '+' || c == '-' || c == '0') continue;
      return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
  }
  return false;
}

namespace detail {
// Each helper hands `make` a value of its own C++ type, which is what separates a boxed true from
// a boxed 1.
Id boxBool(bool v) { return NSNumber::make(v); }
Id boxInteger(long long v) { return NSNumber::make(v); }
Id boxUnsigned(unsigned long long v) { return NSNumber::make(v); }
Id boxDouble(double v) { return NSNumber::make(v); }
Id boxString(const std::string& v) { return NSString::make(v); }
bool unboxBool(const Id& v) { return boolValue(v); }
long long unboxInteger(const Id& v) { return integerValue(v); }
unsigned long long unboxUnsigned(const Id& v) {
  if (auto n = cast<NSNumber>(v)) return n->unsignedLongLongValue();
  // Has its own parsing because integerValue would stop at INT64_MAX and lose the upper half of
  // the unsigned range.
  if (auto s = cast<NSString>(v)) return std::strtoull(s->str().c_str(), nullptr, 10);
  return 0;
}
double unboxDouble(const Id& v) { return doubleValue(v); }
std::string unboxString(const Id& v) { return stringValue(v); }
}  // namespace detail

}  // namespace platform
