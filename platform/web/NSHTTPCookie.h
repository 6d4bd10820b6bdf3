#pragma once
// One HTTP cookie (RFC 6265): made from a property dictionary (application code) or read from a
// reply's Set-Cookie header lines for the address that sent them. A cookie that names a domain
// the sending host does not belong to is no cookie at all.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

// Keys of a cookie's property dictionary.
inline constexpr const char NSHTTPCookieName[] = "Name";
inline constexpr const char NSHTTPCookieValue[] = "Value";
inline constexpr const char NSHTTPCookieOriginURL[] = "OriginURL";
inline constexpr const char NSHTTPCookieVersion[] = "Version";
inline constexpr const char NSHTTPCookieDomain[] = "Domain";
inline constexpr const char NSHTTPCookiePath[] = "Path";
inline constexpr const char NSHTTPCookieSecure[] = "Secure";
inline constexpr const char NSHTTPCookieExpires[] = "Expires";
inline constexpr const char NSHTTPCookieMaximumAge[] = "Max-Age";
inline constexpr const char NSHTTPCookieDiscard[] = "Discard";
inline constexpr const char NSHTTPCookieHTTPOnly[] = "HttpOnly";

class NSHTTPCookie : public NSObject {
  VELNORIA_OBJECT(NSHTTPCookie, NSObject)
 public:
  // Limits that keep one cookie small: name and value together at most this many bytes.
  static constexpr std::size_t kMaxNameValueBytes = 4096;

  // Null unless the properties hold a name, a value, a path, and a domain or an origin URL (a
  // domain with a leading "." matches its subdomains; without one, or taken from the origin URL,
  // the cookie is the host's alone). "Expires" is a date or a text in a cookie date format,
  // "Max-Age" seconds from now on the platform clock; neither (or "Discard" "TRUE") makes a
  // session cookie. "Secure" and "HttpOnly" are on for any value but "FALSE".
  static std::shared_ptr<NSHTTPCookie> cookieWithProperties(const std::shared_ptr<NSDictionary>& properties);

  // The cookies of a reply's Set-Cookie header lines, each read for the address that sent it
  // (RFC 6265, section 5.2). Lines that are no cookie, or that name a domain the address's host
  // does not domain-match, are left out.
  static std::vector<std::shared_ptr<NSHTTPCookie>> cookiesWithSetCookieLinesForURL(
      const std::vector<std::string>& lines, const std::string& url);
  // A cookie from one Set-Cookie line for the address's scheme, host and path; null for a line
  // that is no acceptable cookie. `fromScript`: the line comes from a page script, which cannot
  // make an HttpOnly cookie.
  static std::shared_ptr<NSHTTPCookie> cookieWithSetCookieLine(const std::string& line, const std::string& scheme,
                                                               const std::string& host, const std::string& path,
                                                               bool fromScript = false);
  // The header fields a request sends for these cookies: {"Cookie": "a=1; b=2"}, empty for none.
  static std::shared_ptr<NSDictionary> requestHeaderFieldsWithCookies(
      const std::vector<std::shared_ptr<NSHTTPCookie>>& cookies);
  // The "Cookie" header value alone ("a=1; b=2").
  static std::string cookieHeaderValue(const std::vector<std::shared_ptr<NSHTTPCookie>>& cookies);

  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }
  // The domain as the platform shows it: ".example.com" for a domain cookie, "example.com" for a
  // host-only one.
  std::string domain() const { return hostOnly_ ? domain_ : "." + domain_; }
  // The domain without the leading dot, lower case.
  const std::string& canonicalDomain() const { return domain_; }
  bool isHostOnly() const { return hostOnly_; }
  const std::string& path() const { return path_; }
  // Null for a session cookie.
  std::shared_ptr<NSDate> expiresDate() const;
  bool isSessionOnly() const { return !expires_.has_value(); }
  bool isSecure() const { return secure_; }
  bool isHTTPOnly() const { return httpOnly_; }
  long long version() const { return version_; }
  // The seconds since 1970 at which the cookie was made (ordering of equal-length paths).
  double creationTime() const { return creation_; }
  std::shared_ptr<NSDictionary> properties() const;

  // RFC 6265 matching: the host belongs to the cookie's domain (and is the domain itself for a
  // host-only cookie), the path lies under the cookie's path, and a Secure cookie goes only over
  // https.
  bool matchesURL(const std::string& scheme, const std::string& host, const std::string& path) const;
  // Expired by the platform clock at `now`.
  bool isExpiredAt(double now) const { return expires_ && *expires_ <= now; }
  // Name, domain and path: a newer cookie with the same key replaces an older one.
  bool sameKey(const NSHTTPCookie& other) const {
    return name_ == other.name_ && domain_ == other.domain_ && hostOnly_ == other.hostOnly_ && path_ == other.path_;
  }

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  // "<NSHTTPCookie name; domain; path>" without the value (cookie values never reach a log).
  std::string description() const override;

  NSHTTPCookie() = default;

 private:
  friend class NSHTTPCookieStorage;
  std::string name_, value_, domain_, path_ = "/";
  bool hostOnly_ = true;
  std::optional<double> expires_;
  bool secure_ = false;
  bool httpOnly_ = false;
  long long version_ = 0;
  double creation_ = 0;
};

namespace platform::web {
// Whether the name is a public suffix ("com", "co.uk", "github.io", any unlisted top-level
// name), by the distribution's public-suffix list; no cookie may name one as its domain.
bool isPublicSuffix(const std::string& domain);
// RFC 6265 domain matching: the host is the domain, or a name (not an address) ending in "." and
// the domain.
bool cookieDomainMatches(const std::string& host, const std::string& domain);
// RFC 6265 path matching.
bool cookiePathMatches(const std::string& requestPath, const std::string& cookiePath);
// The default path of a request path (its folder).
std::string cookieDefaultPath(const std::string& requestPath);
// A cookie's expiry date (RFC 6265 section 5.1.1): the text is cut at the delimiters; the first
// token that is a time (h:m:s), the first of one or two digits, the first that starts with a
// month's name and the first of two to four digits give the date, each token taken by the first
// of those it can still be, in that order. Two-digit years 70 to 99 are 1970 to 1999, 0 to 69
// 2000 to 2069. Zones are not read: the date is UTC. Nullopt, as the algorithm fails, when a
// part is missing, out of range (a year before 1601, a day past its month) or when it is no
// date; seconds since 1970 otherwise.
std::optional<double> parseCookieDate(const std::string& text);
}  // namespace platform::web
