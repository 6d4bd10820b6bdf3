/*
 * Checks the digest, HMAC, AES and random-byte calls of platform::crypto, mostly by running tables
 * of known inputs through them. Expected results are kept as lower-case hex: fromHex turns vector
 * text into bytes for the calls, and toHex turns their results back into text, so a mismatch
 * prints readably. Results can be empty on failure, so the success cases assert them before
 * reading them. The last test swaps the random source and has to put it back before it ends.
 */
#include <gtest/gtest.h>

#include "platform/core/Crypto.h"

using namespace platform::crypto;

namespace {

// Reads two digits at a time, so "0a0b" gives the bytes 0x0a and 0x0b. An odd last digit is
// dropped, because the loop needs a full pair, and a pair such as "zz" makes std::stoi throw.
Bytes fromHex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Writes the high four bits first: 0xb0 becomes "b0". The expected strings are compared as exact
// text, so the digits here must stay lower case.
std::string toHex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (auto c : b) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// The parentheses choose the count-and-value constructor; braces would be taken as a list of
// elements.
Bytes repeat(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

}  // namespace

TEST(Crypto, DigestsOfKnownTexts) {
  struct Case {
    Digest digest;
    std::string_view text;
    const char* hex;
  } cases[] = {
      {Digest::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {Digest::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {Digest::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {Digest::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Digest::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    auto d = digest(c.digest, bytesOf(c.text));
    ASSERT_TRUE(d);
    EXPECT_EQ(toHex(*d), c.hex) << c.text;
    // digestLength is a separate answer from the digest itself, so the two are held against each
    // other.
    EXPECT_EQ(d->size(), digestLength(c.digest));
  }
}

// RFC 4231 (HMAC-SHA256) and RFC 2202 (HMAC-SHA1).
TEST(Crypto, HmacKnownVectors) {
  // Despite its name this is the message of row 4231-6. The key in that row is 131 bytes of 0xaa,
  // longer than SHA-256's 64-byte block, so HMAC has to hash the key first.
  const std::string_view longKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";
  const std::string_view longDataText =
      "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
      "hashed before being used by the HMAC algorithm.";
  // Holds the 25 bytes 0x01 to 0x19, the key of row 4231-4.
  Bytes key4;
  for (int i = 1; i <= 25; ++i) key4.push_back(static_cast<std::uint8_t>(i));
  struct Case {
    const char* name;
    Digest digest;
    Bytes key;
    Bytes data;
    const char* hex;
  } cases[] = {
      {"4231-1", Digest::SHA256, repeat(0x0b, 20), Bytes{'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'},
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"4231-2", Digest::SHA256, Bytes{'J', 'e', 'f', 'e'},
       Bytes(std::begin("what do ya want for nothing?"), std::end("what do ya want for nothing?") - 1),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"4231-3", Digest::SHA256, repeat(0xaa, 20), repeat(0xdd, 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4231-4", Digest::SHA256, key4, repeat(0xcd, 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"4231-6", Digest::SHA256, repeat(0xaa, 131), Bytes(longKeyText.begin(), longKeyText.end()),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"4231-7", Digest::SHA256, repeat(0xaa, 131), Bytes(longDataText.begin(), longDataText.end()),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      {"2202-1", Digest::SHA1, repeat(0x0b, 20), Bytes{'H', 'i', ' ', 'T', 'h', 'e', 'r', 'e'},
       "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"2202-2", Digest::SHA1, Bytes{'J', 'e', 'f', 'e'},
       Bytes(std::begin("what do ya want for nothing?"), std::end("what do ya want for nothing?") - 1),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
  };
  for (const auto& c : cases) {
    auto mac = hmac(c.digest, c.key, c.data);
    ASSERT_TRUE(mac) << c.name;
    EXPECT_EQ(toHex(*mac), c.hex) << c.name;
  }
  // RFC 4231 case 5 truncates the output to 128 bits.
  auto mac5 = hmac(Digest::SHA256, repeat(0x0c, 20), bytesOf("Test With Truncation"));
  ASSERT_TRUE(mac5);
  // hmac returns the full 32 bytes, so the test does the cutting: 32 hex digits are 16 bytes, or
  // 128 bits.
  EXPECT_EQ(toHex(*mac5).substr(0, 32), "a3b6167473100ee06e0c796c2955552b");
  EXPECT_TRUE(hmac(Digest::SHA256, {}, {})) << "an empty key and message are valid";
}

// NIST SP 800-38A: the four-block vectors; the padding block follows the cipher text.
TEST(Crypto, AesNistVectorsWithPaddingBlock) {
  const Bytes plain = fromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  // The ECB rows are handed this vector too. Their expected text does not depend on it, so they
  // pass only if ECB ignores it.
  const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
  // The key's length selects the AES variant: 32, 48 or 64 hex digits make 16, 24 or 32 bytes.
  struct Case {
    const char* name;
    Mode mode;
    const char* key;
    const char* cipher;
  } cases[] = {
      {"ECB-AES128", Mode::ECB, "2b7e151628aed2a6abf7158809cf4f3c",
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
       "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
      {"ECB-AES192", Mode::ECB, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
       "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
      {"ECB-AES256", Mode::ECB, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
       "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
      {"CBC-AES128", Mode::CBC, "2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"CBC-AES256", Mode::CBC, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const auto& c : cases) {
    const Bytes key = fromHex(c.key);
    auto enc = aes(Operation::Encrypt, c.mode, key, iv, plain);
    ASSERT_TRUE(enc) << c.name;
    // The 64 bytes of input already fill four blocks, so padding adds a whole fifth one: 64 + 16 =
    // 80. This has to be an assertion, as the next line reads up to byte 64.
    ASSERT_EQ(enc->size(), plain.size() + kAESBlockSize) << c.name;
    // Only the first four blocks are compared, because the published vectors hold no padding
    // block.
    EXPECT_EQ(toHex(Bytes(enc->begin(), enc->begin() + 64)), c.cipher) << c.name;
    auto dec = aes(Operation::Decrypt, c.mode, key, iv, *enc);
    ASSERT_TRUE(dec) << c.name;
    EXPECT_EQ(*dec, plain) << c.name;
  }
}

TEST(Crypto, AesRejectsBadKeysIvsAndPadding) {
  const Bytes key(16, 7);
  const Bytes iv(16, 1);
  // ECB gets no vector here, so the refusals come from the key lengths, one byte under the
  // shortest and one over the longest.
  EXPECT_FALSE(aes(Operation::Encrypt, Mode::ECB, Bytes(15, 7), {}, bytesOf("x")));
  EXPECT_FALSE(aes(Operation::Encrypt, Mode::ECB, Bytes(33, 7), {}, bytesOf("x")));
  // CBC needs a vector of one block, 16 bytes; the key is a valid one, so the 8-byte vector is
  // what fails.
  EXPECT_FALSE(aes(Operation::Encrypt, Mode::CBC, key, Bytes(8, 1), bytesOf("x")));
  EXPECT_FALSE(aes(Operation::Decrypt, Mode::ECB, key, {}, Bytes(15, 0))) << "not whole blocks";
  auto enc = aes(Operation::Encrypt, Mode::CBC, key, iv, {});
  ASSERT_TRUE(enc);
  EXPECT_EQ(enc->size(), 16u) << "empty input is one block of padding";
  // Success with no bytes differs from failure: the block was all padding, and nothing is left
  // once it is stripped.
  EXPECT_EQ(aes(Operation::Decrypt, Mode::CBC, key, iv, *enc)->size(), 0u);
  // A wrong key leaves garbage padding: reported, never returned as plain text.
  int rejected = 0;
  // The range includes 7, the right key, so at most 19 of the 20 can be refused.
  for (std::uint8_t k = 0; k < 20; ++k) {
    if (!aes(Operation::Decrypt, Mode::CBC, Bytes(16, k), iv, *enc)) ++rejected;
  }
  // One refusal below 19 is allowed for, since garbage can end in valid padding by chance, about
  // once in 256 keys.
  EXPECT_GE(rejected, 18);
  // One whole block passes the length check, so this refusal comes from the padding.
  EXPECT_FALSE(aes(Operation::Decrypt, Mode::ECB, key, {}, Bytes(16, 0)));
}

TEST(Crypto, RandomBytesReportFailure) {
  Bytes a(32), b(32);
  ASSERT_TRUE(randomBytes(a));
  ASSERT_TRUE(randomBytes(b));
  EXPECT_NE(a, b);
  // Fills the buffer and then reports failure, so the test can tell a buffer that was wiped from
  // one that was left as the source wrote it.
  setRandomSourceForTesting([](std::span<std::uint8_t> out) {
    for (auto& c : out) c = 0x5a;
    return false;
  });
  // Starts as ones: zeros afterwards can be neither the old content nor the 0x5a of the source.
  Bytes c(8, 1);
  EXPECT_FALSE(randomBytes(c));
  EXPECT_EQ(c, Bytes(8, 0)) << "a failed generator leaves no bytes that look random";
  // Null brings back a working source, which the next line confirms; left in place, the failing
  // one would spoil later tests in the same process.
  setRandomSourceForTesting(nullptr);
  EXPECT_TRUE(randomBytes(c));
}
