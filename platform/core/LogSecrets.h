#pragma once
// Secrets in log text. Session ids, passwords, tokens and keys never reach a log file in the
// clear: a value shows its first 4 characters, then "***". Values are masked before a log line
// is formatted, where it is still known where each value begins and ends; a formatted line is
// never searched for secrets again (a value holding a blank, ";", "&" or a quote would show its
// tail after the mask).
#include <string>
#include <string_view>

#include "platform/core/Values.h"

namespace platform::log {

// "0123456789" -> "0123***"; an empty value stays empty.
std::string maskedSecret(const std::string& value);
// True for a parameter name that carries a secret: one that contains "session", "sessen",
// "passw", "pwd", "token" or "secret", or ends with "key" (any case).
bool isSecretName(std::string_view name);
// A URL, or a bare query ("sessionid=v&userid=7"), with the value of every secret-named query
// parameter masked. A value runs from its "=" to the next "&" or "#": a URL carries those,
// blanks and quotes only escaped, so no part of a value is left after its mask. A text holding
// white space is no URL and comes back unchanged.
std::string maskSecretsInURL(const std::string& url);
// A copy of a value tree in which the value under every secret-named dictionary key is masked
// whole (a text, a number's text, another object's description), every other text is masked
// as a URL (above), and arrays and dictionaries are walked; other objects are kept as they are.
Id maskSecrets(const Id& value);
// What a log line holds for an object: a text, masked as a URL; another object's description,
// made from its masked values. Empty for nil.
std::string loggableText(const Id& object);

}  // namespace platform::log
