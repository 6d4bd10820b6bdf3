#pragma once
// What is shown of a secret: one rule for every text the application or the sandbox shows, the
// application's log and console lines, and what the program's console prints of the sandbox's
// requests and of the lines typed at it. Both sides of the protocol follow it, so it stands on
// nothing of either (docs/architecture.md: a neutral library).
//
// A secret is the value of a parameter, a member or an element whose name names a session, a
// password, a token or a key (isSecretName). It shows its first 4 characters, then "***"; a value
// of 4 characters or fewer shows "***" alone, so that no short value shows whole, and an empty
// value stays empty.
//
// maskedText finds the values by the shapes a text has, wherever they stand in it:
//   name=value        a URL's query or fragment, a form, a plain text (an answer "token=...", a
//                     command line, a cookie): the value runs to the next "&", "#" or blank, or,
//                     quoted, to its closing quote; a name is read with its %-escapes decoded
//   "name": value     a JSON member, in a JSON text whole, cut anywhere or inside other text (a
//                     callback's argument): a string's characters, or another value's written form;
//                     a name is read with its escapes decoded ("pass\u0077ord" is "password")
//   <name>value</name>  an XML element's text (the inside of its CDATA section), or all it holds
// and inside what carries text of its own: a JSON string (a form or JSON text in a member's
// value: {"data":"{\"token\":\"...\"}"}) and a %-escaped value (data=%7B%22token%22...). Prose is
// no shape ("sessionid: D293EF6A" stays). A value held apart (a dictionary's, a request's field)
// is masked by its name before it is formatted (maskedValue), where it is still known where it
// begins and ends.
//
//   masking::maskedText("/v2/keepalive?peerid=P&sessionid=D293EF6A41C0")  // "...sessionid=D293***"
//   masking::maskedValue("data", R"({"token":"ABCDEFGH"})")                 // {"token":"ABCD***"}
//
// Judging a name costs a look at each of its characters; where the same names come again and
// again (the fields of a long request log), a SecretNames judges each name once.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace masking {

// Whether a name (a dotted name of a nested member too: "feedback.sessionKey") names a secret:
// it holds "session" (or "sessen", as the application's stored session is named), "passw",
// "pwd", "psw" (the device account's password), "token", "key" or "secret", in any case.
bool isSecretName(std::string_view name);

// "D293EF6A41C0" -> "D293***", "A7F3" -> "***", "" -> "". Characters are UTF-8's; a byte that
// is not part of one counts as one.
std::string maskedSecret(std::string_view value);

// A text of any shape with every secret it holds masked (above).
std::string maskedText(std::string_view text);

// A value held apart under its name: masked whole when the name names a secret, else as a text.
std::string maskedValue(std::string_view name, std::string_view value);

// Where maskedText finds the secrets of a text, in the order they stand: each value's bytes
// [begin, end), of which the first `shown` show before the "***" that stands for the rest.
struct SecretPlace {
  std::size_t begin = 0, end = 0, shown = 0;
};
std::vector<SecretPlace> secretPlaces(std::string_view text);

// The length of the UTF-8 character at `at` (1 to 4), or 0 where the bytes there are none: a
// byte that starts no character, a character cut short, an overlong form, a surrogate, or
// anything above U+10FFFF.
std::size_t utf8CharacterLength(std::string_view bytes, std::size_t at);

// The same rule, each name judged once: for many texts and values that share their names (the
// fields of a long request log). A name judged before is found by a hash of its length and its
// first and last bytes, a few instructions, where judging it looks at each of its characters.
class SecretNames {
 public:
  bool isSecret(std::string_view name);
  std::string maskedText(std::string_view text);
  std::string maskedValue(std::string_view name, std::string_view value);

 private:
  struct Judged {
    std::string name;
    bool secret = false;
    bool used = false;
  };
  void grow();

  std::vector<Judged> judged_;  // open addressing, a power of 2 long, at most half used
  std::size_t used_ = 0;
};

}  // namespace masking
