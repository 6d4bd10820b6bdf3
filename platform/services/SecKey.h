#pragma once
// Key references of the keychain and the platform's key encryption. A SecKey holds an RSA public
// key (as OpenSSL's EVP_PKEY) made from its PKCS#1 RSAPublicKey octets, and its block size (the
// modulus's length in bytes). Keys are immutable and may be used from any thread.
//
//   auto key = Keychain::copyRSAPublicKeyWithTag("peer");
//   std::vector<std::uint8_t> block;
//   if (SecKeyEncrypt(*key, kSecPaddingNone, plain, block) == errSecSuccess) ...
#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/Values.h"

// The keychain's status codes.
using OSStatus = std::int32_t;
constexpr OSStatus errSecSuccess = 0;
constexpr OSStatus errSecIO = -36;
constexpr OSStatus errSecParam = -50;
constexpr OSStatus errSecDuplicateItem = -25299;
constexpr OSStatus errSecItemNotFound = -25300;

enum SecPadding : std::uint32_t {
  kSecPaddingNone = 0,  // raw RSA
};

class SecKey : public NSObject {
  VELNORIA_OBJECT(SecKey, NSObject)
 public:
  // The key of PKCS#1 RSAPublicKey octets (DER: SEQUENCE { modulus INTEGER, publicExponent
  // INTEGER }, nothing after it); null when they are not one, or its modulus or exponent is not
  // a positive number.
  static std::shared_ptr<SecKey> rsaPublicKeyWithData(std::span<const std::uint8_t> keyBits);
  ~SecKey() override;

  EVP_PKEY* evpKey() const { return key_; }
  // The modulus's length in bytes.
  std::size_t blockSize() const { return blockSize_; }

  SecKey(EVP_PKEY* key, std::size_t blockSize) : key_(key), blockSize_(blockSize) {}

 private:
  EVP_PKEY* key_;  // owned
  std::size_t blockSize_;
};

std::size_t SecKeyGetBlockSize(const SecKey& key);

// Encrypts one block with the public key. With kSecPaddingNone (the only padding here) the plain
// text, at most a block long, is widened to a block by leading zero bytes (its value unchanged)
// and encrypted raw; `cipher` gets the block-sized result. errSecParam for a longer plain text,
// a value not below the modulus, another padding or a failing OpenSSL step (`cipher` is then
// empty). Tests make a step fail through the fault hook (platform/home/InjectedFaults.h): site
// KeychainEncrypt, asked with the step's name ("EVP_PKEY_CTX_new", "EVP_PKEY_encrypt_init",
// "EVP_PKEY_CTX_set_rsa_padding", "EVP_PKEY_encrypt") before it runs.
[[nodiscard]] OSStatus SecKeyEncrypt(const SecKey& key, SecPadding padding, std::span<const std::uint8_t> plain,
                                     std::vector<std::uint8_t>& cipher);
