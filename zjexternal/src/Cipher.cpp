/*
 * Encrypts text under a pass phrase into base64 and turns it back, using OpenSSL's EVP functions.
 * Both directions settle the salt first, then derive key and IV from pass phrase and salt in
 * init(), and only then run the cipher, because each step reads members the previous one filled.
 * Encrypting can put a magic word and the salt in front of the cipher text, which lets decrypting
 * recover the salt from the data itself. Salt, key, IV and chosen cipher are members that each
 * call overwrites, so one object must not serve two threads at once.
 */
#include "zjexternal/src/Cipher.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/home/Settings.h"
#include "zjexternal/src/ZjBase64.h"
#include "zjexternal/src/ZjEvpCipher.h"

namespace {

// The array holds nine bytes with its terminator, so code that copies it passes kMagicSize to
// leave the terminator out.
constexpr char kSaltedMagic[] = "Salted__";
constexpr size_t kMagicSize = 8;
constexpr size_t kSaltSize = 8;

// The cipher and the digest a name gives; those of the default names are looked up once for the
// process, and then found by comparing the name alone.
const EVP_CIPHER* cipherOf(const std::string& name) {
  // The lookup result is kept even when it is null, so a default name that fails on first use
  // keeps failing until the process ends.
  static const EVP_CIPHER* const defaultCipher = zjexternal::cipherNamed(Cipher::kDefaultCipher);
  return name == std::string_view(Cipher::kDefaultCipher) ? defaultCipher : zjexternal::cipherNamed(name);
}

const EVP_MD* digestOf(const std::string& name) {
  static const EVP_MD* const defaultDigest = zjexternal::digestNamed(Cipher::kDefaultDigest);
  return name == std::string_view(Cipher::kDefaultDigest) ? defaultDigest : zjexternal::digestNamed(name);
}

}  // namespace

Cipher::Cipher() = default;

Cipher::~Cipher() {
  // A plain memset on an object about to die may be optimized away; OPENSSL_cleanse is not.
  OPENSSL_cleanse(m_key, sizeof m_key);
  OPENSSL_cleanse(m_iv, sizeof m_iv);
}

std::string Cipher::encrypt(const std::string& plainText, const std::string& passPhrase, const std::string& salt) {
  set_salt(salt);
  init(passPhrase);
  return encode_base64(encode_cipher(plainText));
}

std::string Cipher::decrypt(const std::string& base64Text, const std::string& passPhrase, const std::string& salt) {
  const std::string bytes = decode_base64(base64Text);
  std::string cipherBytes;
  // Input shorter than eight bytes compares unequal and takes the other branch, where the salt
  // must be the one used to encrypt. With the header present, the salt argument is ignored.
  if (bytes.compare(0, kMagicSize, kSaltedMagic) == 0) {
    // The header takes 16 bytes: 12 bytes starting with the magic return an empty string here,
    // while exactly 16 go on with empty cipher text.
    if (bytes.size() < kMagicSize + kSaltSize) return std::string();
    std::memcpy(m_salt, bytes.data() + kMagicSize, kSaltSize);
    cipherBytes = bytes.substr(kMagicSize + kSaltSize);
  } else {
    set_salt(salt);
    cipherBytes = bytes;
  }
  init(passPhrase);
  return decode_cipher(cipherBytes);
}

// Accepts eight bytes or none, and none means a newly generated salt. Both exceptions derive from
// std::runtime_error, so one handler covers them together with the failures of init().
void Cipher::set_salt(const std::string& salt) {
  if (salt.empty()) {
    for (unsigned char& byte : m_salt) byte = static_cast<unsigned char>(std::rand() & 0xff);
  } else if (salt.size() < kSaltSize) {
    throw std::underflow_error("init(): salt is too short, must be 8 characters");
  } else if (salt.size() > kSaltSize) {
    throw std::overflow_error("init(): salt is too long, must be 8 characters");
  } else {
    std::memcpy(m_salt, salt.data(), kSaltSize);
  }
}

std::string Cipher::defaultPassPhrase() {
  return platform::Settings::value("VELNORIA_CIPHER_PASSPHRASE", kDefaultPassPhrase);
}

