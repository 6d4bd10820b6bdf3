/*
 * Carries out the crypto operations on OpenSSL: digests, raw RSA and AES-ECB run here through
 * small helpers, while Base64 and pass-phrase AES go to the shared Base64 functions and the Cipher
 * class. The object holds no state of its own, so calls need no order. RSA and ECB calls first
 * turn their key text into an OpenSSL key or cipher, and stop with an empty string when that
 * fails. OpenSSL objects sit in owning pointers, which release them on the early returns too.
 */
#include "zjexternal/src/OpenSSLCrypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/home/InjectedFaults.h"
#include "zjexternal/src/Cipher.h"
#include "zjexternal/src/ZjBase64.h"
#include "zjexternal/src/ZjEvpCipher.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjexternal {
namespace {

// The free function is part of the type, so the pointers below store no deleter and two kinds of
// OpenSSL object cannot be mixed up.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using BigNum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

// The high half of a byte comes first: 0x3f gives 3, then 15, so "3f". Zero bytes give an empty
// text, which is how a failed digest stays empty through hexDigest.
std::string lowerHex(const unsigned char* bytes, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return hex;
}

// The raw digest, or an empty text when OpenSSL fails.
std::string digest(const EVP_MD* md, const std::string& text) {
  // Large enough for any OpenSSL digest; length then receives the real size, 16 for MD5 and 20 for
  // SHA-1.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(text.data(), text.size(), out, &length, md, nullptr)) return std::string();
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string hexDigest(const EVP_MD* md, const std::string& text) {
  const std::string raw = digest(md, text);
  return lowerHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

// An RSA public key of the modulus (hexadecimal digits only) and exponent 65537.
PKey rsaPublicKey(const std::string& modulusHex) {
  // The digits are checked here because BN_hex2bn itself accepts a leading minus sign and stops
  // quietly at the first character that is not a digit. 8192 digits allow a modulus of up to 32768
  // bits.
  if (modulusHex.empty() || modulusHex.size() > 8192 ||
      modulusHex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return nullptr;
  }
  BIGNUM* raw = nullptr;
  // BN_hex2bn returns how many digits it took, so anything but the full length means a failed or
  // partial parse. It may have allocated the number by then, hence the BN_free, which accepts
  // null.
  if (BN_hex2bn(&raw, modulusHex.c_str()) != static_cast<int>(modulusHex.size())) {
    BN_free(raw);
    return nullptr;
  }
  BigNum n(raw);
  BigNum e(BN_new());
  ParamBuilder builder(OSSL_PARAM_BLD_new());
  // A modulus such as "0000" passes the digit checks and is turned away here as zero.
  if (BN_is_zero(n.get()) || !e || !builder || !BN_set_word(e.get(), 65537) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
    return nullptr;
  }
  // The builder only refers to n and e until this call copies their values, so both must stay
  // alive up to here.
  Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  PKeyContext ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    return nullptr;
  }
  return PKey(key);
}

const EVP_CIPHER* ecbCipher(const std::string& key, int32_t keyBits) {
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) return nullptr;
  // OpenSSL reads as many key bytes as the cipher needs, so a shorter key would be read past its
  // end: 16 bytes with keyBits 256 gives 128 < 256 and null. A longer key is accepted.
  if (key.size() * 8 < static_cast<size_t>(keyBits)) return nullptr;
  return keyBits == 128 ? EVP_aes_128_ecb() : keyBits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

// AES-ECB over whole blocks, without padding; false when OpenSSL fails.
bool ecbBlocks(const EVP_CIPHER* cipher, const std::string& key, bool encrypt, const std::string& in,
               std::string& out) {
  EvpCipherContext ctx(EVP_CIPHER_CTX_new());
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  // Cleared before set-up, so a context or key that fails leaves no old bytes in out.
  out.clear();
  // OpenSSL's own padding is turned off because the two callers add and check PKCS#7 themselves;
  // that setting belongs after the init that prepares the context.
  return ctx && EVP_CipherInit_ex(ctx.get(), cipher, nullptr, keyBytes, nullptr, encrypt ? 1 : 0) &&
         EVP_CIPHER_CTX_set_padding(ctx.get(), 0) && runEvpCipher(ctx.get(), in, out) == EvpCipherResult::Ok;
}

}  // namespace

std::string OpenSSLCrypto::md5Hex(const std::string& text) { return hexDigest(EVP_md5(), text); }

std::string OpenSSLCrypto::md5(const std::string& text, bool hex) {
  return hex ? hexDigest(EVP_md5(), text) : digest(EVP_md5(), text);
}

std::string OpenSSLCrypto::sha1Hex(const std::string& text) { return hexDigest(EVP_sha1(), text); }

std::string OpenSSLCrypto::rsaEncrypt(const std::string& text, const std::string& modulusHex) {
  PKey key = rsaPublicKey(modulusHex);
  if (!key) return std::string();
  PKeyContext ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  // Without padding, RSA takes exactly one modulus-sized input, which is why each chunk below is
  // filled up to k bytes.
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0) {
    return std::string();
  }
  const int size = EVP_PKEY_get_size(key.get());
  if (size <= 0) return std::string();
  const size_t k = static_cast<size_t>(size);
  // Chunks of k bytes, the last one shorter, each at the start of a zero-filled block; an
  // empty text is one zero block.
  const size_t blocks = text.empty() ? 1 : (text.size() + k - 1) / k;
  std::string result;
  // Each block becomes 2k digits: with k = 128, a 300-byte text makes (300 + 127) / 128 = 3 blocks
  // and 768 digits.
  result.reserve(blocks * k * 2);
  std::vector<unsigned char> block(k), encrypted(k);
  for (size_t i = 0; i < blocks; ++i) {
    // Cleared on each round, or a short last chunk would be followed by bytes of the chunk before
    // it.
    std::fill(block.begin(), block.end(), 0);
    const size_t offset = i * k;
    // For 300 bytes and k = 128 the third round has offset 256 and length 44. For an empty text
    // the length is 0 and the block stays all zero.
    const size_t length = std::min(k, text.size() - std::min(offset, text.size()));
    std::copy_n(text.data() + offset, length, block.begin());
    // EVP_PKEY_encrypt reads this as the room available and overwrites it with the size written,
    // so it is set again for each block.
    size_t outLength = encrypted.size();
    // An injected fault takes the same exit as a real failure. The blocks encrypted so far are
    // dropped with it, so a caller gets the whole result or nothing.
    if (platform::faultInjected(platform::FaultSite::Cipher, "EVP_PKEY_encrypt") ||
        EVP_PKEY_encrypt(ctx.get(), encrypted.data(), &outLength, block.data(), block.size()) <= 0 || outLength != k) {
      return std::string();  // e.g. a block whose value is not below the modulus
    }
    result += bytesToHexString(encrypted.data(), static_cast<int32_t>(k));
  }
  return result;
}

