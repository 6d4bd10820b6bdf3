/*
 * Signs text with a keyed hash and checks a sign by computing it afresh and comparing the Base64
 * texts.
 */
#include "platform/alipay_sign/AlipayAnswerSign.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/home/Settings.h"

namespace platform::alipay {

std::string answerKey() {
  return platform::Settings::value(kAnswerKeySetting, kBuiltInAnswerKey);
}

std::string answerSign(const std::string& data, const std::string& key) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac, &n);
  // Base64 length plus a terminating NUL: 32 MAC bytes give 4 * 11 + 1 = 45, and the resize below
  // trims to 44.
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), mac, static_cast<int>(n));
  out.resize(static_cast<size_t>(length));
  return out;
}

bool answerSignMatches(const std::string& data, const std::string& sign, const std::string& key) {
  const std::string expected = answerSign(data, key);
  // Sizes are compared first because CRYPTO_memcmp reads sign.size() bytes from both buffers.
  return sign.size() == expected.size() && CRYPTO_memcmp(sign.data(), expected.data(), sign.size()) == 0;
}

}  // namespace platform::alipay
