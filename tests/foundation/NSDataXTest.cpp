/*
 * Checks the NSDataX helpers: Base64, UTF-8 repair, AES with text and byte keys, hex texts, random
 * bytes and JSON parsing. Known answers fix the output format, and round trips confirm that
 * decoding undoes encoding. Bad input is expected to give null, not an exception or partial data,
 * except where the UTF-8 repair and the hex reader are lenient. The random test swaps the
 * generator for the whole process and has to put it back.
 */
#include <gtest/gtest.h>

#include "foundation/NSData+X.h"
#include "platform/core/Crypto.h"

using namespace platform;
using std::string;

namespace {
// Takes ints and casts them, because values such as 0xfb in braces would otherwise be written out
// with a cast each time.
std::shared_ptr<NSData> bytes(std::initializer_list<int> b) {
  std::vector<std::uint8_t> v;
  for (int c : b) v.push_back(static_cast<std::uint8_t>(c));
  return NSData::make(std::move(v));
}
}  // namespace

TEST(NSDataX, Base64) {
  EXPECT_EQ(NSDataX::base64EncodedString(*NSData::make("abc")), "YWJj");
  EXPECT_EQ(NSDataX::base64EncodedString(*NSData::make("ab")), "YWI=");
  EXPECT_EQ(NSDataX::base64EncodedString(*NSData::make("a")), "YQ==");
  EXPECT_EQ(NSDataX::base64EncodedString(*std::make_shared<NSData>()), "");
  // These 24 bits split into 62, 63, 62, 63, the two characters of the alphabet that are neither
  // letters nor digits.
  EXPECT_EQ(NSDataX::base64EncodedString(*bytes({0xfb, 0xff, 0xbf})), "+/+/");
  // Every byte value and every length remainder survive a round trip.
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // Lengths 1, 2 and 3 leave remainders 1, 2 and 0 when divided by 3; 254, 255 and 256 cover the
  // same remainders again with the high byte values.
  for (std::size_t n : {1u, 2u, 3u, 254u, 255u, 256u}) {
    auto data = NSData::make(std::vector<std::uint8_t>(all.begin(), all.begin() + n));
    string text = NSDataX::base64EncodedString(*data);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(text.find('\n'), string::npos);
    // Line breaks, blanks and stray characters in between do not matter.
    string noisy;
    // Puts a line break, a blank and a question mark before every seventh character, starting with
    // the first.
    for (std::size_t i = 0; i < text.size(); ++i) noisy += (i % 7 == 0 ? "\r\n ?" : "") + string(1, text[i]);
    auto back = NSDataX::dataWithBase64EncodedString(noisy);
    ASSERT_TRUE(back) << n;
    EXPECT_TRUE(back->isEqual(data.get())) << n;
  }
  EXPECT_EQ(NSDataX::dataWithBase64EncodedString("YW Jj\n")->toString(), "abc");
  // Missing padding is accepted: two characters carry 12 bits, enough for one byte. The single
  // character below has only 6 and is refused.
  EXPECT_EQ(NSDataX::dataWithBase64EncodedString("YQ")->toString(), "a");
  EXPECT_FALSE(NSDataX::dataWithBase64EncodedString("Y"));
  EXPECT_FALSE(NSDataX::dataWithBase64EncodedString("===="));
  // Empty text gives null, although empty data encodes to empty text, so that round trip does not
  // close.
  EXPECT_FALSE(NSDataX::dataWithBase64EncodedString(""));
  EXPECT_FALSE(NSDataX::dataWithBase64EncodedString("\xC3"));
}

