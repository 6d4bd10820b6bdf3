/*
 * Checks a URL's text and cuts it into parts once, in parse(), which URLWithString() runs; an
 * object built by the constructor alone has just its text. The parts are kept as written, and only
 * path() decodes escapes, each time it is called. Equality and hash rest on the whole text, not on
 * the parts. The path helpers below work on plain text, dropping final slashes before they look
 * for a component or an extension.
 */
#include "platform/core/NSURL.h"

#include <cctype>
#include <cstring>
#include <functional>

#include "platform/core/Text.h"

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
// Call only after isHex() has accepted the character; anything else gives a meaningless number.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The range test must come first: strchr also matches the terminating zero, so a zero byte would
// count as found in the list.
bool isAllowedInURL(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::strchr("\"<>\\^`{|}", c) == nullptr;
}

// The path without a final "/" (the root stays "/").
std::string_view withoutTrailingSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

}  // namespace

std::shared_ptr<NSURL> NSURL::URLWithString(const std::string& text) {
  auto url = std::make_shared<NSURL>(text);
  if (!url->parse()) return nullptr;
  return url;
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : path) {
    if (isAllowedInURL(c) && c != '%' && c != '?' && c != '#') {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  // The path's own leading "/" closes an empty authority, so the host is "" and not nullopt.
  // Without that slash the first component would be read as the host.
  return URLWithString("file://" + escaped);
}

bool NSURL::parse() {
  const std::string& s = text_;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      // The length test also refuses an escape cut short by the end of the text, such as "%4".
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
    } else if (!isAllowedInURL(c) && c != '#') {
      return false;
    }
  }
  std::string_view rest(s);
  // The fragment goes first because it may hold "?", ":" and "/", which the later cuts would take
  // for their own: "a?b#c?d" has the query "b" and the fragment "c?d".
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    fragment_ = std::string(rest.substr(hash + 1));
    if (fragment_->find('#') != std::string::npos) return false;
    rest = rest.substr(0, hash);
  }
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  std::size_t colon = rest.find(':');
  // A colon that ends no valid scheme is no error; the text stays whole for the later cuts. "1a:b"
  // and "a/b:c" are both relative URLs made of a path alone.
  if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    bool ok = true;
    for (std::size_t i = 1; i < colon; ++i) {
      const unsigned char c = static_cast<unsigned char>(rest[i]);
      if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') ok = false;
    }
    if (ok) {
      scheme_ = std::string(rest.substr(0, colon));
      rest = rest.substr(colon + 1);
    }
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    query_ = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    const std::size_t at = authority.rfind('@');
    // User information before the last "@" is left out of the host; it remains in
    // absoluteString().
    if (at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view hostPart = authority;
    std::size_t portColon = std::string_view::npos;
    // A bracketed host holds colons itself, so the port is looked for only behind the bracket:
    // "[::1]:80" gives the host "::1" and the port 80.
    if (authority.starts_with("[")) {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return false;
      hostPart = authority.substr(1, close - 1);
      if (close + 1 < authority.size()) {
        if (authority[close + 1] != ':') return false;
        portColon = close + 1;
      }
    } else {
      portColon = authority.rfind(':');
      if (portColon != std::string_view::npos) hostPart = authority.substr(0, portColon);
    }
    if (portColon != std::string_view::npos) {
      std::string_view digits = authority.substr(portColon + 1);
      // Five digits at most keep the sum within int. A colon with no digits after it is accepted
      // and leaves port_ empty.
      if (digits.size() > 5) return false;
      int port = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
      }
      if (!digits.empty()) port_ = port;
    }
    host_ = std::string(hostPart);
  }
  rawPath_ = std::string(rest);
  return true;
}

std::string NSURL::path() const {
  // Final slashes are dropped before decoding, so an escaped one survives: "/a%2F" gives "/a/".
  // When the escapes do not decode to UTF-8, as with "%FF", the raw text is returned.
  auto decoded = platform::path::removingPercentEncoding(withoutTrailingSlashes(rawPath_));
  return decoded ? *decoded : std::string(withoutTrailingSlashes(rawPath_));
}

// Works on the decoded path, so an escaped slash separates components too: "/a%2Fb" gives "b".
std::string NSURL::lastPathComponent() const { return platform::path::lastPathComponent(path()); }

bool NSURL::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSURL*>(other);
  return o && o->text_ == text_;
}

// Must use the same text as isEqual(), so that equal URLs have equal hashes.
std::size_t NSURL::hash() const { return std::hash<std::string>()(text_); }

namespace platform::path {

std::string lastPathComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {
// The position of the extension's dot in the last component of `p` (no trailing "/"), or npos.
std::size_t extensionDot(std::string_view p) {
  const std::size_t slash = p.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  // The search covers the whole path, so the dot may lie in a folder's name. In "/a.b/c" it is at
  // 2 and the component starts at 5, so the test below finds no extension.
  const std::size_t dot = p.rfind('.');
  // A dot that opens the component (".profile") or ends it ("name.") begins no extension.
  if (dot == std::string_view::npos || dot <= start || dot + 1 >= p.size()) return std::string_view::npos;
  return dot;
}
}  // namespace

std::string pathExtension(std::string_view path) {
  path = withoutTrailingSlashes(path);
  const std::size_t dot = extensionDot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string stringByDeletingPathExtension(std::string_view path) {
  path = withoutTrailingSlashes(path);
  const std::size_t dot = extensionDot(path);
  // Only the last extension goes: "a.tar.gz" gives "a.tar".
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::optional<std::string> removingPercentEncoding(std::string_view text, std::string_view leaveEscaped) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
    const char c = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    // With "/" in leaveEscaped, "a%2Fb%20c" gives "a%2Fb c", so a decoded slash cannot be mistaken
    // for a separator.
    if (leaveEscaped.find(c) != std::string_view::npos) {
      out.append(text.substr(i, 3));
    } else {
      out.push_back(c);
    }
    // The loop's own step adds the third character of the escape.
    i += 2;
  }
  // Checked on the finished text, since one character may be spread over several escapes, as in
  // "%C3%A9".
  if (!platform::text::isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace platform::path
