#pragma once
// What a console shows of what the sandbox received and answered: every control character as an
// escape, bytes that are not UTF-8 written as \xNN and a backslash as \\, so that nothing a client
// sent can steer the terminal it is shown on or pass for an escape, and secrets masked by the one
// rule that the application's log follows too (masking/Secrets.h, a library both sides link):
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

// Bytes as text on one line (a field, a target, an answer's start): UTF-8 as it is but for its
// control characters, each an escape: a byte below 0x20 (the line end, CR and TAB among them) or
// DEL as \xNN, a C1 control (U+0080-U+009F) or a bidirectional one (U+202A-U+202E,
// U+2066-U+2069) as \uNNNN; every byte that is not UTF-8 as \xNN (the member service's GB18030
// strings); and a backslash as \\, so that the four characters "\x1B" that a client sent show
// apart from the ESC it may send. With `most`, only the characters that lie wholly in the first
// `most` bytes.
//
//   shownBytes("a\x1B[2J\xC9\\")  // "a\\x1B[2J\\xC9\\\\"
std::string shownBytes(std::string_view bytes, std::size_t most = std::string_view::npos);

// The same for a text of lines that a console composed (its own words, what was typed at it, and
// outside texts it has shown with shownBytes already): its line ends (LF) and its backslashes go
// as they are, every other control character as its escape.
std::string shownLines(std::string_view text);

// Where a text shown by shownBytes is cut to keep at most `most` bytes of it: between characters,
// and never inside an escape (\\ among them).
std::size_t shownCut(std::string_view shown, std::size_t most);

// Whether a body of this content type is text the log shows the start of (JSON, text/*, XML,
// JavaScript), rather than its type and size.
bool textType(std::string_view contentType);

}  // namespace sandbox
