/*
 * Parses RSA public keys with OpenSSL and encrypts single blocks with them. rsaPublicKeyWithData()
 * hands the parsed key to a SecKey, whose destructor frees it; SecKeyEncrypt() borrows it and
 * makes a fresh context for each call.
 */
#include "platform/services/SecKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <mutex>

#include "platform/home/InjectedFaults.h"

namespace {

// Asked ahead of the real call in each condition, so an injected fault short-circuits and that
// OpenSSL step does not run.
bool stepFails(const char* step) { return platform::faultInjected(platform::FaultSite::KeychainEncrypt, step); }

bool positiveParameter(EVP_PKEY* key, const char* name) {
  BIGNUM* value = nullptr;
  // With a null BIGNUM pointer OpenSSL allocates the number, which this function must then free.
  if (EVP_PKEY_get_bn_param(key, name, &value) != 1 || !value) return false;
  const bool positive = !BN_is_negative(value) && !BN_is_zero(value);
  BN_free(value);
  return positive;
}

struct ContextFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

}  // namespace

std::shared_ptr<SecKey> SecKey::rsaPublicKeyWithData(std::span<const std::uint8_t> keyBits) {
  if (keyBits.empty() || keyBits.size() > 65536) return nullptr;
  const unsigned char* p = keyBits.data();
  EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(keyBits.size()));
  if (!key) return nullptr;
  // d2i_PublicKey moves p past what it parsed, so stopping short of the end means trailing bytes,
  // and the key is refused.
  const bool whole = p == keyBits.data() + keyBits.size();
  const int size = EVP_PKEY_get_size(key);
  if (!whole || size <= 0 || !positiveParameter(key, OSSL_PKEY_PARAM_RSA_N) ||
      !positiveParameter(key, OSSL_PKEY_PARAM_RSA_E)) {
    // No SecKey owns the key yet, so this path has to free it.
    EVP_PKEY_free(key);
    return nullptr;
  }
  return std::make_shared<SecKey>(key, static_cast<std::size_t>(size));
}

SecKey::~SecKey() { EVP_PKEY_free(key_); }

std::size_t SecKeyGetBlockSize(const SecKey& key) { return key.blockSize(); }

OSStatus SecKeyEncrypt(const SecKey& key, SecPadding padding, std::span<const std::uint8_t> plain,
                       std::vector<std::uint8_t>& cipher) {
  // Cleared first so that every early return leaves it empty; plain must therefore not view this
  // vector's own storage.
  cipher.clear();
  const std::size_t k = key.blockSize();
  if (padding != kSecPaddingNone || plain.size() > k) return errSecParam;
  std::unique_ptr<EVP_PKEY_CTX, ContextFree> ctx(
      stepFails("EVP_PKEY_CTX_new") ? nullptr : EVP_PKEY_CTX_new_from_pkey(nullptr, key.evpKey(), nullptr));
  // The padding can be set only on a context already initialised for encryption, so these steps
  // keep their order.
  if (!ctx || stepFails("EVP_PKEY_encrypt_init") || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      stepFails("EVP_PKEY_CTX_set_rsa_padding") || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0) {
    return errSecParam;
  }
  std::vector<std::uint8_t> block(k, 0);
  // Right-aligned to keep the big-endian value: with k = 256, three bytes land at 253 to 255
  // behind 253 zeros. Left-aligned, they would be a different number.
  std::copy(plain.begin(), plain.end(), block.end() - static_cast<std::ptrdiff_t>(plain.size()));
  std::vector<std::uint8_t> out(k);
  std::size_t outLength = out.size();
  if (stepFails("EVP_PKEY_encrypt") ||
      EVP_PKEY_encrypt(ctx.get(), out.data(), &outLength, block.data(), block.size()) <= 0 || outLength != k) {
    return errSecParam;  // e.g. a value not below the modulus
  }
  cipher = std::move(out);
  return errSecSuccess;
}
