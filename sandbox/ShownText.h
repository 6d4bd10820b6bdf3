#pragma once
// What a console shows of what the sandbox received and answered: bytes that are not UTF-8
// written as \xNN, and secrets masked by the one rule that the application's log follows too
// (masking/Secrets.h, a library both sides link):
//
//   a secret is the value of a query's, a form's or a plain text's parameter ("token=..."), of a
//   JSON member (its name with its escapes decoded), or an XML element's text, whose name holds
//   session (or sessen), passw, pwd, psw, token, key or secret, in any case; found also in JSON
//   carried in a form's value or in a JSON string, and in a path's query wherever a target is
//   named; it shows its first 4 characters, then "***" ("sessionid=D293***"), and a value of 4
//   characters or fewer shows "***" alone.
//
// Values are masked before a line is formatted, where it is still known where each begins and ends
// (a request's target, each field by its name, an answer's text); a line the console has formatted
// is not searched again, but a refusal of the sandbox's, which may quote what was asked, is masked
// as a text. A line typed at the console is echoed by the same rule (VelnoriaConsole.h).
#include <string>
#include <string_view>

namespace sandbox {

// Bytes as text: UTF-8 as it is, every other byte as \xNN (the member service's GB18030 strings).
// With `most`, only the characters that lie wholly in the first `most` bytes.
std::string shownBytes(std::string_view bytes, std::size_t most = std::string_view::npos);

// Whether a body of this content type is text the log shows the start of (JSON, text/*, XML,
// JavaScript), rather than its type and size.
bool textType(std::string_view contentType);

}  // namespace sandbox
