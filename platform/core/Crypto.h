#pragma once
// The platform's digest and cipher functions and its secure random generator, over OpenSSL's
// EVP interface: MD5, SHA-1 and SHA-256 digests, HMAC with those digests, AES in CBC and ECB
// modes (PKCS#7 padding), and random bytes. Every step that can fail reports it through the
// result: nothing throws and no failure hands back partial or unrandom bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

enum class Digest { MD5, SHA1, SHA256 };

// The digest's size in bytes (16, 20, 32).
std::size_t digestLength(Digest d);
// The digest of the bytes; nullopt when the library fails.
[[nodiscard]] std::optional<Bytes> digest(Digest d, ByteSpan data);
// HMAC (RFC 2104) of the bytes under the key; nullopt when the library fails.
[[nodiscard]] std::optional<Bytes> hmac(Digest d, ByteSpan key, ByteSpan data);

enum class Operation { Encrypt, Decrypt };
enum class Mode { CBC, ECB };
constexpr std::size_t kAESBlockSize = 16;

// AES with PKCS#7 padding. The key must be 16, 24 or 32 bytes (AES-128, -192, -256); CBC takes
// a 16-byte initialisation vector (ECB ignores it). Nullopt for a wrong key or IV size, a
// cipher text that is not whole blocks or whose padding is wrong, or a library failure.
[[nodiscard]] std::optional<Bytes> aes(Operation op, Mode mode, ByteSpan key, ByteSpan iv, ByteSpan data);

// Fills `out` with bytes of the secure random generator; false (and `out` zeroed) when the
// generator cannot deliver.
[[nodiscard]] bool randomBytes(std::span<std::uint8_t> out);

// Tests: replaces the generator (null restores the real one), so that a failing generator can
// be shown to be reported.
void setRandomSourceForTesting(std::function<bool(std::span<std::uint8_t>)> source);

}  // namespace platform::crypto
