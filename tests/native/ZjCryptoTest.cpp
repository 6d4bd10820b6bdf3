/*
 * Checks the crypto services against results obtained elsewhere: published digests and AES
 * vectors, the openssl command-line tool, and direct calls into OpenSSL. The tests work on three
 * levels: the Cipher class with its key set-up and exceptions, the ZjCrypto service that turns
 * those failures into empty texts, and the create functions that choose an implementation. Binary
 * data passes through fromHex and toHex so that it can be written and compared as text. Three
 * pieces of state outlive a single check and have to be put back: the pass phrase setting, the
 * thread's OpenSSL error queue and the installed platform factory.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/home/Settings.h"
#include "tests/support/ChildWait.h"
#include "zjexternal/src/Cipher.h"
#include "zjexternal/src/CurlHttp.h"
#include "zjexternal/src/OpenSSLCrypto.h"
#include "zjexternal/src/ZjCrypto.h"
#include "zjexternal/src/ZjPlatformFactory.h"

namespace zjexternal {
namespace {

// Takes two digits at a time, so "6bc1" becomes the bytes 0x6b and 0xc1, and a single digit left
// at the end is dropped. The bound is written as i + 1 because size() - 1 would wrap around for an
// empty text.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The loop variable has to be unsigned: 0xd5 gives the indexes 13 and 5, while a signed char
  // would be negative and index in front of the table.
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// NIST SP 800-38A, F.1.5 / F.2.5 (AES-256) and F.1.1 (AES-128).
const std::string kNistPlain = fromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kNistKey256 = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::string kNistKey128 = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kNistIv = fromHex("000102030405060708090a0b0c0d0e0f");
// The expected cipher texts stay in hex and the results are converted instead, so a failed
// comparison prints something readable.
const std::string kNistCbc256 =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";
const std::string kNistEcb256 =
    "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
    "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7";
const std::string kNistEcb128FirstBlock = "3ad77bb40d7a3660a89ecaf32466ef97";

// Each test gets a service of its own, and the fixture owns the object that createCrypto returns.
struct CryptoFixture : ::testing::Test {
  std::unique_ptr<ZjCrypto> crypto{createCrypto()};
};

TEST_F(CryptoFixture, DigestsGiveTheStandardValues) {
  struct Case {
    std::string text, md5, sha1;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crypto->md5Hex(c.text), c.md5) << c.text;
    // The second argument selects the form: true for 32 hex digits, false for the 16 raw bytes.
    EXPECT_EQ(crypto->md5(c.text, true), c.md5) << c.text;
    EXPECT_EQ(toHex(crypto->md5(c.text, false)), c.md5) << c.text;
    EXPECT_EQ(crypto->md5(c.text, false).size(), 16u);
    EXPECT_EQ(crypto->sha1Hex(c.text), c.sha1) << c.text;
  }
  EXPECT_EQ(crypto->md5Hex(std::string("a\0b", 3)), crypto->md5Hex(std::string("a\0b", 3)));
  // Both texts would have the digest of "a" if hashing stopped at the zero byte. The explicit
  // length 3 is needed to get that byte into the string at all.
  EXPECT_NE(crypto->md5Hex(std::string("a\0b", 3)), crypto->md5Hex("a"));
}

TEST_F(CryptoFixture, Base64BreaksLinesAndReadsThemBack) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""},           {"f", "Zg==\n"},         {"fo", "Zm8=\n"},        {"foo", "Zm9v\n"},
               {"foob", "Zm9vYg==\n"}, {"fooba", "Zm9vYmE=\n"}, {"foobar", "Zm9vYmFy\n"}};
  for (const Case& c : cases) {
    // The old content shows that base64Encode replaces its output instead of appending to it, even
    // when there is nothing to encode.
    std::string out = "old";
    crypto->base64Encode(c.bytes, out);
    EXPECT_EQ(out, c.text) << c.bytes;
    EXPECT_EQ(crypto->base64Decode(c.text), c.bytes) << c.text;
    std::string unbroken = c.text;
    // The final line break is optional when decoding. The empty text has none to remove, and
    // pop_back on an empty string is undefined.
    if (!unbroken.empty()) unbroken.pop_back();
    EXPECT_EQ(crypto->base64Decode(unbroken), c.bytes) << unbroken;
  }
  std::string bytes;
  // Steps of 13 wrap around at 256 without repeating a byte within 200 steps, so high bytes and
  // zero are covered too.
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(i * 13));
  std::string text;
  crypto->base64Encode(bytes, text);
  // 200 bytes: 268 characters in lines of 64, each ended by a line break.
  ASSERT_EQ(text.size(), 268u + 5u);
  // Every line takes 65 places with its break, hence 64, 129, 194 and 259. The fifth line holds
  // the remaining 12 characters, and its break is the last character of the text.
  for (size_t at : {64u, 129u, 194u, 259u}) EXPECT_EQ(text[at], '\n') << at;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(crypto->base64Decode(text), bytes);
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(crypto->base64Decode(crlf), bytes);
  std::string joined;
  for (char c : text)
    if (c != '\n') joined += c;
  EXPECT_EQ(crypto->base64Decode(joined), bytes);
}

TEST_F(CryptoFixture, MalformedBase64DecodesToNothing) {
  // The decoder gives all or nothing: "Zm9vY" begins with a valid group for "foo" and still yields
  // an empty text. The list covers missing, misplaced and excess padding, data after the padding,
  // foreign characters, and blanks inside or instead of the data.
  const char* malformed[] = {"Zg",   "Zg=",  "Z===", "=Zg=", "Zg==Zg==", "Zm9v!A==", "Zm 9v",
                             "Zm9vY", "====", "Zm9\x80", "Zg=a", "\t"};
  for (const char* text : malformed) EXPECT_EQ(crypto->base64Decode(text), "") << text;
  // The length 9 keeps the zero byte in the text. A decoder that stopped there would return "foo".
  EXPECT_EQ(crypto->base64Decode(std::string("Zm9v\0Zm9v", 9)), "");
}

// Cipher with the key and IV given directly, to check its cipher against the NIST vectors.
class RawKeyCipher : public Cipher {
 public:
  // Fills in the state that init would otherwise derive from a pass phrase, so encode_cipher can
  // run without it. The key takes 32 bytes and the IV 16, matching AES-256-CBC. With the salted
  // header off, the output is the bare cipher text that the vectors list.
  RawKeyCipher() {
    std::copy(kNistKey256.begin(), kNistKey256.end(), m_key);
    std::copy(kNistIv.begin(), kNistIv.end(), m_iv);
    m_saltedHeader = false;
    m_evpCipher = EVP_aes_256_cbc();
  }
};

class ConfigurableCipher : public Cipher {
 public:
  // Only stores the names. They are looked up when the key is set up, so an unknown name throws
  // from init or encrypt and not from here.
  ConfigurableCipher(std::string cipher, std::string digest) {
    m_cipher = std::move(cipher);
    m_digest = std::move(digest);
  }
};

TEST(Cipher, MatchesTheNistCbcVectors) {
  RawKeyCipher cipher;
  const std::string out = cipher.encode_cipher(kNistPlain);
  ASSERT_EQ(out.size(), 80u) << "64 bytes and a whole block of padding";
  // The vectors have no padding, so only the first four blocks can be compared. In CBC a block
  // depends on those before it, so the added padding block leaves them unchanged.
  EXPECT_EQ(toHex(out.substr(0, 64)), kNistCbc256);
  EXPECT_EQ(cipher.decode_cipher(out), kNistPlain);
}

TEST(Cipher, ErrorsOfSetUpAreThrownWithTheirMessages) {
  // Underflow and overflow errors are themselves runtime errors, so their handlers must come
  // first; otherwise the general one would catch them and the prefix telling the types apart would
  // be lost.
  auto message = [](auto&& fn) -> std::string {
    try {
      fn();
    } catch (const std::underflow_error& e) {
      return std::string("underflow: ") + e.what();
    } catch (const std::overflow_error& e) {
      return std::string("overflow: ") + e.what();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no error";
  };
  Cipher c;
  EXPECT_EQ(message([&] { c.set_salt("1234567"); }), "underflow: init(): salt is too short, must be 8 characters");
  EXPECT_EQ(message([&] { c.set_salt("123456789"); }), "overflow: init(): salt is too long, must be 8 characters");
  EXPECT_EQ(message([&] { c.encrypt("x", "p", "1"); }), "underflow: init(): salt is too short, must be 8 characters");
  EXPECT_EQ(message([&] { c.decrypt("AAAAAAAAAAAAAAAAAAAAAA==", "p", "123456789"); }),
            "overflow: init(): salt is too long, must be 8 characters");
  EXPECT_EQ(message([&] { Cipher().encode_cipher("x"); }), "EVP_EncryptInit_ex() failed") << "not set up";
  EXPECT_EQ(message([&] { ConfigurableCipher("no-such-cipher", "sha1").init("p"); }),
            "init(): cipher does not exist no-such-cipher");
  EXPECT_EQ(message([&] { ConfigurableCipher("aes-256-cbc", "no-such-digest").init("p"); }),
            "init(): digest does not exist no-such-digest");
  // AES-128 is a valid cipher, but its key is 16 bytes long and the set-up insists on 32.
  EXPECT_EQ(message([&] { ConfigurableCipher("aes-128-cbc", "sha1").init("p"); }),
            "init() failed: EVP_BytesToKey did not return a 32 byte key");
  EXPECT_EQ(message([&] { c.set_salt(""); }), "no error") << "an empty salt is made up";
  // The same object has failed several calls by now and still encrypts: a refused salt does not
  // leave it unusable.
  EXPECT_EQ(message([&] { c.encrypt("x", "p", ""); }), "no error");
}

// Ciphers and digests are found by every name OpenSSL knows them by, in either case, and a name
// found once is found again the same: asked twice, each name encrypts alike or throws alike. A
// name only OpenSSL's old tables know reaches the key derivation and fails there; an unknown
// one throws without leaving an error on the thread's queue.
TEST(Cipher, NamesFindTheirCiphersAndDigestsAsOftenAsAsked) {
  struct Case {
    const char* cipher;
    const char* digest;
    const char* error;  // "" for none
    bool queueEmpty;    // nothing on the error queue afterwards
  };
  // The first three rows name the same cipher and digest and must give identical output. DES is
  // refused for its 8-byte key, a plain length mismatch that puts nothing on the error queue.
  const Case cases[] = {
      {"aes-256-cbc", "sha1", "", true},
      {"AES-256-CBC", "SHA1", "", true},
      {"aes256", "SHA-1", "", true},
      {"no-such-cipher", "sha1", "init(): cipher does not exist no-such-cipher", true},
      {"aes-256-cbc", "no-such-digest", "init(): digest does not exist no-such-digest", true},
      {"des-cbc", "sha1", "init() failed: EVP_BytesToKey did not return a 32 byte key", true},
      // The old table's digest cannot be used without the legacy provider: the derivation says so.
      {"aes-256-cbc", "md4", "init() failed: EVP_BytesToKey did not return a 32 byte key", false},
  };
  const std::string plain = "user id 42";
  // The reference comes from the service, which has to agree with Cipher when the pass phrase, the
  // fixed salt, the cipher and the digest are the same.
  const std::string expected = OpenSSLCrypto().aesEncrypt("pass", plain);
  // The second round asks for names that were already found or refused in the first, so a
  // remembered result has to behave like a fresh one.
  for (int round = 1; round <= 2; ++round) {
    for (const Case& c : cases) {
      // The md4 row leaves errors on the queue. Without clearing, the first row of the next round
      // would find them and fail.
      ERR_clear_error();
      ConfigurableCipher cipher(c.cipher, c.digest);
      std::string error, encrypted;
      try {
        encrypted = cipher.encrypt(plain, "pass", OpenSSLCrypto::kFixedSalt);
      } catch (const std::runtime_error& e) {
        error = e.what();
      }
      const std::string what = std::string(c.cipher) + " " + c.digest + ", round " + std::to_string(round);
      EXPECT_EQ(error, c.error) << what;
      if (error.empty()) {
        EXPECT_EQ(encrypted, expected) << what;
      }
      if (c.queueEmpty) {
        EXPECT_EQ(ERR_peek_error(), 0ul) << what;
      }
    }
  }
  // The queue belongs to the thread, so what the last md4 row left would otherwise still be there
  // for later tests.
  ERR_clear_error();
}

// Ciphers on several threads at once, each thread asking for its names the first time, encrypt
// and decrypt as one thread does.
TEST(Cipher, EncryptsAndDecryptsOnSeveralThreadsAtOnce) {
  const std::string plain(1000, 'p');
  const std::string expected = OpenSSLCrypto().aesEncrypt("pass", plain);
  constexpr int kThreads = 8;
  // One slot per thread, so the counters need no lock. They are read only after all threads have
  // been joined.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the thread
    // runs.
    threads.emplace_back([&, t] {
      // Names of this thread's own, in a case no other thread uses.
      std::string cipherName = "aes-256-cbc", digestName = "sha1";
      // Positions of the letters a, e, s and the first c of "cbc". The bits of t + 1 choose which
      // become capitals: thread 0 asks for "Aes-256-cbc", thread 6 for "AES-256-cbc" and thread 7
      // for "aes-256-Cbc". Starting from 1 means that no thread uses the all-lower-case name.
      const std::size_t letters[] = {0, 1, 2, 8};
      for (std::size_t i = 0; i < std::size(letters); ++i)
        if ((t + 1) & (1 << i)) cipherName[letters[i]] = static_cast<char>(std::toupper(cipherName[letters[i]]));
      // Gives "Sha1" for even threads and "sHa1" for odd ones.
      digestName[t % 2] = static_cast<char>(std::toupper(digestName[t % 2]));
      for (int i = 0; i < 20; ++i) {
        ConfigurableCipher encrypting(cipherName, digestName), decrypting(cipherName, digestName);
        if (encrypting.encrypt(plain, "pass", OpenSSLCrypto::kFixedSalt) != expected) ++wrong[t];
        if (decrypting.decrypt(expected, "pass", OpenSSLCrypto::kFixedSalt) != plain) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST_F(CryptoFixture, AesRoundTripsInTheSaltedFormat) {
  // The literal has 13 characters, so a length of 14 also takes its terminating zero. The text
  // thus has a zero byte in the middle and another at the end, and both must survive.
  const std::string plain = std::string("user\0id 42 \xd5\xc5", 14);
  const std::string encrypted = crypto->aesEncrypt("0A1B2C3D4E5F", plain);
  EXPECT_EQ(crypto->aesDecrypt("0A1B2C3D4E5F", encrypted), plain) << "the whole plain text, zero bytes included";
  EXPECT_EQ(crypto->aesEncrypt("0A1B2C3D4E5F", plain), encrypted) << "the fixed salt makes it repeatable";
  const std::string bytes = crypto->base64Decode(encrypted);
  // The decoded text starts with 8 bytes of marker and 8 bytes of salt; the cipher text follows
  // from byte 16.
  EXPECT_EQ(bytes.substr(0, 16), std::string("Salted__") + OpenSSLCrypto::kFixedSalt);

  // Padding is always added, so an empty text takes one block and a text of exactly 16 bytes takes
  // two.
  struct Case {
    size_t plainSize, cipherSize;
  } sizes[] = {{0, 16}, {15, 16}, {16, 32}, {17, 32}};
  for (const Case& c : sizes) {
    const std::string text(c.plainSize, 'p');
    const std::string e = crypto->aesEncrypt("pass", text);
    EXPECT_EQ(crypto->base64Decode(e).size(), 16 + c.cipherSize) << c.plainSize;
    EXPECT_EQ(crypto->aesDecrypt("pass", e), text);
  }

  // An empty pass phrase is the built-in one.
  EXPECT_EQ(crypto->aesEncrypt("", "abc"), crypto->aesEncrypt(Cipher::kDefaultPassPhrase, "abc"));
  EXPECT_EQ(crypto->aesDecrypt("", crypto->aesEncrypt("", "abc")), "abc");
  EXPECT_EQ(std::string(Cipher::kDefaultPassPhrase).size(), 17u);
  // The setting replaces the built-in pass phrase.
  platform::Settings::set("VELNORIA_CIPHER_PASSPHRASE", "another phrase");
  EXPECT_EQ(crypto->aesEncrypt("", "abc"), crypto->aesEncrypt("another phrase", "abc"));
  // The setting is process-wide. If it stayed, an empty pass phrase would go on meaning "another
  // phrase" after this test.
  platform::Settings::withhold("VELNORIA_CIPHER_PASSPHRASE");

  // Longer texts come in lines of 64 characters, without a line break at the end.
  const std::string longText(100, 'L');
  const std::string e = crypto->aesEncrypt("pass", longText);
  // The 100 characters are padded to 112 bytes and the header adds 16. These 128 bytes make 172
  // Base64 characters: two full lines and one of 44.
  ASSERT_GT(e.size(), 64u);
  EXPECT_EQ(e[64], '\n');
  // This differs from base64Encode, whose output does end with a line break.
  EXPECT_NE(e.back(), '\n');
  EXPECT_EQ(crypto->aesDecrypt("pass", e), longText);
}

TEST_F(CryptoFixture, TextsThatDoNotDecryptGiveAnEmptyText) {
  const std::string good = crypto->aesEncrypt("right", "secret value");
  std::string badPadding = crypto->base64Decode(good);
  ASSERT_FALSE(badPadding.empty());
  // One flipped bit in the last cipher block garbles that whole block when it is decrypted, and
  // with it the padding. The emptiness check comes first because back() needs a character to work
  // on.
  badPadding.back() ^= 0x01;
  std::string encoded;
  auto b64 = [&](const std::string& bytes) {
    crypto->base64Encode(bytes, encoded);
    return encoded;
  };
  const std::string cases[] = {
      "",
      "!!!!",
      "not base64 at all",
      good.substr(0, good.size() - 3),                       // truncated Base64
      b64("Salted__"),                                       // header without salt
      b64(std::string("Salted__12345678")),                  // header and salt, nothing else
      b64(std::string("Salted__12345678") + std::string(17, 'x')),  // not whole blocks
      b64(badPadding),
      b64(std::string(32, '\0')),                            // no header: the fixed salt
      b64("short"),
  };
  for (const std::string& text : cases) {
    // Cipher reports failures by throwing, so this also checks that no exception gets past
    // aesDecrypt.
    EXPECT_NO_THROW(EXPECT_EQ(crypto->aesDecrypt("right", text), "") << text);
  }
  // A wrong key can by chance produce valid padding. The fixed salt makes the cipher text the same
  // in every run, so this result does not vary.
  EXPECT_EQ(crypto->aesDecrypt("wrong", good), "") << "a wrong pass phrase fails the padding check";
}

// The command-line tool's salted format, both ways.
class OpensslTool {
 public:
  OpensslTool() {
    // mkdtemp writes the chosen name over the X characters, so it needs a buffer that it may
    // change.
    std::string pattern = (std::filesystem::temp_directory_path() / "zjcrypto-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
  }
  ~OpensslTool() { std::filesystem::remove_all(folder_); }
  // Runs "openssl enc" with the arguments over the input; the pass phrase goes through the
  // tool's environment.
  std::string enc(const std::string& args, const std::string& pass, const std::string& input) {
    const std::string in = (folder_ / "in").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it.
    std::ofstream(in, std::ios::binary) << input;
    // The arguments go into the shell line unquoted so that they split into separate options. The
    // folder is quoted because its path may contain blanks.
    testchild::Program tool{{"/bin/sh", "-c", "openssl enc " + args + " -pass env:ZJ_TEST_PASS -in '" + in + "'"},
                            platform::Settings::childEnvironment({"ZJ_TEST_PASS=" + pass})};
    // The tool may print warnings on its error stream, and the returned text is compared byte for
    // byte.
    tool.errorsJoined = false;
    const auto run = testchild::runProgram(tool, testchild::kChildLimit);
    EXPECT_FALSE(run.overLimit) << run.failure;
    return run.output;
  }

 private:
  std::filesystem::path folder_;
};

TEST_F(CryptoFixture, TheSaltedFormatIsTheOpensslToolsOne) {
  OpensslTool tool;
  const std::string saltHex = toHex(OpenSSLCrypto::kFixedSalt);
  // Covers an ordinary text, an empty one, one of exactly a block, and one long enough for several
  // Base64 lines.
  struct Case {
    std::string pass, plain;
  } cases[] = {{"0A1B2C3D4E5F", "1234567890"},
               {"pass word", ""},
               {"p", std::string(16, 'a')},
               {Cipher::kDefaultPassPhrase, "text of more than sixty-four bytes, \xd5\xc5\xc8\xfd, to break a line or two."}};
  for (const Case& c : cases) {
    const std::string ours = crypto->aesEncrypt(c.pass, c.plain);
    const std::string theirs = tool.enc("-aes-256-cbc -md sha1 -a -S " + saltHex, c.pass, c.plain);
    ASSERT_FALSE(theirs.empty()) << "openssl enc did not run";
    // Given the salt, the tool leaves the header out; the rest is the same.
    EXPECT_EQ(crypto->base64Decode(ours),
              std::string("Salted__") + OpenSSLCrypto::kFixedSalt + crypto->base64Decode(theirs))
        << c.plain;
    // aesEncrypt leaves out the final line break, so it is added here for the tool's line-based
    // Base64 reader.
    EXPECT_EQ(tool.enc("-d -aes-256-cbc -md sha1 -a", c.pass, ours + "\n"), c.plain) << c.plain;
    // With a salt of its own choosing, taken from the header.
    const std::string randomSalt = tool.enc("-aes-256-cbc -md sha1 -a", c.pass, c.plain);
    // Drops the line break that the tool puts at the end, which gives the text the shape
    // aesEncrypt produces. The salt differs in every run, so only the decrypted text can be
    // compared.
    EXPECT_EQ(crypto->aesDecrypt(c.pass, randomSalt.substr(0, randomSalt.size() - 1)), c.plain) << c.plain;
  }
}

// ---- RSA --------------------------------------------------------------------------------

struct RsaKey {
  // The generator takes variable arguments, so the bit count must be passed as exactly a size_t.
  // The struct owns the key until its destructor frees it, so use it in place and do not copy it.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024));
  ~RsaKey() { EVP_PKEY_free(key); }
  std::string modulusHex() const {
    // Starting from null makes OpenSSL allocate the number. Both it and the hex text belong to the
    // caller, and each has its own free function.
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    char* hex = BN_bn2hex(n);
    std::string out = hex;
    OPENSSL_free(hex);
    BN_free(n);
    return out;
  }
  // Raw private-key decryption of one block.
  std::string decrypt(const std::string& block) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    // Without padding the result is the full 128-byte block, including the zeros that filled it
    // up, so a test sees exactly what was encrypted.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    std::string out(block.size(), '\0');
    size_t length = out.size();
    const int ok = EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &length,
                                    reinterpret_cast<const unsigned char*>(block.data()), block.size());
    EVP_PKEY_CTX_free(ctx);
    return ok > 0 ? out.substr(0, length) : std::string();
  }
};

TEST_F(CryptoFixture, RsaEncryptsBlocksOfTheKeyLengthWithoutPadding) {
  RsaKey key;
  ASSERT_NE(key.key, nullptr);
  const std::string modulus = key.modulusHex();
  ASSERT_EQ(modulus.size(), 256u);
  // The lengths sit on both sides of the block borders at 128 and 256.
  for (size_t length : {0u, 1u, 20u, 32u, 127u, 128u, 129u, 130u, 256u, 257u}) {
    std::string text;
    // Yields characters from '0' to 'z', all below 0x80. The modulus has its top bit set, so a
    // block starting with such a byte is always the smaller number, as RSA without padding
    // requires.
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('0' + i % 75));
    const std::string hex = crypto->rsaEncrypt(text, modulus);
    // An empty text still fills one block of zeros. 128 bytes need one block, 129 need two and 257
    // need three.
    const size_t blocks = length == 0 ? 1 : (length + 127) / 128;
    ASSERT_EQ(hex.size(), blocks * 256) << length;
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "upper-case digits";
    EXPECT_EQ(crypto->rsaEncrypt(text, modulus), hex) << "no padding: the same every time";
    for (size_t b = 0; b < blocks; ++b) {
      std::string chunk = text.substr(std::min(b * 128, text.size()), 128);
      chunk.resize(128, '\0');  // the chunk at the start of a zero-filled block
      EXPECT_EQ(key.decrypt(fromHex(hex.substr(b * 256, 256))), chunk) << length << " block " << b;
    }
  }
  // Zero raised to any positive power is zero, so the block of zeros encrypts to itself.
  EXPECT_EQ(crypto->rsaEncrypt("", modulus), std::string(256, '0'));
  EXPECT_EQ(crypto->rsaEncrypt(std::string(128, '\xff'), modulus), "") << "a block not below the modulus";
  std::string lower = modulus;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(crypto->rsaEncrypt("abc", lower), crypto->rsaEncrypt("abc", modulus));

  // A modulus is accepted only as plain hex digits: a sign, a 0x prefix or a trailing blank rules
  // it out. Even numbers cannot be RSA moduli, which are products of odd primes, and 9000 digits
  // would be a number of 36000 bits.
  const std::string unusable[] = {"", "XYZ", "0", "-" + modulus, "0x" + modulus, modulus + " ", "10",
                                  modulus.substr(0, 255) + "0" /* even */, std::string(9000, 'F')};
  for (const std::string& m : unusable) EXPECT_EQ(crypto->rsaEncrypt("abc", m), "") << m.substr(0, 20);
}

