/*
 * Checks how RSA public keys are built from hexadecimal text, kept in the keychain under a peer
 * name and used to encrypt data longer than one block. KeyPair makes a fresh OpenSSL key, hands
 * out its public numbers as text and keeps the private half, so that a test can undo what
 * NSDataX::RSAEncryptWithSecKeyRef produced. A peer name that already has a key keeps it, so a
 * test that decrypts needs its own key to be the first under that name. The last test makes single
 * encryption steps fail through a fault hook.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/NSData+X.h"
#include "foundation/SecKeyWrapper.h"
#include "platform/home/InjectedFaults.h"
#include "platform/services/Keychain.h"
#include "platform/testing/TestEnvironment.h"

namespace {

struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// A key pair the test makes, its public half as hexadecimal modulus and exponent.
class KeyPair {
 public:
  // Key generation can fail and then leaves key_ null without any report, so ok() has to be
  // asserted before the other members are used.
  explicit KeyPair(unsigned bits) : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits))) {}
  // The leading 00 keeps the number positive inside a DER INTEGER: a 1024-bit modulus has its top
  // bit set, and a first byte of 80 or more would read as negative.
  std::string modulusHex() const { return "00" + parameter(OSSL_PKEY_PARAM_RSA_N); }
  std::string exponentHex() const { return parameter(OSSL_PKEY_PARAM_RSA_E); }  // 65537: "010001"
  // Raw RSA decryption of one block.
  std::vector<std::uint8_t> decryptBlock(const std::uint8_t* block, std::size_t size) const {
    std::unique_ptr<EVP_PKEY_CTX, ContextFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr));
    std::vector<std::uint8_t> out(size);
    std::size_t outLength = out.size();
    // With no padding removed, the result is the whole block with its leading zeros, which lets
    // the caller inspect the bytes in front of the data. A failing step gives an empty vector,
    // which the caller's size check catches.
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0 ||
        EVP_PKEY_decrypt(ctx.get(), out.data(), &outLength, block, size) <= 0)
      return {};
    out.resize(outLength);
    return out;
  }
  bool ok() const { return key_ != nullptr; }

 private:
  std::string parameter(const char* name) const {
    // Has to start as null: OpenSSL then allocates the number, and this function must free it as
    // well as the text made from it.
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(key_.get(), name, &value);
    char* text = BN_bn2hex(value);
    std::string out(text);
    OPENSSL_free(text);
    BN_free(value);
    return out;
  }
  std::unique_ptr<EVP_PKEY, PKeyFree> key_;
};

struct SecKeyWrapperTest : ::testing::Test {
  // Declared before wrapper because members are built in this order: the environment is up when
  // sharedWrapper() is called.
  platform::testkit::TestEnvironment env;
  std::shared_ptr<SecKeyWrapper> wrapper = SecKeyWrapper::sharedWrapper();
};

TEST(SecKeyWrapperText, HexadecimalTextAndKeyData) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"<0a1B 2c>", "0a1b2c"},
      {"0a1b2", "0a1b"},  // the last character alone is ignored
      {"", ""},
      {"f", ""},
      {"zz12", "0012"},   // a pair without hexadecimal digits reads as 0
      {"1z", "01"},       // a digit followed by another character reads as that digit
      {"<00c30102 03>", "00c3010203"},  // the platform's data description
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NSDataX::hexStringValue(*SecKeyWrapper::stringAsData(c.text)), c.bytes) << c.text;
  }
  // One byte is expected because 加 counts as one character and pairs with the 1. Counted as its
  // three UTF-8 bytes, the text would make two pairs.
  EXPECT_EQ(NSDataX::hexStringValue(*SecKeyWrapper::stringAsData("加1")), "00") << "a character that is no hexadecimal digit, then a digit";
  auto data = NSData::make(std::vector<std::uint8_t>{0xde, 0xad, 0xbe, 0xef, 0x01});
  EXPECT_TRUE(SecKeyWrapper::stringAsData(data->description())->isEqual(data.get())) << data->description();
  // Traced: 30 opens a sequence of 09 bytes, made of 02 02 00c3 (4 bytes, the modulus) and 02 03
  // 010001 (5 bytes, the exponent). The modulus is written first although the exponent is the
  // first argument.
  EXPECT_EQ(NSDataX::hexStringValue(*SecKeyWrapper::keyDataWithKeyexpKeymod("010001", "00C3")),
            "30090202" "00c3" "0203" "010001");
}

TEST_F(SecKeyWrapperTest, ImportFindAndRemoveAKey) {
  KeyPair pair(1024);
  ASSERT_TRUE(pair.ok());
  auto key = wrapper->addPeerPublicKeyKeyexpKeymod("peer", pair.exponentHex(), pair.modulusHex());
  ASSERT_TRUE(key);
  EXPECT_EQ(SecKeyGetBlockSize(*key), 128u);
  auto again = wrapper->addPeerPublicKeyKeyexpKeymod("peer", pair.exponentHex(), pair.modulusHex());
  ASSERT_TRUE(again) << "the duplicate road gives the key kept";
  EXPECT_EQ(EVP_PKEY_eq(key->evpKey(), again->evpKey()), 1);
  KeyPair other(1024);
  auto kept = wrapper->addPeerPublicKeyKeyexpKeymod("peer", other.exponentHex(), other.modulusHex());
  ASSERT_TRUE(kept);
  EXPECT_EQ(EVP_PKEY_eq(key->evpKey(), kept->evpKey()), 1) << "a second key for the peer is not stored";

  std::shared_ptr<NSData> ref;
  // Stored through Keychain directly because this call hands back the persistent reference that
  // the lookup below needs.
  ASSERT_EQ(Keychain::addRSAPublicKey("second", SecKeyWrapper::keyDataWithKeyexpKeymod(other.exponentHex(),
                                                                                        other.modulusHex())->bytes(),
                                       &ref),
            errSecSuccess);
  auto byRef = wrapper->getKeyRefWithPersistentKeyRef(*ref);
  ASSERT_TRUE(byRef);
  // 0 means two keys that differ. OpenSSL answers with a negative value when it cannot compare
  // them, and that would fail here.
  EXPECT_EQ(EVP_PKEY_eq(byRef->evpKey(), kept->evpKey()), 0);
  EXPECT_FALSE(wrapper->getKeyRefWithPersistentKeyRef(NSData("unknown")));

  EXPECT_FALSE(wrapper->addPeerPublicKeyKeyBits("bad", NSData("not a key")));
  EXPECT_FALSE(wrapper->addPeerPublicKeyKeyexpKeymod("bad", "", ""));
  EXPECT_FALSE(Keychain::copyRSAPublicKeyWithTag("bad")) << "nothing stored for refused octets";

  wrapper->removePeerPublicKey("peer");
  EXPECT_FALSE(Keychain::copyRSAPublicKeyWithTag("peer"));
  wrapper->removePeerPublicKey("peer");  // nothing left: nothing happens
  EXPECT_TRUE(wrapper->getKeyRefWithPersistentKeyRef(*ref)) << "other peers' keys stay";
  EXPECT_EQ(SecKeyWrapper::sharedWrapper(), wrapper);
}

TEST_F(SecKeyWrapperTest, RawRSAPieceByPiece) {
  KeyPair pair(1024);
  ASSERT_TRUE(pair.ok());
  auto key = wrapper->addPeerPublicKeyKeyexpKeymod("peer", pair.exponentHex(), pair.modulusHex());
  ASSERT_TRUE(key);
  // A piece is 11 bytes shorter than the block, here 117. The lengths give no piece, a short one,
  // a full one, a full one plus a byte, and for 384 bytes (384 + 116) / 117 = 4 pieces, the last
  // holding 33 bytes.
  const std::size_t k = 128, piece = k - 11;
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, piece, piece + 1, 3 * k}) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> plain(length);
    // Counting down from FF gives each piece a first byte other than zero (FF, 8A, 15, A0), so
    // data cannot be mistaken for the zeros put before it.
    for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(0xFF - i);
    auto cipher = NSDataX::RSAEncryptWithSecKeyRef(*NSData::make(plain), key);
    // Empty input must still give an object, of length 0, because nil stands for failure.
    ASSERT_TRUE(cipher);
    const std::size_t pieces = (length + piece - 1) / piece;
    ASSERT_EQ(cipher->length(), pieces * k);
    std::vector<std::uint8_t> back;
    for (std::size_t p = 0; p < pieces; ++p) {
      auto block = pair.decryptBlock(cipher->bytes().data() + p * k, k);
      ASSERT_EQ(block.size(), k);
      const std::size_t size = std::min(piece, length - p * piece);
      EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.end() - static_cast<std::ptrdiff_t>(size)),
                std::vector<std::uint8_t>(k - size, 0))
          << "widened by leading zero bytes";
      back.insert(back.end(), block.end() - static_cast<std::ptrdiff_t>(size), block.end());
    }
    EXPECT_EQ(back, plain);
  }
  EXPECT_FALSE(NSDataX::RSAEncryptWithSecKeyRef(*NSData::make("x"), nullptr));
  auto tiny = wrapper->addPeerPublicKeyKeyexpKeymod("tiny", "010001", "00C3");
  ASSERT_TRUE(tiny);
  EXPECT_FALSE(NSDataX::RSAEncryptWithSecKeyRef(*NSData::make("x"), tiny)) << "a block of 11 bytes or fewer";
}

TEST_F(SecKeyWrapperTest, AFailingStepGivesNilNeverPartOfTheOutput) {
  KeyPair pair(1024);
  ASSERT_TRUE(pair.ok());
  auto key = wrapper->addPeerPublicKeyKeyexpKeymod("peer", pair.exponentHex(), pair.modulusHex());
  ASSERT_TRUE(key);
  const auto plain = NSData::make(std::vector<std::uint8_t>(3 * 117, 0x42));  // three pieces
  for (const std::string step : {"EVP_PKEY_CTX_new", "EVP_PKEY_encrypt_init", "EVP_PKEY_CTX_set_rsa_padding",
                                 "EVP_PKEY_encrypt"}) {
    // Each step runs once per piece, so its first, second and third call belong to pieces one, two
    // and three. With nth = 3, two pieces are already encrypted when the step fails, and the
    // result must still be nil.
    for (int nth = 1; nth <= 3; ++nth) {
      SCOPED_TRACE(step + " #" + std::to_string(nth));
      int seen = 0;
      platform::setFaultHookForTesting([&](platform::FaultSite site, const std::string& what) {
        // The order of the tests matters: seen counts only calls of the chosen step at this site,
        // because && stops before the increment for others.
        return site == platform::FaultSite::KeychainEncrypt && what == step && ++seen == nth;
      });
      EXPECT_FALSE(NSDataX::RSAEncryptWithSecKeyRef(*plain, key));
      EXPECT_EQ(seen, nth) << "the step ran up to the failing one";
    }
  }
  // The hook refers to locals of the loop that are gone by now, so it has to be removed before the
  // next encryption.
  platform::setFaultHookForTesting(nullptr);
  auto cipher = NSDataX::RSAEncryptWithSecKeyRef(*plain, key);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->length(), 3 * 128u);
}

}  // namespace