void OpenSSLCrypto::base64Encode(const std::string& bytes, std::string& out) { base64EncodeLines(bytes, out); }

std::string OpenSSLCrypto::base64Decode(const std::string& text) {
  std::string bytes;
  base64DecodeLines(text, bytes);
  return bytes;
}

namespace {

// The fixed salt as the cipher takes it, made once.
const std::string& fixedSalt() {
  // The language runs this initialisation once, even when several threads arrive here together.
  static const std::string salt(OpenSSLCrypto::kFixedSalt);
  return salt;
}

}  // namespace

std::string OpenSSLCrypto::aesEncrypt(const std::string& passPhrase, const std::string& plainText) {
  Cipher cipher;
  return cipher.encrypt(plainText, passPhrase, fixedSalt());
}

std::string OpenSSLCrypto::aesDecrypt(const std::string& passPhrase, const std::string& encryptedText) {
  Cipher cipher;
  return cipher.decrypt(encryptedText, passPhrase, fixedSalt());
}

std::string OpenSSLCrypto::aesEcbEncrypt(const std::string& key, int32_t keyBits, const std::string& plainText) {
  const EVP_CIPHER* cipher = ecbCipher(key, keyBits);
  if (cipher == nullptr || plainText.empty()) return std::string();
  // PKCS#7: 16 - n bytes of value 16 - n; a whole block of 16s after a full last block.
  std::string padded = plainText;
  // For 20 bytes, 20 % 16 = 4, so 12 bytes of value 12 bring the text to 32. The count is never 0,
  // so there is always one for decryption to read.
  const size_t pad = 16 - plainText.size() % 16;
  padded.append(pad, static_cast<char>(pad));
  std::string out;
  ecbBlocks(cipher, key, true, padded, out);
  return out;
}

std::string OpenSSLCrypto::aesEcbDecrypt(const std::string& key, int32_t keyBits, const std::string& cipherBytes) {
  const EVP_CIPHER* cipher = ecbCipher(key, keyBits);
  // Decrypting without OpenSSL's padding gives as many bytes as went in, so at least one whole
  // block here means plain.back() has a byte to read.
  if (cipher == nullptr || cipherBytes.empty() || cipherBytes.size() % 16 != 0) return std::string();
  std::string plain;
  if (!ecbBlocks(cipher, key, false, cipherBytes, plain)) return std::string();
  // The padding is checked before it is dropped: 1 to 16 bytes, each holding the count.
  const size_t pad = static_cast<unsigned char>(plain.back());
  if (pad == 0 || pad > 16 || pad > plain.size()) return std::string();
  // A text ending in 3, 3, 3 loses three bytes; one ending in 2, 3, 3 fails at the 2 and gives an
  // empty result.
  for (size_t i = plain.size() - pad; i < plain.size(); ++i) {
    if (static_cast<unsigned char>(plain[i]) != pad) return std::string();
  }
  plain.resize(plain.size() - pad);
  return plain;
}

ZjCrypto* newOpenSSLCrypto() { return new OpenSSLCrypto(); }

}  // namespace zjexternal
