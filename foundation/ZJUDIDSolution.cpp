/*
 * Derives a device id from one source text: zjUDIDSourceString_() chooses the text,
 * md5StringFromString() and stringHash() each digest it, and udidOfSourceString() joins the
 * results. zjUDID() and zjUDID_MD5() compute their value on first use and keep it for the life of
 * the process, even when the source text was absent then.
 */
#include "foundation/ZJUDIDSolution.h"

#include "foundation/NSData+X.h"
#include "platform/core/Crypto.h"

#include <cstdio>

#include "foundation/UIDevice+X.h"
#include "platform/device/UIDevice.h"

std::optional<std::vector<unsigned char>> ZJUDIDSolution::macAddressBytes(const char* lineEnd) {
  const unsigned index = platform::device::interfaceIndex("en0");
  if (index == 0) {
    std::printf("Error: if_nametoindex error%s", lineEnd);
    return std::nullopt;
  }
  auto read = platform::device::readLinkAddressThroughInterfaceList(index);
  if (read.failed) {
    switch (*read.failed) {
      case platform::device::InterfaceListStep::size:
        std::printf("Error: sysctl, take 1%s", lineEnd);
        break;
      case platform::device::InterfaceListStep::allocation:
        std::printf("Could not allocate memory. error!%s", lineEnd);
        break;
      case platform::device::InterfaceListStep::read:
        std::printf("Error: sysctl, take 2");
        break;
    }
    return std::nullopt;
  }
  return std::move(read.address);
}

std::optional<std::string> ZJUDIDSolution::macAddress() {
  const auto bytes = macAddressBytes("\n");
  if (!bytes) return std::nullopt;
  const auto& b = *bytes;
  // Six two-digit groups and five colons make 17 characters, plus the terminator.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return std::string(text);
}

std::string ZJUDIDSolution::md5StringFromString(const std::optional<std::string>& text) {
  if (!text || text->empty()) return "";
  // Every byte is digested (unlike NSStringX::md5String, which stops at a NUL).
  auto d = platform::crypto::digest(platform::crypto::Digest::MD5, platform::crypto::bytesOf(*text));
  return d ? NSDataX::hexStringValue(NSData(*d)) : std::string();
}

std::optional<std::string> ZJUDIDSolution::zjUDIDSourceString_() {
  // The comparison is numeric, since as text "10.0" would sort before "6".
  if (UIDeviceX::floatValueOfString(UIDeviceX::iosVersionString()) >= 6)
    return UIDevice::currentDevice()->identifierForVendor();
  return macAddress();
}

std::string ZJUDIDSolution::zjUDID_MD5() {
  static const std::string v = md5StringFromString(zjUDIDSourceString_());
  return v;
}

std::string ZJUDIDSolution::zjUDID() {
  static const std::string v = udidOfSourceString(zjUDIDSourceString_());
  return v;
}

std::optional<std::string> ZJUDIDSolution::zjUDID_HashToLength(std::int64_t length) {
  std::string id = zjUDID();
  // Testing the sign before the cast and the size after it keeps the subtraction below from
  // wrapping. For a 48-character id, length 8 gives substr(40).
  if (length < 1 || static_cast<std::uint64_t>(length) > id.size()) return std::nullopt;
  return id.substr(id.size() - static_cast<std::size_t>(length));
}

std::uint64_t ZJUDIDSolution::stringHash(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // The byte is mixed in before the multiplication, which wraps modulo 2^64; swapping the two
  // steps would change every id. Reading bytes as unsigned avoids sign extension above 0x7F. An
  // empty text returns the starting value, not 0.
  for (unsigned char c : *text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string ZJUDIDSolution::udidOfSourceString(const std::optional<std::string>& source) {
  char hash[32];
  // The precision is a minimum: 0x1f prints as "0000001f", and a large hash takes up to 16 digits,
  // so after a 32-digit MD5 the id has 40 to 48 characters.
  std::snprintf(hash, sizeof hash, "%.8llx", static_cast<unsigned long long>(stringHash(source)));
  return md5StringFromString(source) + hash;
}
