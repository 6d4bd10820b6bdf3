#pragma once
// The key-value stores' file format: an XML property list holding one dictionary whose values
// are texts and 64-bit integers.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <plist version="1.0">
//   <dict>
//   	<key>userId</key>
//   	<integer>42</integer>
//   	<key>name</key>
//   	<string>a &amp; b</string>
//   </dict>
//   </plist>
//
// A text that is not XML character data (bytes that are not UTF-8, control characters) is
// written as a <data> element of its Base64, so every byte string survives the round trip.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace zjexternal {

using ZjKVValue = std::variant<int64_t, std::string>;
using ZjKVDictionary = std::map<std::string, ZjKVValue>;

// True when the bytes are UTF-8 of characters XML allows in text (so they can be a <key>).
bool isPropertyListText(const std::string& bytes);

// The file's bytes for the dictionary, keys in byte order, into `out`. Keys must be
// property-list text. False only when memory runs out.
bool writePropertyList(const ZjKVDictionary& dictionary, std::string& out);

// Reads a file written by writePropertyList (or by the platform: a DOCTYPE line is accepted, but
// no DTD or external entity is ever loaded). False, with `out` left empty, for anything else:
// malformed XML, another root, values of other kinds, entity references, integers out of range.
bool readPropertyList(const std::string& bytes, ZjKVDictionary& out);

}  // namespace zjexternal
