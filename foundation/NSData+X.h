#pragma once
// Byte-buffer helpers: Base64 both ways, UTF-8 reading with repair of damaged input, AES (CBC
// and ECB), raw RSA with a keychain key reference, hexadecimal text both ways, secure random
// bytes, and JSON parsing. Every key comes from the caller; nothing here is stored.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"
#include "platform/services/SecKey.h"

namespace NSDataX {

// Base64 (RFC 4648 alphabet) padded with "=", no line breaks; empty for empty data.
std::string base64EncodedString(const NSData& data);
// The bytes of a Base64 text; characters outside the alphabet ("=", blanks, line breaks
// included) are skipped; 2 or 3 characters left at the end give 1 or 2 bytes, 1 gives none.
// Null when no byte decodes.
std::shared_ptr<NSData> dataWithBase64EncodedString(const std::string& text);
// The bytes read as UTF-8; when they are not UTF-8 and `heal` is set, the repaired bytes;
// otherwise nullopt.
std::optional<std::string> UTF8String(const NSData& data, bool heal);
// A copy in which every invalid UTF-8 sequence is one U+FFFD; an incomplete sequence at the
// end is dropped. Empty data is returned as it is.
std::shared_ptr<NSData> dataByHealingUTF8Stream(const std::shared_ptr<NSData>& data);

// AES-128-CBC with PKCS#7 padding; key and IV are texts whose UTF-8 bytes (at most 16) fill a
// 16-byte block padded with zero bytes. Null on failure (wrong padding included).
std::shared_ptr<NSData> AES128EncryptWithKeyIv(const NSData& data, const std::string& key, const std::string& iv);
std::shared_ptr<NSData> AES128DecryptWithKeyIv(const NSData& data, const std::string& key, const std::string& iv);
// Operation 0 encrypts, 1 decrypts; any other gives null.
std::shared_ptr<NSData> AES128OperationKeyIv(const NSData& data, std::uint32_t operation, const std::string& key,
                                             const std::string& iv);
// AES-ECB with PKCS#7 padding and a 128-bit key made from the key text as above.
std::shared_ptr<NSData> AES256EncryptWithKey(const NSData& data, const std::string& key);
std::shared_ptr<NSData> AES256DecryptWithKey(const NSData& data, const std::string& key);
// AES-ECB with PKCS#7 padding; the key must be 16, 24 or 32 bytes, else null.
std::shared_ptr<NSData> AESEncryptWithKey(const NSData& data, const NSData& key);
std::shared_ptr<NSData> AESDecryptWithKey(const NSData& data, const NSData& key);

// Raw RSA (no padding scheme) with the key: pieces of the key's block size less 11 bytes, each
// widened to a block by leading zero bytes and encrypted, the results one after another. Empty
// data gives empty data; null on any failure (and for a block of 11 bytes or fewer).
std::shared_ptr<NSData> RSAEncryptWithSecKeyRef(const NSData& data, const std::shared_ptr<SecKey>& key);

// Two lower-case hexadecimal digits per byte.
std::string hexStringValue(const NSData& data);
// The bytes of a hexadecimal text, two characters a byte (read as far as they are hex digits);
// null for an empty text or one of odd length.
std::shared_ptr<NSData> dataWithHexStringValue(const std::string& text);
// That many bytes of the secure random generator; null when the generator fails.
std::shared_ptr<NSData> randomDataOfLength(std::uint64_t length);
// The JSON value of the bytes, top-level scalars allowed; null when they are not JSON.
Id jsonFormat(const NSData& data);

}  // namespace NSDataX
