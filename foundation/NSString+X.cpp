/*
 * Builds, escapes, slices, tests and rewrites UTF-8 texts over the platform's text, regex and
 * crypto layers. Small helpers hold the shared rules: one loop does the percent-escaping and is
 * told which bytes to keep, one wrapper treats an unusable pattern as no match, and one anchored
 * search serves the link tests. Slicing by position goes through UTF-16, the unit of the
 * platform's ranges, while plain char loops work on bytes. The link and archive tests also steer
 * the rewriting functions near the end. Only the random engine keeps state between calls, one per
 * thread.
 */
#include "foundation/NSString+X.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

#include "foundation/NSData+X.h"
#include "foundation/QueryParameter.h"
#include "platform/core/Clock.h"
#include "platform/core/Crypto.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/NSRegularExpression.h"
#include "platform/core/NSScanner.h"
#include "platform/core/NSURL.h"
#include "platform/core/Text.h"
#include "platform/core/TextEncoding.h"

namespace NSStringX {

namespace {

using platform::text::toUtf16;
using platform::text::fromUtf16;

std::string hexOf(const std::vector<std::uint8_t>& bytes) { return NSDataX::hexStringValue(NSData(bytes)); }

// A null value becomes the text "(null)", so joined lists and parameters keep a place for it
// instead of failing.
std::string describe(const Id& v) { return v ? v->description() : "(null)"; }

// Percent-escapes every UTF-8 byte that `keep` does not accept.
template <typename Keep>
std::string percentEscaped(const std::string& s, Keep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The byte must be unsigned: 0xE4 then splits into indexes 14 and 4 and gives "%E4", where a
  // negative char would index outside kHex.
  for (unsigned char c : s) {
    if (keep(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The unreserved set of RFC 3986, spelled as ASCII ranges so that the locale has no influence and
// bytes of 0x80 and above are refused.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Anchoring limits the search to the start of the text, so a prefix found further in does not
// count.
bool startsWithIgnoringCase(const std::string& s, const char* prefix) {
  return platform::text::rangeOfString(s, prefix, NSCaseInsensitiveSearch | NSAnchoredSearch).found();
}

std::shared_ptr<NSRegularExpression> regex(const std::string& pattern, unsigned options = 0) {
  return NSRegularExpression::regularExpressionWithPatternOptionsError(pattern, options);
}

// A pattern that yields no expression counts as not found. The match may lie anywhere in the text
// unless the pattern anchors itself.
bool regexFinds(const std::string& s, const std::string& pattern, unsigned options = 0) {
  auto re = regex(pattern, options);
  return re && re->firstMatchInString(s) != nullptr;
}

// Without a NUL, find returns npos and substr keeps the whole text.
std::string cutAtNul(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

// ---- texts from bytes and values

std::optional<std::string> stringWithData(const NSData& data) {
  return platform::text::decode(data.toString(), NSStringEncoding::UTF8);
}

// No name, or "utf-8" in any case, selects UTF-8; every other name, even "utf8" without the
// hyphen, is read as EUC-CN.
std::optional<std::string> stringWithDataEncoding(const NSData& data, const std::optional<std::string>& encodingName) {
  const bool utf8 = !encodingName || platform::text::lowercase(*encodingName) == "utf-8";
  return platform::text::decode(data.toString(), utf8 ? NSStringEncoding::UTF8 : NSStringEncoding::EUC_CN);
}

std::optional<std::string> stringWithUTF8ORGBKString(const char* bytes) {
  if (!bytes) return std::nullopt;
  const std::string_view s(bytes);
  // UTF-8 has to be tried first: its strict form rejects most GB text, while GB 18030 would accept
  // many UTF-8 sequences and turn them into other characters.
  if (auto utf8 = platform::text::decode(s, NSStringEncoding::UTF8)) return utf8;
  return platform::text::decode(s, NSStringEncoding::GB18030);
}

// Upper-case hexadecimal, two digits a byte: the bytes 0x0A 0xFF give "0AFF". A null pointer or a
// length of zero or less gives nullopt.
std::optional<std::string> stringWithByteWithLen(const void* bytes, std::int32_t length) {
  if (!bytes || length <= 0) return std::nullopt;
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  std::string out = hexOf(std::vector<std::uint8_t>(b, b + length));
  return platform::text::uppercase(out);
}

// Keys and values are joined as they are, without escaping; URLEncodedWtihDictionary is the
// escaping counterpart.
std::string stringWithURLParams(const NSDictionary& params) {
  std::string out;
  for (const auto& [key, value] : params) {
    // Testing the output is enough here, since each entry adds at least its "=" and leaves it
    // non-empty.
    if (!out.empty()) out += '&';
    out += key + "=" + describe(value);
  }
  return out;
}

std::string URLEncodedWtihDictionary(const NSDictionary& params) {
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    // Only string values are escaped; a number or other object goes in as its plain description.
    auto text = cast<NSString>(value);
    out += URLEncodedString(key) + "=" + (text ? URLEncodedString(text->str()) : describe(value));
  }
  return out;
}

std::string stringWithArraySeparator(const NSArray& array, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < array.count(); ++i) {
    // The index decides, not the output, because elements may be empty: "" and "a" joined by ","
    // must give ",a".
    if (i) out += separator;
    out += describe(array.objectAtIndex(i));
  }
  return out;
}

std::string stringFromArrayWithDelimiter(const NSArray& array, const std::string& delimiter) {
  return stringWithArraySeparator(array, delimiter);
}

std::string stringTimestamp() {
  const double now = platform::Clock::current().now();
  // The fraction is cut off, and a time before zero becomes 0, since converting a negative double
  // to an unsigned type is undefined.
  return std::to_string(static_cast<unsigned long long>(now > 0 ? now : 0));
}

std::string stringRandom(std::int32_t count) {
  if (count <= 0) return {};
  // Each thread seeds its own engine once, so concurrent calls share nothing and need no lock, and
  // later calls continue the same sequence.
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<int> letter(0, 25);
  std::string out(static_cast<std::size_t>(count), 'A');
  for (char& c : out) c = static_cast<char>('A' + letter(engine));
  return out;
}

// The result is the Base64 of the raw SHA-1 code, and text and key are used in full, embedded NULs
// included. An empty text means the code could not be computed.
std::string stringWithHMAC_SHA1Key(const std::string& text, const std::string& key) {
  auto mac = platform::crypto::hmac(platform::crypto::Digest::SHA1, platform::crypto::bytesOf(key),
                                    platform::crypto::bytesOf(text));
  return mac ? NSDataX::base64EncodedString(NSData(*mac)) : std::string();
}

// Despite the name this uses SHA-256 and returns hexadecimal, not Base64. Text and key each end at
// their first NUL, so "ab\0c" gives the same code as "ab".
std::string stringWithHMAC_SHA1_2Key(const std::string& text, const std::string& key) {
  const std::string t = cutAtNul(text);
  const std::string k = cutAtNul(key);
  auto mac = platform::crypto::hmac(platform::crypto::Digest::SHA256, platform::crypto::bytesOf(k),
                                    platform::crypto::bytesOf(t));
  return mac ? hexOf(*mac) : std::string();
}

std::string stringWithFileSize(std::uint64_t n) {
  char buf[64];
  const double kb = 1024.0;
  // Each unit gives way at 1000 of itself although the divisors are powers of 1024, which keeps
  // the figures short: 999 gives "999B", 1000 gives 1000 / 1024 = 0.98, shown as "1.0KB", and
  // 1024000 (1000 KB) already shows as "1.0MB". Terabytes have no upper limit and take two
  // decimals.
  if (n < 1000ULL) {
    std::snprintf(buf, sizeof buf, "%" PRIu64 "B", n);
  } else if (n < 1024000ULL) {
    std::snprintf(buf, sizeof buf, "%.1fKB", static_cast<double>(n) / kb);
  } else if (n < 1048576000ULL) {
    std::snprintf(buf, sizeof buf, "%.1fMB", static_cast<double>(n) / (kb * kb));
  } else if (n < 1073741824000ULL) {
    std::snprintf(buf, sizeof buf, "%.1fGB", static_cast<double>(n) / (kb * kb * kb));
  } else {
    std::snprintf(buf, sizeof buf, "%.2fTB", static_cast<double>(n) / (kb * kb * kb * kb));
  }
  return buf;
}

std::string stringWithTime(std::uint32_t seconds) {
  char buf[16];
  // Hours wrap at a day, so whole days vanish: 90061 seconds are 25 h 1 min 1 s and print as
  // "01:01:01". The fixed two-digit fields need 9 bytes with the NUL.
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60);
  return buf;
}

std::string stringWithTime1(std::uint32_t secondsSince1970) {
  NSDateFormatter formatter;
  formatter.setDateFormat("yyyy-MM-dd HH:mm");
  // The same second prints differently on devices in different time zones; the text carries no
  // zone.
  formatter.setTimeZone(NSTimeZone::systemTimeZone());
  return formatter.stringFromDate(NSDate::dateWithTimeIntervalSince1970(secondsSince1970));
}

std::string btUrlStringWithInfoHashIndex(const std::string& infoHash, std::int32_t index) {
  return "bt://" + infoHash + "/" + std::to_string(index);
}

// ---- percent-escaping

std::string URLEncoding(const std::string& s) { return percentEscaped(s, isUnreserved); }

// Keeping the slash lets a whole path be escaped in one call: "a b/c" becomes "a%20b/c", where
// URLEncoding would give "a%20b%2Fc".
std::string URLComponentEncoding(const std::string& s) {
  return percentEscaped(s, [](unsigned char c) { return isUnreserved(c) || c == '/'; });
}

std::string URLEncodedString(const std::string& s) {
  return percentEscaped(s, [](unsigned char c) {
    // Keeps the printable ASCII that structures a URL, such as ":", "/", "?", "&" and "=". The
    // percent sign itself is escaped, so text that is already escaped changes again: "%20" becomes
    // "%2520".
    return c > 0x20 && c < 0x7F && std::strchr("%\"<>\\^`{|}", c) == nullptr;
  });
}

std::optional<std::string> URLDecoding(const std::string& s) { return platform::path::removingPercentEncoding(s); }

std::optional<std::string> URLDecodedString(const std::string& s) {
  return platform::path::removingPercentEncoding(s, "%");
}

// ---- searching and slicing

std::optional<std::string> substringFromTo(const std::string& s, std::size_t from, std::size_t to) {
  const std::u16string u = toUtf16(s);
  // Positions count UTF-16 units and `to` is exclusive: 1 to 3 of "abcd" is "bc". Checking from
  // against to first keeps the subtraction below from wrapping around; equal positions give the
  // empty text, not nullopt.
  if (from > to || to > u.size()) return std::nullopt;
  return fromUtf16(std::u16string_view(u).substr(from, to - from));
}

std::size_t indexOf(const std::string& s, const std::string& needle) {
  return platform::text::rangeOfString(s, needle).location;
}

std::size_t lastIndexOf(const std::string& s, const std::string& needle) {
  return platform::text::rangeOfString(s, needle, NSBackwardsSearch).location;
}

bool containsStringOptions(const std::string& s, const std::string& needle, unsigned options) {
  return platform::text::rangeOfString(s, needle, options).found();
}

bool containsString(const std::string& s, const std::string& needle) { return containsStringOptions(s, needle, 0); }

bool hasPrefixCaseInsensitive(const std::string& s, const std::string& needle) {
  return containsStringOptions(s, needle, NSCaseInsensitiveSearch | NSAnchoredSearch);
}

bool hasSuffixCaseInsensitive(const std::string& s, const std::string& needle) {
  // Backwards together with anchored ties the match to the end of the text rather than its start.
  return containsStringOptions(s, needle, NSCaseInsensitiveSearch | NSAnchoredSearch | NSBackwardsSearch);
}

std::optional<std::string> stringWithRegexRangeIndex(const std::string& s, const std::string& pattern, int index) {
  auto re = regex(pattern);
  if (!re) return std::nullopt;
  auto match = re->firstMatchInString(s);
  if (!match) return std::nullopt;
  NSRange range = match->range();
  // A pattern without groups returns the whole match and ignores the index. With groups, 0 is the
  // whole match and 1 the first group; a group that took no part in the match has no range and
  // gives nullopt.
  if (re->numberOfCaptureGroups() > 0) {
    if (index < 0) return std::nullopt;
    range = match->rangeAtIndex(static_cast<std::size_t>(index));
    if (!range.found()) return std::nullopt;
  }
  return platform::text::utf16Substring(s, range.location, range.length);
}

std::optional<std::string> stringWithRegex(const std::string& s, const std::string& pattern) {
  return stringWithRegexRangeIndex(s, pattern, 1);
}

// The greedy first part runs to the last usable dot, so "a.tar.gz" gives "gz". It also needs a
// character before that dot, so ".profile" gives nullopt.
std::optional<std::string> extension(const std::string& s) { return stringWithRegexRangeIndex(s, ".+\\.(.+)", 1); }

// Group 1 takes everything up to the last slash that still leaves a character for group 2:
// "/a/b.txt" gives "b.txt", but "a/b/" gives "b/".
std::optional<std::string> filename(const std::string& s) { return stringWithRegexRangeIndex(s, "(.*/)?(.+)", 2); }

std::optional<std::string> getUrlValueOfName(const std::string& s, const std::string& name) {
  return foundation::queryParameterValue(s, name);
}

std::string addUrlParamForKey(const std::string& s, const std::string& param, const std::string& key) {
  return s + (s.find('?') == std::string::npos ? "?" : "&") + key + "=" + param;
}

std::shared_ptr<NSDictionary> urlQueryParams(const std::string& s) {
  NSDictionary::Map params;
  auto url = NSURL::URLWithString(s);
  if (url && url->query()) {
    std::string_view query = *url->query();
    while (query.starts_with('?')) query.remove_prefix(1);
    for (const std::string& piece : platform::text::componentsSeparatedByString(query, "&")) {
      auto parts = platform::text::componentsSeparatedByString(piece, "=");
      // Only pieces with exactly one "=" count, and a repeated name keeps its last value:
      // "a=1&b&c=2=3&a=4" leaves just a with "4". Names and values are stored without decoding. A
      // text that is no URL or has no query gives an empty dictionary, not null.
      if (parts.size() == 2) params[parts[0]] = NSString::make(parts[1]);
    }
  }
  return NSDictionary::make(std::move(params));
}

// ---- trimming and cleaning

std::string trim(const std::string& s) {
  return platform::text::trimCharacters(s, NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

std::string trimWithSetString(const std::string& s, const std::string& set) {
  return platform::text::trimCharacters(s, NSCharacterSet::characterSetWithCharactersInString(set));
}

// Entries may be longer than one character and are removed in turn, each from the result of the
// one before, so order matters: "a" then "bc" empties "bac", while "bc" then "a" leaves "bc".
std::string stripGivenChars(const std::string& s, const std::vector<std::string>& chars) {
  std::string out = s;
  for (const std::string& c : chars) {
    if (c.empty()) continue;
    std::string next;
    for (const std::string& piece : platform::text::componentsSeparatedByString(out, c)) next += piece;
    out = std::move(next);
  }
  return out;
}

// Removes every space, inner ones too, but leaves tabs and line breaks; fixEmulelink relies on
// this for its fields.
std::string trimEx(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}

std::string stringByReplacingHtmlEscape(const std::string& s) {
  static constexpr struct {
    std::string_view entity;
    char character;
  } kEntities[] = {{"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  out.reserve(s.size());
  const std::string_view text(s);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      bool replaced = false;
      for (const auto& e : kEntities) {
        if (text.substr(i).starts_with(e.entity)) {
          out.push_back(e.character);
          // Skipping past the entity without reading the output again means one level is undone
          // per call: "&amp;lt;" becomes "&lt;", not "<".
          i += e.entity.size();
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

// ---- digests and Base64

std::string md5String(const std::string& s) {
  // Malformed UTF-8 gives the empty text instead of a digest. Valid text is hashed only up to its
  // first NUL.
  if (!platform::text::isValidUtf8(s)) return {};
  auto d = platform::crypto::digest(platform::crypto::Digest::MD5, platform::crypto::bytesOf(cutAtNul(s)));
  return d ? hexOf(*d) : std::string();
}

std::string base64String(const std::string& s) { return NSDataX::base64EncodedString(NSData(s)); }

std::optional<std::string> stringFromBase64(const std::string& s) {
  auto data = NSDataX::dataWithBase64EncodedString(s);
  if (!data) return std::nullopt;
  // Nullopt thus covers two failures: input that does not decode as Base64, and decoded bytes that
  // are not UTF-8.
  return stringWithData(*data);
}

// ---- tests and counts

bool isIP(const std::string& s) {
  auto re = regex("\\b(?:\\d{1,3}\\.){3}\\d{1,3}\\b");
  if (!re || !re->matchesEntireString(s)) return false;
  auto parts = platform::text::componentsSeparatedByString(s, ".");
  if (parts.size() != 4) return false;
  for (const std::string& p : parts) {
    int v = 0;
    NSScanner(p).scanInt(&v);
    if (v > 255) return false;
  }
  return true;
}

bool isURLValidation(const std::string& s) {
  if (isMagnetUrl(s)) return true;
  auto links = detectorUrlCheckingResult(s);
  // The address test runs only when the detector found no link. A found link settles the matter
  // only if it starts at the first character; otherwise the unanchored pattern at the end decides.
  if (!links || links->count() == 0) {
    if (isIP(s)) return true;
  } else if (auto first = cast<NSTextCheckingResult>(links->firstObject()); first && first->range().location == 0) {
    return true;
  }
  return regexFinds(s, "([a-zA-Z]{3,})://([\\w-]+\\.)*[\\w-]+(/[\\w- ./?%&=]*)?", NSRegularExpressionCaseInsensitive);
}

bool isAppStoreLink(const std::string& s) {
  std::string host;
  for (const char* c = kStoreWebHost; *c; ++c) {
    // Dots and hyphens in the host are escaped to match literally; a bare dot in the pattern would
    // accept any character in its place.
    if (*c == '.' || *c == '-') host += '\\';
    host += *c;
  }
  return regexFinds(s, "^itms-apps://", NSRegularExpressionCaseInsensitive) ||
         regexFinds(s, "^http.?://" + host + ".*/app/", NSRegularExpressionCaseInsensitive);
}

bool isMagnetUrl(const std::string& s) { return startsWithIgnoringCase(s, "magnet:?"); }

bool isFtpUrl(const std::string& s) { return startsWithIgnoringCase(s, "ftp://"); }

bool isHttpUrl(const std::string& s) { return startsWithIgnoringCase(s, "http://") || startsWithIgnoringCase(s, "https://"); }

bool isItmsServicesUrl(const std::string& s) { return startsWithIgnoringCase(s, "itms-services://"); }

bool isBtTorrent(const std::string& s) { return hasSuffixCaseInsensitive(s, ".torrent"); }

bool isEmule(const std::string& s) {
  // The second form is the same prefix with its bars percent-escaped.
  return startsWithIgnoringCase(s, "ed2k://|file|") || startsWithIgnoringCase(s, "ed2k://%7Cfile%7C");
}

bool isMultiPartZip(const std::string& s) {
  // Both patterns are tied only to the end and respect case. The first accepts "a.7z" as well as
  // "a.7z.001", the second an "r" with one to four digits, as in "a.r01". zipFileName and
  // zipFileExp branch on this.
  return regexFinds(s, "7z+((\\.\\d{1,4}){0,1})$") || regexFinds(s, "r\\d{1,4}$");
}

bool isPureInt(const std::string& s) {
  NSScanner scanner(s);
  long long v;
  // A scan alone would accept the leading number of "12ab"; requiring the end rejects it. Text
  // with no number fails at the scan.
  return scanner.scanLongLong(&v) && scanner.isAtEnd();
}

bool isPureFloat(const std::string& s) {
  NSScanner scanner(s);
  float v;
  return scanner.scanFloat(&v) && scanner.isAtEnd();
}

bool isSubTitleMatched(const std::string& s, const std::string& other) {
  if (s == other) return true;
  // Different texts of equal size cannot contain one another. The empty case must be refused here,
  // because find would report an empty text inside any other.
  if (s.empty() || other.empty() || s.size() == other.size()) return false;
  const std::string& shorter = s.size() < other.size() ? s : other;
  const std::string& longer = s.size() < other.size() ? other : s;
  return longer.find(shorter) != std::string::npos;
}

std::int32_t wordsCount(const std::string& s) {
  std::int32_t count = 0;
  bool inWord = false;
  for (char16_t c : toUtf16(s)) {
    const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (alnum) {
      if (!inWord) ++count;
      inWord = true;
    } else {
      // Everything but ASCII letters and digits counts singly, spaces included: "ab 12" gives 3,
      // for "ab", the space and "12". A character outside the basic plane takes two UTF-16 units
      // and counts twice.
      ++count;
      inWord = false;
    }
  }
  return count;
}

std::size_t lengthOfASCIIEncoding(const std::string& s) {
  std::size_t n = 0;
  // Adds one for each non-zero byte of a UTF-16 unit, so "a" counts 1 and U+4E2D counts 2.
  for (char16_t c : toUtf16(s)) n += ((c & 0xFF) != 0) + ((c >> 8) != 0);
  return n;
}

// ---- link rewriting

std::optional<std::string> subStringForFirstMagnet(const std::string& s) {
  auto upToSpace = [](std::string_view t) { return std::string(t.substr(0, t.find(' '))); };
  if (isMagnetUrl(s)) return upToSpace(s);
  // At the start of the text the prefix matches in any case, but further in only the lower-case
  // form is found. Either way the link ends before the first space, or with the text.
  const std::size_t at = s.find("magnet:?");
  if (at == std::string::npos) return std::nullopt;
  return upToSpace(std::string_view(s).substr(at));
}

std::string fixEmulelink(const std::string& s) {
  constexpr std::size_t kPrefixLength = 13;  // "ed2k://|file|"
  if (!isEmule(s) || platform::text::utf16Length(s) <= kPrefixLength) return s;
  const std::string rest = platform::text::utf16Substring(s, kPrefixLength);
  const std::size_t bar1 = rest.find('|');
  if (bar1 == std::string::npos) return s;
  const std::size_t bar2 = rest.find('|', bar1 + 1);
  if (bar2 == std::string::npos) return s;
  const std::size_t bar3 = rest.find('|', bar2 + 1);
  if (bar3 == std::string::npos) return s;
  return "ed2k://|file|" + trimEx(rest.substr(0, bar1)) + "|" + trimEx(rest.substr(bar1 + 1, bar2 - bar1 - 1)) + "|" +
         trimEx(rest.substr(bar2 + 1, bar3 - bar2 - 1)) + rest.substr(bar3);
}

std::string zipFileName(const std::string& s) {
  if (!isMultiPartZip(s)) return platform::path::lastPathComponent(s);
  // Two extensions come off, so "a.7z.001" gives "a"; the other branch keeps the extension, and
  // "d/b.zip" gives "b.zip".
  return platform::path::stringByDeletingPathExtension(platform::path::stringByDeletingPathExtension(s));
}

std::string zipFileExp(const std::string& s) {
  const std::string last = platform::path::pathExtension(s);
  if (!isMultiPartZip(s)) return last;
  const std::string secondLast = platform::path::pathExtension(platform::path::stringByDeletingPathExtension(s));
  // Multi-part names get a leading dot, others do not: "a.7z.001" gives ".7z.001", "a.7z" gives
  // ".7z", but "b.zip" gives "zip". Callers comparing results must allow for both forms.
  return secondLast.empty() ? "." + last : "." + secondLast + "." + last;
}

std::shared_ptr<NSArray> detectorUrlCheckingResult(const std::string& s) {
  auto detector = NSDataDetector::dataDetectorWithTypesError(NSTextCheckingTypeLink);
  // Null means no detector could be made, whereas a text without links gives an empty array;
  // isURLValidation checks for both.
  if (!detector) return nullptr;
  std::vector<Id> items;
  for (auto& m : detector->matchesInString(s)) items.push_back(m);
  return NSArray::make(std::move(items));
}

}  // namespace NSStringX