// ---- AES-ECB ----------------------------------------------------------------------------

// Raw AES-ECB of whole blocks with no padding: cipher texts whose padding a test chooses.
std::string ecbRaw(const std::string& key, const std::string& blocks) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  // With padding off, whole blocks come out of the update call at once and no final call is
  // needed. The input length must therefore be a multiple of 16, and the key must have 32 bytes.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string out(blocks.size(), '\0');
  int n = 0;
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(blocks.data()), static_cast<int>(blocks.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

TEST_F(CryptoFixture, AesEcbMatchesNistAndChecksItsPadding) {
  const std::string encrypted = crypto->aesEcbEncrypt(kNistKey256, 256, kNistPlain);
  ASSERT_EQ(encrypted.size(), 80u);
  EXPECT_EQ(toHex(encrypted.substr(0, 64)), kNistEcb256);
  // ECB encrypts each block on its own, so the padding block can be checked separately: 64 bytes
  // of text leave a full block of sixteen 0x10 bytes.
  EXPECT_EQ(encrypted.substr(64), ecbRaw(kNistKey256, std::string(16, '\x10')));
  EXPECT_EQ(crypto->aesEcbDecrypt(kNistKey256, 256, encrypted), kNistPlain);
  EXPECT_EQ(toHex(crypto->aesEcbEncrypt(kNistKey128, 128, kNistPlain).substr(0, 16)), kNistEcb128FirstBlock);
  EXPECT_EQ(crypto->aesEcbDecrypt(kNistKey128, 128, crypto->aesEcbEncrypt(kNistKey128, 128, "x")), "x");
  const std::string key192(24, 'k');
  EXPECT_EQ(crypto->aesEcbDecrypt(key192, 192, crypto->aesEcbEncrypt(key192, 192, "hello")), "hello");

  const std::string sixteen = "0123456789abcdef";
  EXPECT_EQ(crypto->aesEcbEncrypt(kNistKey256, 256, sixteen).size(), 32u);
  EXPECT_EQ(crypto->aesEcbDecrypt(kNistKey256, 256, crypto->aesEcbEncrypt(kNistKey256, 256, sixteen)), sixteen);
  // An empty text stays empty here, whereas aesEncrypt turns it into a header and a padding block.
  EXPECT_EQ(crypto->aesEcbEncrypt(kNistKey256, 256, ""), "");

  const std::string body(15, 'b');
  // The first four entries decrypt to 16 bytes whose padding is wrong in one way each. In the
  // fourth the last byte announces 5, but the byte before it is 6, so looking at the last byte
  // alone would not be enough. The two substr entries have 15 and 65 bytes.
  const std::string badCipherTexts[] = {
      ecbRaw(kNistKey256, body + '\0'),                           // padding 0
      ecbRaw(kNistKey256, body + '\x11'),                         // more than a block
      ecbRaw(kNistKey256, std::string(14, 'b') + "\x01\x02"),     // 2, but the byte before is not 2
      ecbRaw(kNistKey256, std::string(11, 'b') + "\x05\x05\x05\x06\x05"),
      encrypted.substr(0, 15),                                    // not whole blocks
      encrypted.substr(0, 81 - 1 - 15),
      "",
  };
  for (const std::string& c : badCipherTexts) EXPECT_EQ(crypto->aesEcbDecrypt(kNistKey256, 256, c), "") << toHex(c);
  // The counterpart to the list above: the same 15 bytes with a correct padding byte of 1 decrypt,
  // so the refusals are due to the padding and not to how ecbRaw builds its blocks.
  EXPECT_EQ(crypto->aesEcbDecrypt(kNistKey256, 256, ecbRaw(kNistKey256, body + '\x01')), body);

  // Unusable keys: a length in bits AES does not have, or fewer key bytes than it says.
  EXPECT_EQ(crypto->aesEcbEncrypt(kNistKey256, 100, "x"), "");
  EXPECT_EQ(crypto->aesEcbEncrypt(kNistKey128, 256, "x"), "");
  // The cipher text is a valid one from above, so the empty result comes from the key having 16
  // bytes where 256 bits call for 32.
  EXPECT_EQ(crypto->aesEcbDecrypt(kNistKey128, 256, encrypted), "");
}

// ---- the create functions ---------------------------------------------------------------

TEST(ZjPlatformFactory, CreateFunctionsGiveThePlatformServicesUnlessOverridden) {
  std::unique_ptr<ZjCrypto> crypto(createCrypto());
  std::unique_ptr<ZjHttp> http(createHttp());
  EXPECT_NE(dynamic_cast<OpenSSLCrypto*>(crypto.get()), nullptr);
  EXPECT_NE(dynamic_cast<CurlHttp*>(http.get()), nullptr);

  // Stands for both ways a factory can answer: returning an object, which is then used, or
  // returning null, after which the platform's own service is created. The counter proves that the
  // factory was asked first.
  struct Override : ZjPlatformFactory {
    ZjCrypto* createCrypto() override { return new OpenSSLCrypto(); }  // a stand-in of the test's
    int httpCalls = 0;
    ZjHttp* createHttp() override {
      ++httpCalls;
      return nullptr;  // leaves it to the platform
    }
  } factory;
  setPlatformFactory(&factory);
  std::unique_ptr<ZjHttp> platformHttp(createHttp());
  std::unique_ptr<ZjCrypto> overridden(createCrypto());
  // The factory is a local object, so it has to be uninstalled before the test ends; later create
  // calls would otherwise reach it after its lifetime.
  setPlatformFactory(nullptr);
  EXPECT_EQ(factory.httpCalls, 1);
  EXPECT_NE(dynamic_cast<CurlHttp*>(platformHttp.get()), nullptr);
  EXPECT_NE(overridden, nullptr);
}

}  // namespace
}  // namespace zjexternal
