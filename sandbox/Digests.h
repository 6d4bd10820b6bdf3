#pragma once
// Bytes as hexadecimal digits and Base64, percent-escaped text, digests, HMACs and random keys,
// for the sandbox's services (and the tests that speak to them).
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

inline std::string hexText(const unsigned char* bytes, size_t size, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// Every byte but ASCII letters, digits and `keptMarks` as "%" and two upper-case hex digits (by
// default RFC 3986's unreserved characters stay).
inline std::string percentEncoded(const std::string& text, std::string_view keptMarks = "-._~") {
  std::string out;
  for (unsigned char c : text) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      (c != 0 && keptMarks.find(static_cast<char>(c)) != std::string_view::npos);
    if (kept) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hexText(&c, 1, true);
    }
  }
  return out;
}

// The digest of the bytes as lower-case hexadecimal digits.
inline std::string digestHex(const EVP_MD* md, const std::string& text) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), out, &n, md, nullptr);
  return hexText(out, n);
}
inline std::string md5Hex(const std::string& text) { return digestHex(EVP_md5(), text); }
inline std::string sha1Hex(const std::string& text) { return digestHex(EVP_sha1(), text); }

// The HMAC-SHA256 of the bytes under the key, as raw bytes.
inline std::string hmacSha256(const std::string& key, const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
       bytes.size(), out, &n);
  return std::string(reinterpret_cast<const char*>(out), n);
}

// Whether a sign or MAC received equals the one expected, compared in constant time.
inline bool sameSign(const std::string& received, const std::string& expected) {
  return received.size() == expected.size() && CRYPTO_memcmp(received.data(), expected.data(), expected.size()) == 0;
}

// The bytes in Base64, without line breaks.
inline std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// The bytes of a Base64 text (padded, without line breaks); nullopt for any other text: the
// length a multiple of four, and "=" only as the padding at the end, at most two.
inline std::optional<std::string> fromBase64(const std::string& text) {
  const size_t digits = text.find_last_not_of('=') + 1;  // 0 for a text of padding alone
  const size_t padding = text.size() - digits;
  if (text.empty() || text.size() % 4 != 0 || padding > 2 ||
      std::string_view(text).substr(0, digits).find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  out.resize(static_cast<size_t>(n) - padding);  // the padding decodes as zero bytes
  return out;
}

// That many random bytes as upper-case hexadecimal digits.
inline std::string randomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("sandbox: no random bytes");
  return hexText(b.data(), b.size(), true);
}

}  // namespace sandbox