TEST(NSDataX, Utf8Repair) {
  struct Case {
    std::shared_ptr<NSData> in;
    std::shared_ptr<NSData> out;
  } cases[] = {
      {bytes({0x41, 0xC3, 0x28, 0x42}), bytes({0x41, 0xEF, 0xBF, 0xBD, 0x28, 0x42})},  // lead byte alone
      {bytes({0x41, 0xE4, 0xB8}), bytes({0x41})},                                     // cut short: dropped
      {bytes({0x41, 0x80, 0x42}), bytes({0x41, 0xEF, 0xBF, 0xBD, 0x42})},             // stray continuation
      {bytes({0xFE, 0xFF}), bytes({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD})},
      {bytes({0xC0, 0x80, 0x41}), bytes({0xEF, 0xBF, 0xBD, 0x41})},                   // over-long: one U+FFFD
      {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), bytes({0xEF, 0xBF, 0xBD})},             // five-byte form
      {bytes({0xED, 0xA0, 0x80}), bytes({0xEF, 0xBF, 0xBD})},                         // a surrogate
      {NSData::make("加速 ok"), NSData::make("加速 ok")},
  };
  for (const auto& c : cases) {
    auto healed = NSDataX::dataByHealingUTF8Stream(c.in);
    EXPECT_TRUE(healed->isEqual(c.out.get())) << c.in->description() << " -> " << healed->description();
  }
  auto empty = std::make_shared<NSData>();
  // Compares pointers, so no copy may be made.
  EXPECT_EQ(NSDataX::dataByHealingUTF8Stream(empty), empty) << "empty data is returned itself";
  EXPECT_EQ(NSDataX::UTF8String(*NSData::make("加速"), false), "加速");
  // Without repair, a bad byte makes the whole text fail; with it, the same bytes give A, U+FFFD
  // and the bracket.
  EXPECT_EQ(NSDataX::UTF8String(*bytes({0x41, 0xC3, 0x28}), false), std::nullopt);
  EXPECT_EQ(NSDataX::UTF8String(*bytes({0x41, 0xC3, 0x28}), true), "A\xEF\xBF\xBD(");
}

TEST(NSDataX, AesWithTextKeys) {
  // Key "key" and IV "iv" are zero-padded to 16 bytes (checked against an independent tool).
  auto cipher = NSDataX::AES128EncryptWithKeyIv(*NSData::make("Sixteen byte msg"), "key", "iv");
  ASSERT_TRUE(cipher);
  EXPECT_EQ(NSDataX::hexStringValue(*cipher), "64e9534226d293533e366d4e41e5f7149548450fc87540b58a548288c34050c8")
      << "16 bytes give 32: a whole block of padding";
  EXPECT_EQ(NSDataX::AES128DecryptWithKeyIv(*cipher, "key", "iv")->toString(), "Sixteen byte msg");
  // Five bytes are not a whole number of 16-byte blocks.
  EXPECT_FALSE(NSDataX::AES128DecryptWithKeyIv(*NSData::make("short"), "key", "iv"));
  // The operation is a number: 1 decrypts, as the next line shows, and 2 is neither direction, so
  // nothing is returned.
  EXPECT_FALSE(NSDataX::AES128OperationKeyIv(*cipher, 2, "key", "iv"));
  EXPECT_TRUE(NSDataX::AES128OperationKeyIv(*cipher, 1, "key", "iv")->isEqual(NSData::make("Sixteen byte msg").get()));
  // A key text longer than 16 bytes uses its first 16.
  EXPECT_TRUE(NSDataX::AES128EncryptWithKeyIv(*NSData::make("x"), "0123456789abcdefXYZ", "")
                  ->isEqual(NSDataX::AES128EncryptWithKeyIv(*NSData::make("x"), "0123456789abcdef", "").get()));

  auto ecb = NSDataX::AES256EncryptWithKey(*NSData::make("hello"), "0123456789abcdef");
  ASSERT_TRUE(ecb);
  // Five bytes are padded to one block of 16, which is 32 hex digits.
  EXPECT_EQ(NSDataX::hexStringValue(*ecb), "674c7ef38e78cabd9cec9c125823a639") << "ECB with a 128-bit key";
  EXPECT_EQ(NSDataX::AES256DecryptWithKey(*ecb, "0123456789abcdef")->toString(), "hello");
  EXPECT_EQ(NSDataX::AES256DecryptWithKey(*ecb, "0123456789abcdef0123456789abcdef")->toString(), "hello")
      << "a 32-byte key text still uses its first 16 bytes";
  EXPECT_FALSE(NSDataX::AES256DecryptWithKey(*NSData::make(std::string(15, 'x')), "k"));
}

