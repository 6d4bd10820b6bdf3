#pragma once
// Secrets in log text. Session ids, passwords, tokens and keys never reach a log file in the
// clear: a value shows its first 4 characters, then "***".
#include <string>
#include <string_view>

namespace service::log {

// "0123456789" -> "0123***"; an empty value stays empty.
std::string maskedSecret(const std::string& value);
// True for a parameter name that carries a secret: one that contains "session", "sessen",
// "passw", "pwd", "token" or "secret", or ends with "key" (any case).
bool isSecretName(std::string_view name);
// The text with the value after every secret name masked, in the forms log text carries them:
// query pairs ("sessionid=v&"), dictionary descriptions ("sessionid = v;") and JSON
// ("\"sessionid\":\"v\"").
std::string maskSecretsInText(const std::string& text);

}  // namespace service::log
