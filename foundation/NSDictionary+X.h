#pragma once
// Dictionary helpers: typed reads with defaults, a query text, dictionaries from configuration
// texts and from the package's property lists.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"

namespace NSDictionaryX {

// The value's reading: a number's value, a text's leading number (0 when it has none), 0 (NO)
// for any other value; 0 (NO) when the key is absent.
long long longlongintforKey(const NSDictionary& dict, const std::string& key);
int intForKey(const NSDictionary& dict, const std::string& key);
float floatForKey(const NSDictionary& dict, const std::string& key);
bool boolForKey(const NSDictionary& dict, const std::string& key);
// The value, or the default when the key is absent.
Id objectForKeyDefaults(const NSDictionary& dict, const std::string& key, Id defaults);
// The value's reading, or the default when the key is absent (a present value is always read).
int intForKeyDefaults(const NSDictionary& dict, const std::string& key, int defaults);
float floatForKeyDefaults(const NSDictionary& dict, const std::string& key, float defaults);
bool boolForKeyDefaults(const NSDictionary& dict, const std::string& key, bool defaults);
bool containsKey(const NSDictionary& dict, const std::string& key);
// "key=value" pairs joined by "&" in key order; text values percent-encoded
// (NSStringX::URLEncodedString), other values as their description, keys as they are; nullopt
// for an empty dictionary.
std::optional<std::string> toHttpQuery(const NSDictionary& dict);

// Lines of "key:value" (both trimmed); lines without exactly one ":" are skipped, a later key
// replaces an earlier one.
std::shared_ptr<NSMutableDictionary> dictionaryWithConfigString(const std::string& text);
// The dictionary of the package's resource "<name>.plist"; null when it is missing, unreadable
// or holds no dictionary.
std::shared_ptr<NSDictionary> dictionaryWithBundlePlist(const std::string& name);

}  // namespace NSDictionaryX
