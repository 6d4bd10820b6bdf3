/*
 * Adds typed number writes to a mutable dictionary, saves and reloads it through a keyed archive
 * file, and builds one from delimited text. Writing and reading agree on two things, the key and
 * the stored type: a plain NSDictionary goes in, and the reader casts to that type. Both loaders
 * hand back a new dictionary even when nothing usable is found.
 */
#include "foundation/NSMutableDictionary+NSMutableDictionaryx.h"

#include "foundation/KeyedArchiveFile.h"
#include "platform/core/TextSearch.h"

namespace NSMutableDictionaryx {

void setIntForKey(NSMutableDictionary& dict, int value, const std::string& key) {
  dict.setObjectForKey(NSNumber::make(value), key);
}

void setFloatForKey(NSMutableDictionary& dict, float value, const std::string& key) {
  dict.setObjectForKey(NSNumber::make(value), key);
}

void setBoolForKey(NSMutableDictionary& dict, bool value, const std::string& key) {
  dict.setObjectForKey(NSNumber::make(value), key);
}

bool writeToFileForKey(const NSMutableDictionary& dict, const std::string& path, const std::string& key) {
  return foundation::writeArchiveFileForKey(NSDictionary::make(dict.map()), path, key);
}

std::shared_ptr<NSMutableDictionary> dictionaryWithContentsOfFileForKey(const std::string& path, const std::string& key) {
  // Anything but a dictionary under the key counts as nothing decoded.
  auto stored = cast<NSDictionary>(foundation::readArchiveFileForKey(path, key));
  return NSMutableDictionary::make(stored ? stored->map() : NSDictionary::Map{});
}

std::shared_ptr<NSMutableDictionary> dictionaryWithStringSeparator(const std::string& text, const std::string& separator) {
  auto out = NSMutableDictionary::make();
  // With "a=1&b=2&c" and "&", the pieces a=1 and b=2 become entries, while "c" splits into one
  // part and is dropped. "a=b=c" splits into three parts and is dropped too.
  for (const std::string& piece : platform::text::componentsSeparatedByString(text, separator)) {
    auto parts = platform::text::componentsSeparatedByString(piece, "=");
    if (parts.size() == 2) out->setObjectForKey(NSString::make(parts[1]), parts[0]);
  }
  return out;
}

}  // namespace NSMutableDictionaryx