void Cipher::init(const std::string& passPhrase) {
  // Assigned from the caller's text itself: a conditional expression would copy it into a
  // temporary first.
  if (passPhrase.empty()) {
    m_pass = defaultPassPhrase();
  } else {
    m_pass = passPhrase;
  }
  m_evpCipher = cipherOf(m_cipher);
  if (m_evpCipher == nullptr) throw std::runtime_error("init(): cipher does not exist " + m_cipher);
  const EVP_MD* digest = digestOf(m_digest);
  if (digest == nullptr) throw std::runtime_error("init(): digest does not exist " + m_digest);
  int keySize = 0;
  // EVP_BytesToKey takes the length as an int. A longer pass phrase skips the derivation, leaves
  // keySize at 0 and so ends in the exception below.
  if (m_pass.size() <= static_cast<size_t>(INT_MAX)) {
    keySize = EVP_BytesToKey(m_evpCipher, digest, m_salt, reinterpret_cast<const unsigned char*>(m_pass.data()),
                             static_cast<int>(m_pass.size()), m_count, m_key, m_iv);
  }
  // The return value is the key length of the cipher, so this also limits which ciphers can be
  // configured: aes-128-cbc gives 16 and is rejected, aes-256-cbc gives 32 and passes.
  if (keySize != 32) {
    // A key from an earlier init does not outlive a failed one; a successful derivation writes
    // over it.
    OPENSSL_cleanse(m_key, sizeof m_key);
    OPENSSL_cleanse(m_iv, sizeof m_iv);
    throw std::runtime_error("init() failed: EVP_BytesToKey did not return a 32 byte key");
  }
}

std::string Cipher::encode_cipher(const std::string& plainText) {
  zjexternal::EvpCipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx || m_evpCipher == nullptr || !EVP_EncryptInit_ex(ctx.get(), m_evpCipher, nullptr, m_key, m_iv)) {
    throw std::runtime_error("EVP_EncryptInit_ex() failed");
  }
  std::string out;
  // Room for the header, the cipher text and its padding at once.
  out.reserve(kMagicSize + kSaltSize + plainText.size() + EVP_MAX_BLOCK_LENGTH);
  // Must come before the cipher runs: decrypt() expects the magic in bytes 0 to 7, the salt in 8
  // to 15 and the cipher text from 16 on.
  if (m_saltedHeader) {
    out.append(kSaltedMagic, kMagicSize);
    out.append(reinterpret_cast<const char*>(m_salt), kSaltSize);
  }
  switch (zjexternal::runEvpCipher(ctx.get(), plainText, out)) {
    case zjexternal::EvpCipherResult::Ok:
      return out;
    case zjexternal::EvpCipherResult::UpdateFailed:
      throw std::runtime_error("EVP_EncryptUpdate() failed");
    default:
      throw std::runtime_error("EVP_EncryptFinal_ex() failed");
  }
}

std::string Cipher::encode_base64(const std::string& bytes) {
  std::string text;
  switch (zjexternal::base64EncodeLines(bytes, text)) {
    case zjexternal::Base64Result::Ok:
      break;
    case zjexternal::Base64Result::FlushFailed:
      throw std::runtime_error("BIO_flush() failed");
    default:
      throw std::runtime_error("BIO_write() failed");
  }
  // Drops just one newline at the end; line breaks within the text stay.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Cipher::decode_base64(const std::string& text) {
  std::string bytes;
  zjexternal::base64DecodeLines(text, bytes);
  return bytes;
}

// Unlike encode_cipher(), reports failure by an empty string, which a caller cannot tell from an
// empty plain text.
std::string Cipher::decode_cipher(const std::string& cipherBytes) {
  zjexternal::EvpCipherContext ctx(EVP_CIPHER_CTX_new());
  std::string plain;
  if (!ctx || m_evpCipher == nullptr || !EVP_DecryptInit_ex(ctx.get(), m_evpCipher, nullptr, m_key, m_iv) ||
      zjexternal::runEvpCipher(ctx.get(), cipherBytes, plain) != zjexternal::EvpCipherResult::Ok) {
    // Returns a new string rather than plain, so output from a run that failed midway does not
    // reach the caller.
    return std::string();
  }
  return plain;
}
