#pragma once
// A device id made from the vendor identifier (on systems before 6, from the Wi-Fi interface's
// hardware address): the MD5 of the source text in 32 lower-case hex digits, followed by the
// platform's 64-bit hash of the text in lower-case hex, at least 8 digits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation.h"

class ZJUDIDSolution : public NSObject {
  VELNORIA_OBJECT(ZJUDIDSolution, NSObject)
 public:
  // The hardware address of "en0", "%02X:%02X:..."; nullopt (after a message) when it cannot
  // be read.
  static std::optional<std::string> macAddress();
  // The six bytes of "en0"'s hardware address read step by step; on a failure one message of
  // that step is printed, its line ended by `lineEnd` (the last step's has none), and nullopt
  // returned.
  static std::optional<std::vector<unsigned char>> macAddressBytes(const char* lineEnd);
  // The MD5 of the text's UTF-8 bytes, 32 lower-case hex digits; "" for no text or no bytes.
  static std::string md5StringFromString(const std::optional<std::string>& text);
  // The vendor identifier from system version 6 on, else macAddress.
  static std::optional<std::string> zjUDIDSourceString_();
  // Once: the MD5 of the source text.
  static std::string zjUDID_MD5();
  // Once: udidOfSourceString of the source text.
  static std::string zjUDID();
  // The last `length` characters of zjUDID (all of it at its own length); nullopt below 1 or
  // beyond its length.
  static std::optional<std::string> zjUDID_HashToLength(std::int64_t length);

  // The platform's string hash, frozen: 64-bit FNV-1a of the UTF-8 bytes; 0 for no text.
  static std::uint64_t stringHash(const std::optional<std::string>& text);
  // The id of a source text: its MD5 followed by its hash as "%.8llx".
  static std::string udidOfSourceString(const std::optional<std::string>& source);
};
