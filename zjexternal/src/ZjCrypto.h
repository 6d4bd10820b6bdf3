#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zjexternal {

// Digests, RSA, Base64 and AES for the native layers. Every text and byte string is a string
// of bytes. A crypto object is used by one thread at a time.
class ZjCrypto {
 public:
  virtual ~ZjCrypto() = default;

  // MD5 of the bytes as 32 lower-case hexadecimal digits.
  virtual std::string md5Hex(const std::string& text) = 0;
  // The 16 raw MD5 bytes; with hex set, the 32 lower-case hexadecimal digits instead.
  virtual std::string md5(const std::string& text, bool hex) = 0;
  // Raw RSA public-key encryption (no padding, exponent 65537) under the modulus given in
  // hexadecimal, block by block (below); the blocks' upper-case hexadecimal digits, or an empty
  // text when the modulus is unusable or a block does not encrypt.
  virtual std::string rsaEncrypt(const std::string& text, const std::string& modulusHex) = 0;
  // SHA-1 of the bytes as 40 lower-case hexadecimal digits.
  virtual std::string sha1Hex(const std::string& text) = 0;
  // Base64 with a line break after every 64 characters and one at the end, into out (left as it
  // was when OpenSSL fails).
  virtual void base64Encode(const std::string& bytes, std::string& out) = 0;
  // The decoded bytes of Base64 text, with or without the line breaks base64Encode writes;
  // empty for text that is not Base64.
  virtual std::string base64Decode(const std::string& text) = 0;
  // Salted AES-256-CBC (the Cipher's format) under the pass phrase and the fixed salt, as
  // Base64 text. Throws std::runtime_error when the cipher cannot be set up.
  virtual std::string aesEncrypt(const std::string& passPhrase, const std::string& plainText) = 0;
  // The plain text, or an empty text when the text does not decrypt under the pass phrase.
  // Throws std::runtime_error when the cipher cannot be set up.
  virtual std::string aesDecrypt(const std::string& passPhrase, const std::string& encryptedText) = 0;
  // AES-ECB with PKCS#7 padding under a 128, 192 or 256-bit key (the key's first keyBits / 8
  // bytes); raw bytes. Empty for an empty text or an unusable key.
  virtual std::string aesEcbEncrypt(const std::string& key, int32_t keyBits, const std::string& plainText) = 0;
  // The reverse; empty when the length is 0 or not a multiple of 16, the key is unusable, or
  // the padding is not sound.
  virtual std::string aesEcbDecrypt(const std::string& key, int32_t keyBits, const std::string& cipherBytes) = 0;
};

// A new crypto object (the platform's unless an override factory supplies one); the caller owns it.
ZjCrypto* createCrypto();

// The same, owned.
inline std::unique_ptr<ZjCrypto> makeCrypto() { return std::unique_ptr<ZjCrypto>(createCrypto()); }

}  // namespace zjexternal
