/*
 * Reads dictionary values of mixed type as numbers or flags, writes a dictionary as query text,
 * and builds dictionaries from configuration text or bundled property lists. The typed readers
 * look the key up and pass the value to shared reading helpers, so numbers and texts are accepted
 * alike. A default applies only to an absent key: a present value that is no number reads as 0 or
 * false instead. Nothing is kept between calls.
 */
#include "foundation/NSDictionary+X.h"

#include <climits>

#include "foundation/NSString+X.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSScanner.h"
#include "platform/core/PropertyCoding.h"
#include "platform/core/TextSearch.h"

namespace NSDictionaryX {

namespace {

// A value's number reading as the platform gives it: a number's value, the number a text
// begins with (0 when none), and 0 for any other object (the null marker included).
long long integerReading(const Id& v) {
  if (auto n = cast<NSNumber>(v)) return n->longLongValue();
  // Stays 0 for a null value, for an object that is neither number nor text, and for a text
  // without a leading number.
  long long out = 0;
  if (auto s = cast<NSString>(v)) NSScanner(s->str()).scanLongLong(&out);
  return out;
}

double doubleReading(const Id& v) {
  if (auto n = cast<NSNumber>(v)) return n->doubleValue();
  double out = 0;
  if (auto s = cast<NSString>(v)) NSScanner(s->str()).scanDouble(&out);
  return out;
}

int intReading(const Id& v) {
  const long long n = integerReading(v);
  // Clamps instead of cutting off high bits: 3,000,000,000 gives 2,147,483,647, where a plain cast
  // would typically turn negative.
  return n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
}

// The type test comes first, so any other object reads as false without boolValue being asked.
bool boolReading(const Id& v) { return (cast<NSNumber>(v) || cast<NSString>(v)) && platform::boolValue(v); }

}  // namespace

long long longlongintforKey(const NSDictionary& dict, const std::string& key) {
  return integerReading(dict.objectForKey(key));
}

int intForKey(const NSDictionary& dict, const std::string& key) { return intReading(dict.objectForKey(key)); }

float floatForKey(const NSDictionary& dict, const std::string& key) {
  return static_cast<float>(doubleReading(dict.objectForKey(key)));
}

bool boolForKey(const NSDictionary& dict, const std::string& key) { return boolReading(dict.objectForKey(key)); }

Id objectForKeyDefaults(const NSDictionary& dict, const std::string& key, Id defaults) {
  Id v = dict.objectForKey(key);
  return v ? v : defaults;
}

int intForKeyDefaults(const NSDictionary& dict, const std::string& key, int defaults) {
  Id v = dict.objectForKey(key);
  return v ? intReading(v) : defaults;
}

float floatForKeyDefaults(const NSDictionary& dict, const std::string& key, float defaults) {
  Id v = dict.objectForKey(key);
  return v ? static_cast<float>(doubleReading(v)) : defaults;
}

bool boolForKeyDefaults(const NSDictionary& dict, const std::string& key, bool defaults) {
  Id v = dict.objectForKey(key);
  return v ? boolReading(v) : defaults;
}

bool containsKey(const NSDictionary& dict, const std::string& key) { return dict.map().count(key) != 0; }

std::optional<std::string> toHttpQuery(const NSDictionary& dict) {
  if (dict.count() == 0) return std::nullopt;
  std::string out;
  for (const auto& [key, value] : dict) {
    // Testing out is enough to find the first pair, because each pair adds at least its "=".
    if (!out.empty()) out += '&';
    auto text = cast<NSString>(value);
    out += key + "=" + (text ? NSStringX::URLEncodedString(text->str()) : (value ? value->description() : "(null)"));
  }
  return out;
}

std::shared_ptr<NSMutableDictionary> dictionaryWithConfigString(const std::string& text) {
  auto out = NSMutableDictionary::make();
  for (const std::string& line : platform::text::componentsSeparatedByString(text, "\n")) {
    auto parts = platform::text::componentsSeparatedByString(line, ":");
    // An empty line has one part and is skipped. So is a value with a colon of its own:
    // "time:10:30" splits into three.
    if (parts.size() != 2) continue;
    out->setObjectForKey(NSString::make(NSStringX::trim(parts[1])), NSStringX::trim(parts[0]));
  }
  return out;
}

std::shared_ptr<NSDictionary> dictionaryWithBundlePlist(const std::string& name) {
  auto path = NSBundle::mainBundle()->pathForResourceOfType(name, "plist");
  if (!path) return nullptr;
  auto bytes = platform::coding::readFile(*path);
  if (!bytes) return nullptr;
  // The cast gives null when the list's root is an array or another type. Otherwise the caller
  // gets a new NSDictionary built from the entries, whatever dictionary type was decoded.
  auto dict = cast<NSDictionary>(platform::coding::decode(*bytes));
  return dict ? NSDictionary::make(dict->map()) : nullptr;
}

}  // namespace NSDictionaryX
