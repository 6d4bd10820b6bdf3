#pragma once
// Stores a value tree (text, numbers, booleans, data, dates, arrays, dictionaries, the null
// marker) as text and reads it back with its kinds intact. User defaults and the keyed
// archiver keep their files in this form. Other objects cannot be stored.
#include <optional>
#include <string>

#include "platform/core/Values.h"

namespace platform::coding {

// The text for a value tree; nullopt when the tree holds an object that cannot be stored.
std::optional<std::string> encode(const Id& value);
// The value tree of a text written by encode(); null with `error` set when the text is not one.
// Arrays and dictionaries come back mutable.
Id decode(const std::string& text, std::string* error = nullptr);

// Writes the bytes to a temporary file beside `path`, then renames it over `path`; the file
// gets the given mode. False (and nothing changed at `path`, errno set) when any step fails.
[[nodiscard]] bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0600);
// The whole file; nullopt when it is missing or cannot be read (errno says which).
std::optional<std::string> readFile(const std::string& path);

// A stored dictionary file (user defaults, the keychain) read for a change: its dictionary; an
// empty one when there is no file; an empty one when there is a file that cannot be read or
// decoded, which is first moved aside (kept as "<path>.unreadable", reported on standard error
// under `owner`); null when such a file cannot be moved aside either: nothing may then be
// written over it.
std::shared_ptr<NSMutableDictionary> readDictionaryFileOrSetAside(const std::string& path, const char* owner);

}  // namespace platform::coding

namespace platform::coding {
// A deep copy of a value tree of storable kinds (mutable containers become new containers);
// null when the tree holds anything else.
Id deepCopy(const Id& value);
}  // namespace platform::coding
