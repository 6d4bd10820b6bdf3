/*
 * Converts byte buffers to and from Base64 and hexadecimal text, reads and repairs UTF-8, runs AES
 * and raw RSA, draws random bytes and parses JSON. No state is kept between calls. The AES entry
 * points differ in how they prepare key and IV, and all end in the one aes helper, which turns a
 * failed operation into a null pointer. Reading text with healing goes through the stream repair
 * and then validates the result again. Where an operation can fail, the result is null or nullopt,
 * so callers must test it before use.
 */
#include "foundation/NSData+X.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/core/Crypto.h"
#include "platform/core/NSJSONSerialization.h"
#include "platform/core/Text.h"
#include "platform/core/TextEncoding.h"

namespace NSDataX {

namespace {

// Each raw RSA piece is this many bytes shorter than the key's block.
constexpr std::size_t kRSAPaddingReserve = 11;

// A character's position is its 6-bit value, so this order must agree with the ranges in
// base64Value: index 26 is 'a', 52 is '0', 62 is '+'.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64Alphabet: each range is shifted to where it starts in the table, so 'b'
// gives 98 - 97 + 26 = 27. The -1 for anything else tells the decoder to skip the character.
int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Borrows the bytes without copying them, so the result must not outlive the NSData it came from.
platform::crypto::ByteSpan span(const NSData& d) { return {d.bytes().data(), d.bytes().size()}; }

// A key or IV text as a 16-byte block: its UTF-8 bytes, at most 16, then zero bytes.
std::array<std::uint8_t, 16> textBlock(const std::string& text) {
  // The limit counts bytes, not characters, so a long text may be cut inside a multi-byte
  // character.
  std::array<std::uint8_t, 16> block{};
  for (std::size_t i = 0; i < text.size() && i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(text[i]);
  return block;
}

std::shared_ptr<NSData> aes(platform::crypto::Operation op, platform::crypto::Mode mode, platform::crypto::ByteSpan key,
                            platform::crypto::ByteSpan iv, const NSData& data) {
  auto out = platform::crypto::aes(op, mode, key, iv, span(data));
  return out ? NSData::make(std::move(*out)) : nullptr;
}

// The number of bytes of the UTF-8 sequence a lead byte announces (0 for no lead byte).
int announcedLength(std::uint8_t b) {
  // Each mask keeps the leading one-bits and the zero after them: 0xE2 & 0xF0 is 0xE0, so 3. The
  // 5- and 6-byte forms are not valid UTF-8 today, but measuring them lets the healer replace such
  // a sequence as a whole instead of byte by byte.
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  if ((b & 0xFC) == 0xF8) return 5;
  if ((b & 0xFE) == 0xFC) return 6;
  return 0;
}

// U+FFFD in UTF-8. It takes three bytes, so a healed text can be longer than its source.
constexpr std::uint8_t kReplacement[] = {0xEF, 0xBF, 0xBD};

}  // namespace

std::string base64EncodedString(const NSData& data) {
  const auto& b = data.bytes();
  std::string out;
  // Every started group of three bytes costs four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((b.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= b.size(); i += 3) {
    // Three bytes form 24 bits, read from the top as four 6-bit indexes: "Man" is 0x4D616E, which
    // gives 19, 22, 5 and 46, so "TWFu".
    const std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  // One or two bytes remain. They sit at the top of the 24 bits with zeros below: "M" gives 19 and
  // 16, so "TQ==", while two bytes fill three characters and need one "=".
  if (const std::size_t left = b.size() - i; left > 0) {
    const std::uint32_t v = (b[i] << 16) | (left == 2 ? b[i + 1] << 8 : 0);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += left == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::shared_ptr<NSData> dataWithBase64EncodedString(const std::string& text) {
  // A text that cannot be encoded becomes empty here and so ends in the null result below.
  const std::string ascii = platform::text::encode(text, NSStringEncoding::ASCII, true).value_or(std::string());
  std::vector<std::uint8_t> out;
  out.reserve(ascii.size() / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int count = 0;
  for (unsigned char c : ascii) {
    const int v = base64Value(c);
    // A skipped character does not advance count, so a group of four may straddle a line break.
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
      out.push_back(static_cast<std::uint8_t>(acc >> 8));
      out.push_back(static_cast<std::uint8_t>(acc));
      acc = 0;
      count = 0;
    }
  }
  // Two characters hold 12 bits with the byte on top: "TQ" is 19 * 64 + 16 = 1232, and 1232 >> 4
  // is 77, "M". Three hold 18 bits, two bytes above 2 spare bits. A single one has only 6 bits,
  // too few for a byte.
  if (count == 2) {
    out.push_back(static_cast<std::uint8_t>(acc >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<std::uint8_t>(acc >> 10));
    out.push_back(static_cast<std::uint8_t>(acc >> 2));
  }
  if (out.empty()) return nullptr;
  return NSData::make(std::move(out));
}

// Valid input comes back byte for byte. The repaired text is checked again, so a returned string
// has passed isValidUtf8 in either case.
std::optional<std::string> UTF8String(const NSData& data, bool heal) {
  std::string bytes = data.toString();
  if (platform::text::isValidUtf8(bytes)) return bytes;
  if (!heal) return std::nullopt;
  auto healed = dataByHealingUTF8Stream(NSData::make(data.bytes()));
  std::string repaired = healed->toString();
  if (!platform::text::isValidUtf8(repaired)) return std::nullopt;
  return repaired;
}

// At each turn i stands where a sequence should start, and the turn consumes at least one byte or
// ends the loop. For example 41 80 42 becomes 41 EF BF BD 42. Null input is handed back like empty
// data.
std::shared_ptr<NSData> dataByHealingUTF8Stream(const std::shared_ptr<NSData>& data) {
  if (!data || data->length() == 0) return data;
  const auto& b = data->bytes();
  std::vector<std::uint8_t> out;
  out.reserve(b.size());
  std::size_t i = 0;
  while (i < b.size()) {
    const std::uint8_t c = b[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    const int n = announcedLength(c);
    if (n == 0) {  // a stray continuation byte, 0xFE or 0xFF
      out.insert(out.end(), std::begin(kReplacement), std::end(kReplacement));
      ++i;
      continue;
    }
    if (i + static_cast<std::size_t>(n) > b.size()) break;  // an incomplete tail is dropped
    bool continued = true;
    for (int k = 1; k < n; ++k)
      if ((b[i + k] & 0xC0) != 0x80) continued = false;
    // Only the lead byte is consumed, so the bytes after it get a reading of their own: in C3 41
    // the C3 is replaced and the 41 survives as "A".
    if (!continued) {
      out.insert(out.end(), std::begin(kReplacement), std::end(kReplacement));
      ++i;
      continue;
    }
    // The bit pattern alone is not enough: the overlong C0 80 and the surrogate ED A0 80 pass the
    // continuation test and are left to the validator. One replacement stands for the whole
    // sequence, so i moves on by n either way.
    const std::string_view sequence(reinterpret_cast<const char*>(&b[i]), static_cast<std::size_t>(n));
    if (platform::text::isValidUtf8(sequence)) {
      out.insert(out.end(), &b[i], &b[i] + n);
    } else {
      out.insert(out.end(), std::begin(kReplacement), std::end(kReplacement));
    }
    i += static_cast<std::size_t>(n);
  }
  return NSData::make(std::move(out));
}

std::shared_ptr<NSData> AES128OperationKeyIv(const NSData& data, std::uint32_t operation, const std::string& key,
                                             const std::string& iv) {
  // Must come before the choice below, which would take every number but 0 for decryption.
  if (operation > 1) return nullptr;
  const auto k = textBlock(key);
  const auto v = textBlock(iv);
  return aes(operation == 0 ? platform::crypto::Operation::Encrypt : platform::crypto::Operation::Decrypt,
             platform::crypto::Mode::CBC, k, v, data);
}

std::shared_ptr<NSData> AES128EncryptWithKeyIv(const NSData& data, const std::string& key, const std::string& iv) {
  return AES128OperationKeyIv(data, 0, key, iv);
}

std::shared_ptr<NSData> AES128DecryptWithKeyIv(const NSData& data, const std::string& key, const std::string& iv) {
  return AES128OperationKeyIv(data, 1, key, iv);
}

std::shared_ptr<NSData> AES256EncryptWithKey(const NSData& data, const std::string& key) {
  // textBlock yields 16 bytes whatever the text's length, and that length makes this AES with a
  // 128-bit key. ECB uses no IV, hence the empty span.
  const auto k = textBlock(key);
  return aes(platform::crypto::Operation::Encrypt, platform::crypto::Mode::ECB, k, {}, data);
}

std::shared_ptr<NSData> AES256DecryptWithKey(const NSData& data, const std::string& key) {
  const auto k = textBlock(key);
  return aes(platform::crypto::Operation::Decrypt, platform::crypto::Mode::ECB, k, {}, data);
}

// The key bytes go in as they are, without the cut and zero fill of textBlock, so their count
// selects the AES key size.
std::shared_ptr<NSData> AESEncryptWithKey(const NSData& data, const NSData& key) {
  return aes(platform::crypto::Operation::Encrypt, platform::crypto::Mode::ECB, span(key), {}, data);
}

std::shared_ptr<NSData> AESDecryptWithKey(const NSData& data, const NSData& key) {
  return aes(platform::crypto::Operation::Decrypt, platform::crypto::Mode::ECB, span(key), {}, data);
}

std::shared_ptr<NSData> RSAEncryptWithSecKeyRef(const NSData& data, const std::shared_ptr<SecKey>& key) {
  if (!key) return nullptr;
  const std::size_t k = SecKeyGetBlockSize(*key);
  // Otherwise chunk would be zero, and the loop would not advance, or the unsigned subtraction
  // would wrap to a huge value.
  if (k <= kRSAPaddingReserve) return nullptr;
  const std::size_t chunk = k - kRSAPaddingReserve;
  std::vector<std::uint8_t> out;
  // Rounds up to whole pieces: a 128-byte block gives a chunk of 117, so 200 bytes make 316 / 117
  // = 2 pieces and 256 bytes of output.
  out.reserve((data.length() + chunk - 1) / chunk * k);
  std::vector<std::uint8_t> block;
  for (std::size_t offset = 0; offset < data.length(); offset += chunk) {
    // The last piece may be shorter than chunk. If any piece fails, the blocks already encrypted
    // are discarded, so no partial result gets out.
    const std::size_t length = std::min(chunk, data.length() - offset);
    if (SecKeyEncrypt(*key, kSecPaddingNone, std::span(data.bytes()).subspan(offset, length), block) != errSecSuccess)
      return nullptr;
    out.insert(out.end(), block.begin(), block.end());
  }
  return NSData::make(std::move(out));
}

std::string hexStringValue(const NSData& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.length() * 2);
  for (std::uint8_t b : data.bytes()) {
    // High half first: 0x2F gives "2", then "f".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::shared_ptr<NSData> dataWithHexStringValue(const std::string& hex) {
  const std::u16string text = platform::text::toUtf16(hex);  // characters, as the platform counts them
  // The loop reads text[i + 1] without a check of its own, so an odd length has to be turned away
  // here.
  if (text.empty() || text.size() % 2 != 0) return nullptr;
  auto digit = [](char16_t c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // Read as far as the two characters are hex digits: none gives 0, one gives its value.
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    int v = 0;
    // The second character counts only after a valid first one: "4a" gives 74, "4g" gives 4 and
    // "g4" gives 0.
    if (hi >= 0) v = lo >= 0 ? hi * 16 + lo : hi;
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return NSData::make(std::move(out));
}

std::shared_ptr<NSData> randomDataOfLength(std::uint64_t length) {
  // The generator serves requests that fit in memory; a larger count is a failure too.
  if (length > (std::uint64_t{1} << 32)) return nullptr;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  // The buffer starts as zeros, so it may be handed out only once the generator reports success.
  if (!platform::crypto::randomBytes(bytes)) return nullptr;
  return NSData::make(std::move(bytes));
}

Id jsonFormat(const NSData& data) {
  return NSJSONSerialization::JSONObjectWithDataOptionsError(data, NSJSONReadingFragmentsAllowed);
}

}  // namespace NSDataX
