#pragma once
// The sign the Alipay application puts on its authorisation answer, which the operator's sign
// service verifies: the Base64 of the HMAC-SHA256 of the signed text under Alipay's answer key
// (the setting VELNORIA_ALIPAY_ANSWER_KEY, a placeholder by default). Written by the Alipay
// stand-in (AlipaySDK.h) and checked by the sandbox's sign service, so this library stands on
// OpenSSL only.
//
//   const std::string sign = platform::alipay::answerSign(data);
//   platform::alipay::answerSignMatches(data, sign)   // true
#include <string>

namespace platform::alipay {

inline constexpr const char* kAnswerKeySetting = "VELNORIA_ALIPAY_ANSWER_KEY";
inline constexpr const char* kBuiltInAnswerKey = "0123456789abcdef0123456789abcdef";
// The key in force: the setting's value when set and not empty, else the built-in one.
std::string answerKey();

std::string answerSign(const std::string& data, const std::string& key = answerKey());
// Compared in constant time.
bool answerSignMatches(const std::string& data, const std::string& sign, const std::string& key = answerKey());

}  // namespace platform::alipay
