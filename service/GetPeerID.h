#pragma once
// The device's peer id: its stable identity towards the speed-up portal and the operator's
// services. It is made once from the vendor identifier and kept in the keychain (service
// "velnoria_ios", account "com.dorvik.iphone.zebqo"), so it outlives the application's data;
// once kept, it is read back in every later process and never made again.
//
// The id is lower-case hex: the MD5 of the vendor identifier's text (32 digits), then the
// text's 64-bit string hash (ZJUDIDSolution::stringHash, FNV-1a) with at least 8 digits.
#include <optional>
#include <string>

#include "platform/core/Values.h"

class GetPeerID : public NSObject {
  VELNORIA_OBJECT(GetPeerID, NSObject)
 public:
  static constexpr const char* kKeychainService = "velnoria_ios";
  static constexpr const char* kKeychainAccount = "com.dorvik.iphone.zebqo";

  // The peer id. The first call of the process reads it from the keychain or makes and keeps it;
  // concurrent first calls wait for that one; later calls return it.
  static std::string peerID();
  // The MD5 of the text's UTF-8 bytes, 32 lower-case hex digits; "" for nil.
  static std::string md5StringFromString(const std::optional<std::string>& text);
};
