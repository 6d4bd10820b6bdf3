#pragma once
// What a console shows of what the sandbox received and answered: secrets masked, bytes that are
// not UTF-8 written as \xNN. It lies beside the control path's client so that the application's
// console (which links it) and the sandbox (which links nothing of the client's) show alike.
//
// A secret is the value of a query or form parameter, or of a JSON member, whose name names a
// session, a password, a token or a key: its first 4 characters show, then "***". Values are
// masked where it is still known where each begins and ends (a URL's parameters, a body's fields,
// a JSON text's members); a formatted line is never searched for secrets again.
#include <string>
#include <string_view>

namespace sandbox {

// "D293EF6A41C0" -> "D293***" (the first 4 characters, not bytes, of UTF-8); "" stays "".
std::string maskedSecret(std::string_view value);
// Whether a parameter's or member's name (a dotted name of a nested member too) names a secret:
// it holds "session" (or "sessen", as the application's stored session is named), "passw",
// "pwd", "token", "key" or "secret", in any case.
bool isSecretName(std::string_view name);

// A URL or request target ("/v2/upgrade?peerid=P&sessionid=D293EF6A": the part after "?") or a
// form body ("user=a&passwd=b": the whole) with the value of each secret-named parameter masked;
// a value runs from its "=" to the next "&" (or "#" in a URL). Names are read decoded.
std::string maskedQuery(std::string_view urlOrTarget);
std::string maskedForm(std::string_view form);

// A JSON text, whole or cut anywhere (the start of an answer), with the value of each
// secret-named member masked: a text's characters, or another value's written form.
std::string maskedJsonText(std::string_view text);

// Bytes as text: UTF-8 as it is, every other byte as \xNN (the member service's GB18030 strings).
// With `most`, only the characters that lie wholly in the first `most` bytes.
std::string shownBytes(std::string_view bytes, std::size_t most = std::string_view::npos);

}  // namespace sandbox
