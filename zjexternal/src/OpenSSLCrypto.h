#pragma once
#include "zjexternal/src/ZjCrypto.h"

namespace zjexternal {

// ZjCrypto over OpenSSL 3's libcrypto (EVP interfaces only).
class OpenSSLCrypto : public ZjCrypto {
 public:
  // The salt of aesEncrypt and aesDecrypt: the same wherever data is encrypted and decrypted.
  static constexpr char kFixedSalt[] = "52809163";

  std::string md5Hex(const std::string& text) override;
  std::string md5(const std::string& text, bool hex) override;
  std::string rsaEncrypt(const std::string& text, const std::string& modulusHex) override;
  std::string sha1Hex(const std::string& text) override;
  void base64Encode(const std::string& bytes, std::string& out) override;
  std::string base64Decode(const std::string& text) override;
  std::string aesEncrypt(const std::string& passPhrase, const std::string& plainText) override;
  std::string aesDecrypt(const std::string& passPhrase, const std::string& encryptedText) override;
  std::string aesEcbEncrypt(const std::string& key, int32_t keyBits, const std::string& plainText) override;
  std::string aesEcbDecrypt(const std::string& key, int32_t keyBits, const std::string& cipherBytes) override;
};

ZjCrypto* newOpenSSLCrypto();

}  // namespace zjexternal
