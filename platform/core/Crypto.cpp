/*
 * Wraps OpenSSL's EVP calls so that callers deal in byte vectors, with an empty optional or false
 * for failure. Digest, HMAC and AES share one pattern: pick the algorithm object, create a context
 * owned by a unique_ptr, run init, update and final, then cut an oversized buffer to the length
 * OpenSSL reports. Random bytes come from OpenSSL unless a test has put its own source in the
 * shared slot.
 */
#include "platform/core/Crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/home/SharedObject.h"

namespace platform::crypto {

namespace {

// The returned objects belong to OpenSSL and are not freed here. A value outside the enum gives
// null.
const EVP_MD* mdFor(Digest d) {
  switch (d) {
    case Digest::MD5: return EVP_md5();
    case Digest::SHA1: return EVP_sha1();
    case Digest::SHA256: return EVP_sha256();
  }
  return nullptr;
}

// These deleters let unique_ptr release OpenSSL objects on each early return.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacFree {
  void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// The key length alone picks the AES variant; null for another length is how aes() rejects a bad
// key.
const EVP_CIPHER* cipherFor(Mode mode, std::size_t keyLength) {
  switch (keyLength) {
    case 16: return mode == Mode::CBC ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return mode == Mode::CBC ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32: return mode == Mode::CBC ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default: return nullptr;
  }
}

using RandomSource = std::function<bool(std::span<std::uint8_t>)>;
// A test's random source; empty for OpenSSL's generator.
platform::SharedValue<RandomSource>& testSource() {
  static auto& slot = platform::SharedValue<RandomSource>::make();
  return slot;
}

}  // namespace

std::size_t digestLength(Digest d) { return static_cast<std::size_t>(EVP_MD_get_size(mdFor(d))); }

std::optional<Bytes> digest(Digest d, ByteSpan data) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Sized for the largest digest, then cut to the reported length: SHA-1 leaves 20 bytes.
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), mdFor(d), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<Bytes> hmac(Digest d, ByteSpan key, ByteSpan data) {
  std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (!mac) return std::nullopt;
  std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac.get()));
  if (!ctx) return std::nullopt;
  char name[16];
  // The parameter array points into this buffer rather than copying it, so it must live until
  // EVP_MAC_init returns. Length 0 makes OpenSSL measure the string itself.
  std::snprintf(name, sizeof name, "%s", EVP_MD_get0_name(mdFor(d)));
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", name, 0), OSSL_PARAM_construct_end()};
  // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
  static const std::uint8_t kEmpty = 0;
  const std::uint8_t* k = key.empty() ? &kEmpty : key.data();
  Bytes out(EVP_MAX_MD_SIZE);
  std::size_t len = 0;
  if (EVP_MAC_init(ctx.get(), k, key.size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_MAC_final(ctx.get(), out.data(), &len, out.size()) != 1)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<Bytes> aes(Operation op, Mode mode, ByteSpan key, ByteSpan iv, ByteSpan data) {
  const EVP_CIPHER* cipher = cipherFor(mode, key.size());
  if (!cipher) return std::nullopt;
  if (mode == Mode::CBC && iv.size() != kAESBlockSize) return std::nullopt;
  // Empty cipher text passes this test but fails in the final step, because padded data has at
  // least one block.
  if (op == Operation::Decrypt && data.size() % kAESBlockSize != 0) return std::nullopt;
  // OpenSSL counts in int, so input plus one block of padding must fit.
  if (data.size() > static_cast<std::size_t>(INT_MAX) - kAESBlockSize) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  const int enc = op == Operation::Encrypt ? 1 : 0;
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), mode == Mode::CBC ? iv.data() : nullptr, enc) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 1) != 1)
    return std::nullopt;
  // Padding adds 1 to 16 bytes. Encrypting 20 bytes writes 16 in the update and 16 in the final
  // step, 32 in all; encrypting 16 bytes also gives 32.
  Bytes out(data.size() + kAESBlockSize);
  int len = 0;
  int total = 0;
  if (!data.empty() &&
      EVP_CipherUpdate(ctx.get(), out.data(), &len, data.data(), static_cast<int>(data.size())) != 1)
    return std::nullopt;
  total = len;
  // Final checks the padding on decryption: a wrong padding is a failure, not short output.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + total, &len) != 1) return std::nullopt;
  total += len;
  out.resize(static_cast<std::size_t>(total));
  return out;
}

bool randomBytes(std::span<std::uint8_t> out) {
  bool ok = true;
  if (RandomSource source = testSource().copy()) {
    ok = source(out);
  } else {
    // RAND_bytes takes an int count: large requests go in pieces.
    std::size_t done = 0;
    while (ok && done < out.size()) {
      // A piece of 2^30 bytes fits an int. A 2.5 GiB request goes as 1, 1 and 0.5 GiB.
      const std::size_t n = std::min<std::size_t>(out.size() - done, 1u << 30);
      ok = RAND_bytes(out.data() + done, static_cast<int>(n)) == 1;
      done += n;
    }
  }
  // Clears the whole span, including pieces filled before the failure.
  if (!ok && !out.empty()) std::memset(out.data(), 0, out.size());
  return ok;
}

void setRandomSourceForTesting(std::function<bool(std::span<std::uint8_t>)> source) {
  testSource().with([&](RandomSource& s) { s = std::move(source); });
}

}  // namespace platform::crypto