TEST(NSDataX, AesWithByteKeys) {
  const auto plain = NSData::make("payload of some length");
  EXPECT_FALSE(NSDataX::AESEncryptWithKey(*plain, *NSData::make(std::string(15, 'k'))));
  EXPECT_FALSE(NSDataX::AESEncryptWithKey(*plain, *std::make_shared<NSData>()));
  EXPECT_FALSE(NSDataX::AESDecryptWithKey(*plain, *NSData::make(std::string(17, 'k'))));
  // The three AES key lengths, 128, 192 and 256 bits; the 15, 17 and 0 bytes above are refused,
  // not padded or cut.
  for (std::size_t n : {16u, 24u, 32u}) {
    auto key = NSData::make(std::string(n, 'k'));
    auto c = NSDataX::AESEncryptWithKey(*plain, *key);
    ASSERT_TRUE(c) << n;
    // The 22 bytes of text are padded up to two blocks.
    EXPECT_EQ(c->length(), 32u);
    EXPECT_TRUE(NSDataX::AESDecryptWithKey(*c, *key)->isEqual(plain.get())) << n;
  }
  // The text-keyed ECB form is the byte-keyed one with the zero-padded 16-byte key.
  auto textKeyed = NSDataX::AES256EncryptWithKey(*plain, "k");
  // The zeros are added as a counted string, because a literal would end at the first one.
  auto key16 = NSData::make(std::string("k") + std::string(15, '\0'));
  EXPECT_TRUE(textKeyed->isEqual(NSDataX::AESEncryptWithKey(*plain, *key16).get()));
  // A wrong key fails on the padding instead of returning garbage.
  auto wrong = NSDataX::AESDecryptWithKey(*textKeyed, *NSData::make(std::string(16, 'z')));
  EXPECT_FALSE(wrong);
}

TEST(NSDataX, HexTexts) {
  EXPECT_EQ(NSDataX::hexStringValue(*bytes({0x00, 0x0f, 0xff})), "000fff");
  EXPECT_EQ(NSDataX::hexStringValue(*std::make_shared<NSData>()), "");
  struct Case {
    const char* text;
    std::shared_ptr<NSData> out;
  } cases[] = {
      {"000fff", bytes({0x00, 0x0f, 0xff})},
      {"0FfA", bytes({0x0f, 0xfa})},
      {"zz1z", bytes({0x00, 0x01})},  // as far as the pair holds hex digits
      {"0fF", nullptr},
      {"", nullptr},
      {"中1", bytes({0x00})},          // two characters, one pair
  };
  for (const auto& c : cases) {
    auto got = NSDataX::dataWithHexStringValue(c.text);
    EXPECT_TRUE(NSObjectEqual(got, c.out)) << c.text;
  }
}

TEST(NSDataX, RandomBytesFailureIsReported) {
  auto a = NSDataX::randomDataOfLength(16);
  auto b = NSDataX::randomDataOfLength(16);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->length(), 16u);
  // Two honest draws of 16 bytes agree with a chance of 1 in 2^128.
  EXPECT_FALSE(a->isEqual(b.get()));
  EXPECT_EQ(NSDataX::randomDataOfLength(0)->length(), 0u);
  // The replacement stays in force until it is reset two lines below. The check between them is an
  // EXPECT, which does not leave the test, so the reset runs even if it fails.
  platform::crypto::setRandomSourceForTesting([](std::span<std::uint8_t>) { return false; });
  EXPECT_FALSE(NSDataX::randomDataOfLength(16)) << "a failing generator gives nil, not unrandom bytes";
  platform::crypto::setRandomSourceForTesting(nullptr);
  // With the normal generator back, this is refused for its length alone.
  EXPECT_FALSE(NSDataX::randomDataOfLength(UINT64_MAX));
}

TEST(NSDataX, JsonFormat) {
  EXPECT_TRUE(NSObjectEqual(NSDataX::jsonFormat(*NSData::make("{\"a\":[1]}")), dict({{"a", arr({num(1)})}})));
  EXPECT_TRUE(NSObjectEqual(NSDataX::jsonFormat(*NSData::make("7")), num(7))) << "scalars allowed";
  EXPECT_TRUE(NSObjectEqual(NSDataX::jsonFormat(*NSData::make("\"s\"")), str("s")));
  // Empty, cut short, a bare word, a trailing comma and a string with broken UTF-8.
  for (const char* bad : {"", "{", "nope", "[1,]", "\"\xC3\""})
    EXPECT_EQ(NSDataX::jsonFormat(*NSData::make(bad)), nullptr) << bad;
  // A reader that calls itself for each bracket would go 100,000 levels deep; the expected answer
  // is null, not an exhausted stack.
  EXPECT_EQ(NSDataX::jsonFormat(*NSData::make(std::string(100000, '['))), nullptr);
}
