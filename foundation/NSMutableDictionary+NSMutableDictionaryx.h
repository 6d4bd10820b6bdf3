#pragma once
// Mutable-dictionary helpers: typed writes, keyed-archive files, and dictionaries from
// separated "key=value" texts.
#include <memory>
#include <string>

#include "platform/core/Values.h"

namespace NSMutableDictionaryx {

void setIntForKey(NSMutableDictionary& dict, int value, const std::string& key);
void setFloatForKey(NSMutableDictionary& dict, float value, const std::string& key);
void setBoolForKey(NSMutableDictionary& dict, bool value, const std::string& key);
// Archives the dictionary under `key` and writes the archive to `path` atomically; whether the
// write succeeded.
bool writeToFileForKey(const NSMutableDictionary& dict, const std::string& path, const std::string& key);
// The dictionary stored under `key` in the archive file at `path`; a new empty dictionary when
// none can be read there.
std::shared_ptr<NSMutableDictionary> dictionaryWithContentsOfFileForKey(const std::string& path, const std::string& key);
// The text split at each separator; each piece of exactly "key=value" is an entry (nothing
// trimmed or decoded), other pieces are skipped.
std::shared_ptr<NSMutableDictionary> dictionaryWithStringSeparator(const std::string& text, const std::string& separator);

}  // namespace NSMutableDictionaryx
