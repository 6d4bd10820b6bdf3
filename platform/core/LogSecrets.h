#pragma once
// Secrets in log text. Session ids, passwords, tokens and keys never reach a log file or a
// console line in the clear: the one rule of masking/Secrets.h, which the sandbox's console texts
// follow too (a value shows its first 4 characters, then "***"; one of 4 characters or fewer
// shows "***" alone). Values held apart are masked before a log line is formatted, where it is
// still known where each begins and ends; a text is masked by the shapes it has (a URL's or a
// form's pairs, JSON members, XML elements, and those inside a JSON string or an escaped value).
#include <string>
#include <string_view>

#include "masking/Secrets.h"
#include "platform/core/Values.h"

namespace platform::log {

// "0123456789" -> "0123***", "abc" -> "***"; an empty value stays empty.
using masking::maskedSecret;
// True for a name that carries a secret: one that holds "session", "sessen", "passw", "pwd",
// "psw", "token", "key" or "secret" (any case).
using masking::isSecretName;
// A text (a URL, a form, a JSON or XML answer, ...) with every secret it holds masked.
using masking::maskedText;
// A copy of a value tree in which the value under every secret-named dictionary key is masked
// whole (a text, a number's text, another object's description), every other text is masked as
// a text (above), and arrays and dictionaries are walked; other objects are kept as they are.
Id maskSecrets(const Id& value);
// What a log line holds for an object: a text, masked as a text; another object's description,
// made from its masked values. Empty for nil.
std::string loggableText(const Id& object);

}  // namespace platform::log
