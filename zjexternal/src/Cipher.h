#pragma once
#include <openssl/evp.h>

#include <string>

// Password-based AES-256-CBC in the salted format of OpenSSL's command-line encryption
// (enc -aes-256-cbc -md sha1 -a): Base64 of "Salted__", the 8 salt bytes and the cipher text,
// with a line break after every 64 characters and none at the end. Key and IV come from
// EVP_BytesToKey (SHA-1, one iteration). One object per encryption or decryption, used by one
// thread.
//
// Configuration and OpenSSL failures are thrown as std::runtime_error (std::underflow_error and
// std::overflow_error for a salt of the wrong length). A cipher text that does not decrypt is
// not an error: decryption gives an empty text.
class Cipher {
 public:
  // The pass phrase used when the caller's is empty: the VELNORIA_CIPHER_PASSPHRASE setting,
  // else kDefaultPassPhrase (the value stored data was written with).
  static constexpr char kDefaultPassPhrase[] = " Q7m2Rx9 Lp4Vt8Kd";
  static std::string defaultPassPhrase();
  // The cipher and digest an object uses unless a subclass names others.
  static constexpr char kDefaultCipher[] = "aes-256-cbc";
  static constexpr char kDefaultDigest[] = "sha1";

  Cipher();
  ~Cipher();
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;

  // set_salt, init, encode_cipher, encode_base64.
  std::string encrypt(const std::string& plainText, const std::string& passPhrase, const std::string& salt);
  // decode_base64; the salt from the "Salted__" header when there is one (else the given salt
  // and the whole bytes are the cipher text); init; decode_cipher.
  std::string decrypt(const std::string& base64Text, const std::string& passPhrase, const std::string& salt);

  // Exactly 8 characters are the salt; an empty text makes 8 bytes from rand(); any other
  // length throws.
  void set_salt(const std::string& salt);
  // Stores the pass phrase (the default one when empty) and derives key and IV.
  void init(const std::string& passPhrase);
  // The salted header (when on) followed by the cipher text, with PKCS#7 padding.
  std::string encode_cipher(const std::string& plainText);
  // Base64 with a line break after every 64 characters, the final one removed.
  std::string encode_base64(const std::string& bytes);
  // Base64 text with or without its line breaks; empty for text that is not Base64.
  std::string decode_base64(const std::string& text);
  // The whole plain text (zero bytes included); empty when the bytes do not decrypt (bad
  // padding, wrong pass phrase, a length that is not a multiple of 16).
  std::string decode_cipher(const std::string& cipherBytes);

 protected:
  std::string m_pass;
  std::string m_cipher = kDefaultCipher;
  std::string m_digest = kDefaultDigest;
  unsigned char m_salt[8] = {};
  unsigned char m_key[EVP_MAX_KEY_LENGTH] = {};
  unsigned char m_iv[EVP_MAX_IV_LENGTH] = {};
  int m_count = 1;
  bool m_saltedHeader = true;
  const EVP_CIPHER* m_evpCipher = nullptr;  // looked up by init
};
