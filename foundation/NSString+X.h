#pragma once
// Text helpers: decoding bytes, URL queries, percent-escaping, keyed digests and MD5, Base64,
// size and time texts, regular-expression extraction, download-link classification and
// repair, HTML entities, trimming, and counting and scanning tests.
//
// Texts are UTF-8; lengths and indexes count UTF-16 units, as the platform counts text.
// Nullopt stands for the platform's nil text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/NSRange.h"
#include "platform/core/TextSearch.h"
#include "platform/core/Values.h"

namespace NSStringX {

// ---- texts from bytes and values

// The bytes read as UTF-8; nullopt when they are not UTF-8.
std::optional<std::string> stringWithData(const NSData& data);
// A missing encoding name or one equal to "utf-8" (ignoring case) reads UTF-8, any other name
// EUC-CN (GB 2312); nullopt when the bytes do not decode.
std::optional<std::string> stringWithDataEncoding(const NSData& data, const std::optional<std::string>& encodingName);
// NUL-terminated bytes read as UTF-8, else as GB 18030; nullopt for null or undecodable bytes.
std::optional<std::string> stringWithUTF8ORGBKString(const char* bytes);
// Two upper-case hexadecimal digits per byte; nullopt for null bytes or a count of 0 or less.
std::optional<std::string> stringWithByteWithLen(const void* bytes, std::int32_t length);
// "key=value" for each entry in key order, joined by "&", nothing escaped: a caller that puts
// outside values in a query escapes them first (URLEncoding).
std::string stringWithURLParams(const NSDictionary& params);
// The same with each key and each text value escaped by URLEncodedString; other values as
// their description.
std::string URLEncodedWtihDictionary(const NSDictionary& params);
// The elements' descriptions joined by the separator.
std::string stringWithArraySeparator(const NSArray& array, const std::string& separator);
std::string stringFromArrayWithDelimiter(const NSArray& array, const std::string& delimiter);
// The platform clock's time in whole seconds since 1970.
std::string stringTimestamp();
// That many random upper-case letters, "A" to "Z"; empty for a count of 0 or less.
std::string stringRandom(std::int32_t count);
// HMAC-SHA1 of the text's UTF-8 bytes under the key's, as Base64.
std::string stringWithHMAC_SHA1Key(const std::string& text, const std::string& key);
// HMAC-SHA256 of the text's UTF-8 bytes under the key's (each up to its first NUL byte), as 64
// lower-case hexadecimal digits.
std::string stringWithHMAC_SHA1_2Key(const std::string& text, const std::string& key);
// "999B", "1.0KB", "1.0MB", "1.0GB", "1.00TB": a unit once the count reaches 1000 of the one
// below (1024-based).
std::string stringWithFileSize(std::uint64_t bytes);
// "HH:mm:ss" of that many seconds after midnight (wrapping after 24 hours).
std::string stringWithTime(std::uint32_t seconds);
// "yyyy-MM-dd HH:mm" of that many seconds since 1970, in the system time zone.
std::string stringWithTime1(std::uint32_t secondsSince1970);
// "bt://<hash>/<index>".
std::string btUrlStringWithInfoHashIndex(const std::string& infoHash, std::int32_t index);

// ---- percent-escaping (UTF-8, upper-case hex)

// Everything but ASCII letters, digits, "-", "_", ".", "~" escaped.
std::string URLEncoding(const std::string& s);
// The same, keeping "/".
std::string URLComponentEncoding(const std::string& s);
// Only "%" and what may not stand in a URL escaped: blanks, control and non-ASCII characters,
// '"', '<', '>', '\', '^', '`', '{', '|', '}'.
std::string URLEncodedString(const std::string& s);
// Every escape decoded; nullopt for a malformed escape or a result that is not UTF-8.
std::optional<std::string> URLDecoding(const std::string& s);
// Every escape but "%25" decoded; nullopt as above.
std::optional<std::string> URLDecodedString(const std::string& s);

// ---- searching and slicing

// The characters from `from` up to `to`; nullopt when the range lies outside the text.
std::optional<std::string> substringFromTo(const std::string& s, std::size_t from, std::size_t to);
// The index of the first (last) occurrence; NSNotFound when none or for an empty needle.
std::size_t indexOf(const std::string& s, const std::string& needle);
std::size_t lastIndexOf(const std::string& s, const std::string& needle);
// Whether the needle occurs (an empty needle never does), with the platform's search options.
bool containsStringOptions(const std::string& s, const std::string& needle, unsigned options);
bool containsString(const std::string& s, const std::string& needle);
bool hasPrefixCaseInsensitive(const std::string& s, const std::string& needle);
bool hasSuffixCaseInsensitive(const std::string& s, const std::string& needle);
// The first match of the pattern: the whole match when it has no group, else the group of
// that index (empty when it matched nothing). Nullopt for an invalid pattern, no match, an
// index beyond the groups, or a group that took no part.
std::optional<std::string> stringWithRegexRangeIndex(const std::string& s, const std::string& pattern, int index);
std::optional<std::string> stringWithRegex(const std::string& s, const std::string& pattern);
// The part after the last "." (nullopt when no "." follows the first character).
std::optional<std::string> extension(const std::string& s);
// The part after the last "/" (the whole text when there is none).
std::optional<std::string> filename(const std::string& s);
// The value of the first parameter named exactly `name` ("<name>=" at the start or after "?"
// or "&") up to the next "&"; nullopt when there is none. No decoding.
std::optional<std::string> getUrlValueOfName(const std::string& s, const std::string& name);
// The text, "?" (or "&" when it holds a "?"), key, "=", value; nothing escaped.
std::string addUrlParamForKey(const std::string& s, const std::string& param, const std::string& key);
// The "key=value" pairs of the URL's query (an empty dictionary when it has none); pieces
// without exactly one "=" are left out. No decoding.
std::shared_ptr<NSDictionary> urlQueryParams(const std::string& s);

// ---- trimming and cleaning

// Without white space and line breaks at both ends.
std::string trim(const std::string& s);
// Without the set's characters at both ends.
std::string trimWithSetString(const std::string& s, const std::string& set);
// Every occurrence of each text removed, in list order.
std::string stripGivenChars(const std::string& s, const std::vector<std::string>& chars);
// Every space (U+0020) removed; other characters stay whole.
std::string trimEx(const std::string& s);
// "&quot;", "&amp;", "&lt;", "&gt;" replaced by their characters, in one pass.
std::string stringByReplacingHtmlEscape(const std::string& s);

// ---- digests and Base64

// MD5 of the UTF-8 bytes up to the first NUL, 32 lower-case hex digits.
std::string md5String(const std::string& s);
std::string base64String(const std::string& s);
// The text of the decoded bytes; nullopt when nothing decodes or they are not UTF-8.
std::optional<std::string> stringFromBase64(const std::string& s);

// ---- tests and counts

bool isIP(const std::string& s);
bool isURLValidation(const std::string& s);
bool isAppStoreLink(const std::string& s);
bool isMagnetUrl(const std::string& s);
bool isFtpUrl(const std::string& s);
bool isHttpUrl(const std::string& s);
bool isItmsServicesUrl(const std::string& s);
bool isBtTorrent(const std::string& s);
bool isEmule(const std::string& s);
bool isMultiPartZip(const std::string& s);
bool isPureInt(const std::string& s);
bool isPureFloat(const std::string& s);
bool isSubTitleMatched(const std::string& s, const std::string& other);
// Each run of ASCII letters and digits counts 1, every other character 1.
std::int32_t wordsCount(const std::string& s);
// The non-zero bytes of the UTF-16 form.
std::size_t lengthOfASCIIEncoding(const std::string& s);

// ---- link rewriting

std::optional<std::string> subStringForFirstMagnet(const std::string& s);
std::string fixEmulelink(const std::string& s);
std::string zipFileName(const std::string& s);
std::string zipFileExp(const std::string& s);
// The link detector's matches (NSTextCheckingResult) in text order; null when the detector
// cannot be made.
std::shared_ptr<NSArray> detectorUrlCheckingResult(const std::string& s);

}  // namespace NSStringX
