/*
 * Builds cookies from two sources, a property dictionary and a Set-Cookie line, and writes them
 * back out as a Cookie header or a dictionary. Both builders return nullptr for a cookie they
 * refuse, and both run their input through the same control-character, size, public-suffix and
 * domain checks before the cookie is handed out. Dates go through a tolerant token parser that
 * yields seconds since 1970, and a cookie whose expiry stays unset is a session cookie. Matching
 * against a request later relies on what the builders stored: a domain without its leading dot and
 * a path that starts with "/".
 */
#include "platform/web/NSHTTPCookie.h"

#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/web/AsciiText.h"
#include "platform/web/WebDebugLog.h"
#include "platform/web/WebURL.h"

namespace {
std::string trim(const std::string& s) {
  const char* ws = " \t";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Only `a` is lowered, so `b` must already be in lower case.
bool iequals(const std::string& a, const char* b) { return platform::web::asciiLower(a) == b; }

// Names and values may not hold control characters (a line break would split a header).
bool printable(const std::string& s) {
  // The unsigned parameter keeps bytes from 0x80 up (UTF-8 text) from turning negative and
  // counting as control characters. Tab is let through.
  return std::none_of(s.begin(), s.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// Reads a flag from a property: nil is false, a number follows its boolValue, and text is true
// unless it is "false", "0" or "no" in any case. The "TRUE" that properties() writes therefore
// reads back as true.
bool truthy(const Id& v) {
  if (!v) return false;
  if (auto n = cast<NSNumber>(v)) return n->boolValue();
  std::string s = platform::web::asciiLower(platform::stringValue(v));
  return s != "false" && s != "0" && s != "no";
}
}  // namespace

namespace platform::web {

namespace {
// RFC 6265 section 5.1.1's delimiters: tab, space to "/", ";" to "@", "[" to "`" and "{" to "~".
bool isDateDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads `min` to `max` digits at `at` that are followed by the token's end or a non-digit.
std::optional<int> digitsAt(const std::string& token, std::size_t& at, std::size_t min, std::size_t max) {
  // `at` moves only on success, so a caller can try another reading of the same token after a
  // failure. A run longer than `max` fails as a whole instead of being cut: "2021" with a `max` of
  // 2 gives nothing, which keeps a year from being taken for a day. The small `max` also keeps
  // `value` from overflowing.
  std::size_t n = 0;
  int value = 0;
  while (at + n < token.size() && isDigit(static_cast<unsigned char>(token[at + n]))) {
    if (++n > max) return std::nullopt;
    value = value * 10 + (token[at + n - 1] - '0');
  }
  if (n < min) return std::nullopt;
  at += n;
  return value;
}

// A token that starts with `min` to `max` digits, then ends or goes on with a non-digit.
std::optional<int> leadingNumber(const std::string& token, std::size_t min, std::size_t max) {
  std::size_t at = 0;
  return digitsAt(token, at, min, max);
}

// time = 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT ( non-digit *OCTET )
bool readTime(const std::string& token, int& hour, int& minute, int& second) {
  // The three outputs are written only once the whole time has been read, so a token such as
  // "10:18" leaves them untouched. Ranges are not checked here; parseCookieDate does that at the
  // end.
  std::size_t at = 0;
  auto h = digitsAt(token, at, 1, 2);
  if (!h || at >= token.size() || token[at++] != ':') return false;
  auto m = digitsAt(token, at, 1, 2);
  if (!m || at >= token.size() || token[at++] != ':') return false;
  auto s = digitsAt(token, at, 1, 2);
  if (!s) return false;
  hour = *h, minute = *m, second = *s;
  return true;
}

// 1 to 12 for a token that starts with a month's three-letter name, whatever follows.
int readMonth(const std::string& token) {
  static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() < 3) return 0;
  const std::string start = platform::web::asciiLower(token.substr(0, 3));
  for (int m = 0; m < 12; ++m)
    if (start == names[m]) return m + 1;
  return 0;
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
long long daysFromCivil(long long y, int m, int d) {
  // Years are counted from March, which puts the leap day last and lets one formula give the day
  // of the year. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int daysInMonth(int year, int month) {
  // `month` must be 1 to 12, since it indexes the table; readMonth's 0 for "no month" must be
  // ruled out first.
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}
}  // namespace

// Each token fills at most one field, tried in the order time, day, month, year, and tokens that
// fit none are skipped. In "Wed, 09 Jun 2021 10:18:14 GMT", "Wed" and "GMT" are ignored, "09" is
// the day and "2021", too long for a day, the year; the result is 1623233894. The day has to be
// tried before the year because a two-digit token fits both: in "09-Jun-21" the first number is
// the day and the second the year.
std::optional<double> parseCookieDate(const std::string& text) {
  bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isDateDelimiter(static_cast<unsigned char>(text[at]))) ++at;
    std::size_t end = at;
    while (end < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at) break;
    const std::string token = text.substr(at, end - at);
    at = end;
    if (!foundTime && readTime(token, hour, minute, second)) {
      foundTime = true;
    } else if (auto d = !foundDay ? leadingNumber(token, 1, 2) : std::nullopt) {
      day = *d;
      foundDay = true;
    } else if (int m = !foundMonth ? readMonth(token) : 0) {
      month = m;
      foundMonth = true;
    } else if (auto y = !foundYear ? leadingNumber(token, 2, 4) : std::nullopt) {
      year = *y;
      foundYear = true;
    }
  }
  // Two-digit years are widened: 94 becomes 1994 and 21 becomes 2021. A year that was never found
  // also turns into 2000 here, but the check below rejects it.
  if (year >= 70 && year <= 99) year += 1900;
  else if (year >= 0 && year <= 69) year += 2000;
  if (!foundTime || !foundDay || !foundMonth || !foundYear) return std::nullopt;
  if (day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // Catches days the month lacks, such as 30 February, which daysFromCivil would silently carry
  // into March.
  if (day > daysInMonth(year, month)) return std::nullopt;
  const long long days = daysFromCivil(year, month, day);
  // The fields are taken as UTC; a zone in the text has no effect.
  return static_cast<double>(days * 86400LL + hour * 3600LL + minute * 60LL + second);
}

bool isPublicSuffix(const std::string& domain) {
  // The distribution's list (the newest of it and the library's own), read once.
  static const psl_ctx_t* const list = [] {
    // The list is kept for the life of the process and never freed. The built-in list serves when
    // no newer one can be loaded.
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  // With no list at all, only names without a dot count as public suffixes.
  if (!list) return domain.find('.') == std::string::npos;
  // PSL_TYPE_ANY covers the list's private section as well as the registry one, so hosting names
  // such as "github.io" count too.
  return psl_is_public_suffix2(list, domain.c_str(), PSL_TYPE_ANY) != 0;
}

// Compares byte for byte, so both names must already be in lower case and `domain` must have no
// leading dot. The character before the suffix has to be a dot: "shop.example.com" matches
// "example.com", "myexample.com" does not. An IP address matches only itself, as its trailing
// parts are not parent domains.
bool cookieDomainMatches(const std::string& host, const std::string& domain) {
  if (domain.empty()) return false;
  if (host == domain) return true;
  return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.' && !isIPAddress(host);
}

// `cookiePath` must not be empty, because back() is called on it. The prefix has to end at a
// segment border: "/foo" matches "/foo/bar" but not "/foobar". Equal paths have returned by then,
// so the index after the prefix lies inside `requestPath`.
bool cookiePathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (requestPath == cookiePath) return true;
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The request path up to, but not including, its last slash: "/shop/cart" gives "/shop", while
// "/cart" gives "/".
std::string cookieDefaultPath(const std::string& requestPath) {
  if (requestPath.empty() || requestPath[0] != '/') return "/";
  auto slash = requestPath.rfind('/');
  if (slash == 0) return "/";
  return requestPath.substr(0, slash);
}

}  // namespace platform::web

using namespace platform::web;

std::shared_ptr<NSHTTPCookie> NSHTTPCookie::cookieWithProperties(const std::shared_ptr<NSDictionary>& p) {
  if (!p) return nullptr;
  auto text = [&](const char* key) { return platform::stringValue(p->objectForKey(key)); };
  auto c = std::make_shared<NSHTTPCookie>();
  // Name and value must be present as strings; other property types are refused, not converted.
  if (!cast<NSString>(p->objectForKey(NSHTTPCookieName)) || !cast<NSString>(p->objectForKey(NSHTTPCookieValue)))
    return nullptr;
  c->name_ = text(NSHTTPCookieName);
  c->value_ = text(NSHTTPCookieValue);
  // A "=" in the name or a ";" in either part would make cookieHeaderValue's output read back as
  // different cookies.
  if (c->name_.empty() || !printable(c->name_) || !printable(c->value_) ||
      c->name_.find_first_of("=;") != std::string::npos || c->value_.find(';') != std::string::npos ||
      c->name_.size() + c->value_.size() > kMaxNameValueBytes)
    return nullptr;
  std::string domain = asciiLower(text(NSHTTPCookieDomain));
  if (domain.empty()) {
    auto origin = WebURL::parse(text(NSHTTPCookieOriginURL));
    if (!origin || origin->host.empty()) return nullptr;
    domain = origin->host;
  }
  // A leading dot marks a cookie that subdomains share. It is stripped because cookieDomainMatches
  // expects the bare name; a lone "." leaves nothing and is refused.
  if (domain.front() == '.') {
    c->hostOnly_ = false;
    domain.erase(0, 1);
  }
  if (domain.empty()) return nullptr;
  // A domain cookie for a public suffix would reach every site under it.
  if (!c->hostOnly_ && isPublicSuffix(domain)) return nullptr;
  // A cookie that names the page it came from belongs to that page's host or a parent domain.
  if (auto origin = WebURL::parse(text(NSHTTPCookieOriginURL))) {
    if (c->hostOnly_ ? origin->host != domain : !cookieDomainMatches(origin->host, domain)) return nullptr;
  }
  c->domain_ = domain;
  // The path property is required, but one that does not start with "/" is replaced by "/" and not
  // refused.
  if (!p->objectForKey(NSHTTPCookiePath)) return nullptr;
  c->path_ = text(NSHTTPCookiePath);
  if (c->path_.empty() || c->path_[0] != '/') c->path_ = "/";
  c->secure_ = truthy(p->objectForKey(NSHTTPCookieSecure));
  c->httpOnly_ = truthy(p->objectForKey(NSHTTPCookieHTTPOnly));
  c->version_ = platform::integerValue(p->objectForKey(NSHTTPCookieVersion));
  // Text is parsed here because properties() writes the version as a string; text that is not a
  // number gives 0.
  if (auto v = cast<NSString>(p->objectForKey(NSHTTPCookieVersion))) c->version_ = std::atoll(v->description().c_str());
  const double now = platform::Clock::current().now();
  c->creation_ = now;
  // Discard wins over both lifetimes and leaves a session cookie. Otherwise a maximum age, counted
  // from now, wins over an expiry date, which may be a date object or text.
  if (!truthy(p->objectForKey(NSHTTPCookieDiscard))) {
    if (auto age = p->objectForKey(NSHTTPCookieMaximumAge)) {
      c->expires_ = now + std::atof(age->description().c_str());
    } else if (auto d = cast<NSDate>(p->objectForKey(NSHTTPCookieExpires))) {
      c->expires_ = d->timeIntervalSince1970();
    } else if (auto s = parseCookieDate(text(NSHTTPCookieExpires))) {
      c->expires_ = *s;
    }
  }
  return c;
}

std::shared_ptr<NSHTTPCookie> NSHTTPCookie::cookieWithSetCookieLine(const std::string& line, const std::string& scheme,
                                                                    const std::string& host, const std::string& path,
                                                                    bool fromScript) {
  if (host.empty() || !printable(line)) return nullptr;
  auto semi = line.find(';');
  std::string pair = line.substr(0, semi);
  // Only the first "=" separates, so "a=b=c" is the name "a" with the value "b=c".
  auto eq = pair.find('=');
  if (eq == std::string::npos) return nullptr;
  auto c = std::make_shared<NSHTTPCookie>();
  c->name_ = trim(pair.substr(0, eq));
  c->value_ = trim(pair.substr(eq + 1));
  if (c->name_.empty() || c->name_.size() + c->value_.size() > kMaxNameValueBytes) return nullptr;
  const double now = platform::Clock::current().now();
  c->creation_ = now;

  // Collected first and applied after the loop, because Max-Age beats Expires whichever comes
  // first in the line.
  std::optional<double> expires, maxAge;
  std::string domainAttr;
  std::optional<std::string> pathAttr;
  // `semi` is the ";" in front of the attribute being read, and npos ends the loop. Unknown
  // attributes are ignored, and a repeated one generally replaces the earlier.
  while (semi != std::string::npos) {
    auto next = line.find(';', semi + 1);
    std::string av = line.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
    semi = next;
    auto aeq = av.find('=');
    std::string name = trim(av.substr(0, aeq));
    std::string value = aeq == std::string::npos ? std::string() : trim(av.substr(aeq + 1));
    if (iequals(name, "expires")) {
      if (auto d = parseCookieDate(value)) expires = d;
    } else if (iequals(name, "max-age")) {
      // A number of seconds, optionally negative; anything else leaves the attribute out.
      bool digits = !value.empty() && value.find_first_not_of("0123456789", value[0] == '-' ? 1 : 0) == std::string::npos &&
                    value != "-";
      // At most 18 characters, so the number fits a long long.
      if (digits && value.size() < 19) {
        long long secs = std::atoll(value.c_str());
        // Zero or a negative age becomes a time far in the past, so the cookie counts as expired
        // whatever the clock says.
        maxAge = secs <= 0 ? -1e18 : now + static_cast<double>(secs);
      }
    } else if (iequals(name, "domain")) {
      if (!value.empty()) domainAttr = asciiLower(value[0] == '.' ? value.substr(1) : value);
    } else if (iequals(name, "path")) {
      pathAttr = value;
    } else if (iequals(name, "secure")) {
      c->secure_ = true;
    } else if (iequals(name, "httponly")) {
      c->httpOnly_ = true;
    }
  }
  if (maxAge) c->expires_ = maxAge;
  else if (expires) c->expires_ = expires;

  const std::string requestHost = asciiLower(host);
  // A public suffix (a top-level name, "co.uk", "github.io") is no domain to set a cookie for: the
  // host's own name makes a host-only cookie, any other refuses the cookie (RFC 6265 5.3 step 5).
  if (!domainAttr.empty() && domainAttr == requestHost && isPublicSuffix(domainAttr)) domainAttr.clear();
  if (!domainAttr.empty()) {
    // A domain the host does not belong to, or a public suffix, is refused outright.
    if (!cookieDomainMatches(requestHost, domainAttr)) return nullptr;
    if (isPublicSuffix(domainAttr)) return nullptr;
    c->hostOnly_ = false;
    c->domain_ = domainAttr;
  } else {
    c->hostOnly_ = true;
    c->domain_ = requestHost;
  }
  // A missing or relative Path falls back to the directory of the request path.
  c->path_ = (pathAttr && !pathAttr->empty() && (*pathAttr)[0] == '/') ? *pathAttr : cookieDefaultPath(path);
  // Scripts may not create HttpOnly cookies. The test waits until here because the attribute can
  // stand anywhere in the line.
  if (fromScript && c->httpOnly_) return nullptr;
  (void)scheme;
  return c;
}

std::vector<std::shared_ptr<NSHTTPCookie>> NSHTTPCookie::cookiesWithSetCookieLinesForURL(
    const std::vector<std::string>& lines, const std::string& url) {
  std::vector<std::shared_ptr<NSHTTPCookie>> out;
  auto u = WebURL::parse(url);
  // A URL that does not parse or is not HTTP yields no cookies. After that, a refused line is
  // logged and skipped without affecting the others.
  if (!u || !u->isHTTP()) return out;
  for (const auto& line : lines) {
    if (auto c = cookieWithSetCookieLine(line, u->scheme, u->host, u->path)) {
      out.push_back(c);
    } else {
      // Named, never shown: the value stays out of the log.
      std::string name = trim(line.substr(0, line.find_first_of("=;")));
      webDebugLog("cookies: " + u->host + " may not set cookie \"" + name.substr(0, 64) + "\"");
    }
  }
  return out;
}

// Joins the cookies in the order given, as in "a=1; b=2", skipping null entries. Which cookies
// belong to a request is the caller's choice, made with matchesURL.
std::string NSHTTPCookie::cookieHeaderValue(const std::vector<std::shared_ptr<NSHTTPCookie>>& cookies) {
  std::string out;
  for (const auto& c : cookies) {
    if (!c) continue;
    if (!out.empty()) out += "; ";
    out += c->name_ + "=" + c->value_;
  }
  return out;
}

std::shared_ptr<NSDictionary> NSHTTPCookie::requestHeaderFieldsWithCookies(
    const std::vector<std::shared_ptr<NSHTTPCookie>>& cookies) {
  auto d = NSMutableDictionary::make();
  std::string value = cookieHeaderValue(cookies);
  // Without cookies the dictionary stays empty, so no blank Cookie header is sent.
  if (!value.empty()) d->setObjectForKey(NSString::make(value), "Cookie");
  return d;
}

std::shared_ptr<NSDate> NSHTTPCookie::expiresDate() const {
  return expires_ ? NSDate::dateWithTimeIntervalSince1970(*expires_) : nullptr;
}

// Uses the keys cookieWithProperties reads, so a cookie can be rebuilt from the result. Flags are
// written only when set, since a missing one reads as false. A Max-Age comes out as an absolute
// expiry date, and the creation time is not carried over.
std::shared_ptr<NSDictionary> NSHTTPCookie::properties() const {
  auto d = NSMutableDictionary::make();
  d->setObjectForKey(NSString::make(name_), NSHTTPCookieName);
  d->setObjectForKey(NSString::make(value_), NSHTTPCookieValue);
  d->setObjectForKey(NSString::make(domain()), NSHTTPCookieDomain);
  d->setObjectForKey(NSString::make(path_), NSHTTPCookiePath);
  d->setObjectForKey(NSString::make(std::to_string(version_)), NSHTTPCookieVersion);
  if (expires_) d->setObjectForKey(expiresDate(), NSHTTPCookieExpires);
  if (secure_) d->setObjectForKey(NSString::make("TRUE"), NSHTTPCookieSecure);
  if (httpOnly_) d->setObjectForKey(NSString::make("TRUE"), NSHTTPCookieHTTPOnly);
  return d;
}

// Expects scheme and host in lower case. Expiry is not looked at here, so a caller must drop
// expired cookies itself.
bool NSHTTPCookie::matchesURL(const std::string& scheme, const std::string& host, const std::string& path) const {
  if (secure_ && scheme != "https") return false;
  if (hostOnly_ ? host != domain_ : !cookieDomainMatches(host, domain_)) return false;
  return cookiePathMatches(path.empty() ? "/" : path, path_);
}

bool NSHTTPCookie::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSHTTPCookie*>(other);
  return o && sameKey(*o) && value_ == o->value_;
}

// Equal cookies must hash alike, so a field mixed in here has to be one that isEqual compares. The
// value is left out, which merely lets cookies that differ in it collide. The line breaks keep
// neighbouring parts from running together; names cannot contain one.
std::size_t NSHTTPCookie::hash() const { return std::hash<std::string>()(name_ + "\n" + domain_ + "\n" + path_); }

// Leaves out the value, so printing a cookie does not reveal it.
std::string NSHTTPCookie::description() const {
  return "<NSHTTPCookie " + name_ + "; domain " + domain() + "; path " + path_ + (secure_ ? "; secure" : "") +
         (httpOnly_ ? "; httponly" : "") + (expires_ ? "" : "; session") + ">";
}
