/*
 * Cuts an address text into scheme, host, port, path and query with libcurl's URL parser, and
 * resolves references against a base address. Parsing needs a scheme and a text free of spaces and
 * control characters; beyond that, a text libcurl cannot read is refused for http and https alone.
 * Resolving passes its result through the same parsing, so both keep the same rules. Calls share
 * no state, since each one makes and frees its own libcurl handles.
 */
#include "platform/web/WebURL.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/web/AsciiText.h"

namespace platform::web {
namespace {
struct UrlHandle {
  CURLU* h = curl_url();
  ~UrlHandle() { curl_url_cleanup(h); }
  bool set(const std::string& text) {
    // Without this flag libcurl refuses schemes it has no support for, and their host, path and
    // query would stay empty.
    return h && curl_url_set(h, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  }
  std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
    char* out = nullptr;
    if (curl_url_get(h, part, &out, flags) != CURLUE_OK || !out) return std::nullopt;
    std::string s(out);
    curl_free(out);
    return s;
  }
};

bool hasScheme(const std::string& text) {
  auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  // A '/', '?' or '#' before the first colon fails here, so "img/a:b" counts as relative while
  // "mailto:x" has a scheme.
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Control characters and spaces have no place in an address the engine requests.
bool clean(const std::string& text) {
  return !text.empty() && std::none_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}
}  // namespace

std::optional<WebURL> WebURL::parse(const std::string& text) {
  if (!clean(text) || !hasScheme(text)) return std::nullopt;
  WebURL u;
  u.scheme = asciiLower(text.substr(0, text.find(':')));
  if (u.scheme != "http" && u.scheme != "https") {
    // Other schemes (bridge messages, file:, about:) are passed on as written.
    u.text = text;
    UrlHandle h;
    if (h.set(text)) {
      u.host = asciiLower(h.get(CURLUPART_HOST).value_or(""));
      u.path = h.get(CURLUPART_PATH).value_or("");
      u.query = h.get(CURLUPART_QUERY).value_or("");
    }
    return u;
  }
  UrlHandle h;
  if (!h.set(text)) return std::nullopt;
  auto host = h.get(CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  u.host = asciiLower(*host);
  // A URL without a port gets its scheme's own, 80 or 443, so sameOrigin finds https with and
  // without ":443" equal.
  auto port = h.get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  u.port = port ? std::atoi(port->c_str()) : 0;
  u.path = h.get(CURLUPART_PATH).value_or("/");
  if (u.path.empty()) u.path.push_back('/');
  u.query = h.get(CURLUPART_QUERY).value_or("");
  u.text = h.get(CURLUPART_URL).value_or(text);
  return u;
}

std::optional<std::string> WebURL::resolve(const std::string& base, const std::string& reference) {
  std::string ref = reference;
  // Leading and trailing white space of an attribute is not part of the address.
  ref.erase(0, ref.find_first_not_of(" \t\r\n\f"));
  ref.erase(ref.find_last_not_of(" \t\r\n\f") + 1);
  if (hasScheme(ref)) {
    auto u = parse(ref);
    return u ? std::optional<std::string>(u->text) : std::nullopt;
  }
  auto b = parse(base);
  if (!b || !b->isHTTP()) return std::nullopt;
  UrlHandle h;
  if (!h.set(b->text)) return std::nullopt;
  if (ref.empty()) return b->text;
  // The handle already holds the base, so libcurl resolves the reference against it: "../b?x=1" on
  // the base path "/a/c/d" gives "/a/b?x=1".
  if (!clean(ref) || curl_url_set(h.h, CURLUPART_URL, ref.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto out = h.get(CURLUPART_URL);
  if (!out) return std::nullopt;
  auto u = parse(*out);
  return u ? std::optional<std::string>(u->text) : std::nullopt;
}

bool isIPAddress(const std::string& host) {
  unsigned char buf[16];
  std::string h = host;
  // inet_pton takes no brackets, so "[::1]" is tested as "::1".
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

}  // namespace platform::web
