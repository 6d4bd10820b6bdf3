/*
 * Compiles patterns with ICU and reports matches as ranges in UTF-16 units. The searching methods
 * convert the UTF-8 text to UTF-16 and go through find, which makes a new matcher for each call
 * and leaves the compiled pattern unchanged; matchesEntireString runs a full match of its own. The
 * link detector rests on one shared expression with four capture groups: it trims each match, then
 * uses the group that took part to choose the URL's prefix.
 */
#include "platform/core/NSRegularExpression.h"

#include <unicode/regex.h>

#include "platform/core/Text.h"

namespace {

icu::UnicodeString toICU(const std::u16string& s) {
  // This constructor copies the characters, so the argument may be a temporary, as it is when a
  // pattern is compiled.
  return icu::UnicodeString(reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()));
}

std::shared_ptr<NSError> makeError(long long code, const std::string& message) {
  return NSError::make("NSCocoaErrorDomain", code,
                       NSDictionary::make({{"NSLocalizedDescription", NSString::make(message)}}));
}

// The two sets of flags use different bit values (case-insensitive is 1 here and 2 in ICU), so
// they are translated one by one. Bits not listed are ignored.
uint32_t icuFlags(unsigned options) {
  uint32_t f = 0;
  if (options & NSRegularExpressionCaseInsensitive) f |= UREGEX_CASE_INSENSITIVE;
  if (options & NSRegularExpressionAllowCommentsAndWhitespace) f |= UREGEX_COMMENTS;
  if (options & NSRegularExpressionIgnoreMetacharacters) f |= UREGEX_LITERAL;
  if (options & NSRegularExpressionDotMatchesLineSeparators) f |= UREGEX_DOTALL;
  if (options & NSRegularExpressionAnchorsMatchLines) f |= UREGEX_MULTILINE;
  if (options & NSRegularExpressionUseUnixLineSeparators) f |= UREGEX_UNIX_LINES;
  if (options & NSRegularExpressionUseUnicodeWordBoundaries) f |= UREGEX_UWORD;
  return f;
}

}  // namespace

std::string NSTextCheckingResult::description() const {
  return "<NSTextCheckingResult {" + std::to_string(range().location) + ", " + std::to_string(range().length) + "}" +
         (url_.empty() ? "" : " " + url_) + ">";
}

NSRegularExpression::NSRegularExpression(std::string pattern, std::shared_ptr<const icu::RegexPattern> compiled)
    : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}

NSRegularExpression::~NSRegularExpression() = default;

std::shared_ptr<NSRegularExpression> NSRegularExpression::regularExpressionWithPatternOptionsError(
    const std::string& pattern, unsigned options, std::shared_ptr<NSError>* error) {
  // Checked before the conversion to UTF-16, so that bytes that are not text are reported as an
  // error of their own.
  if (!platform::text::isValidUtf8(pattern)) {
    if (error) *error = makeError(2048, "The pattern is not valid text.");
    return nullptr;
  }
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::shared_ptr<const icu::RegexPattern> compiled(
      icu::RegexPattern::compile(toICU(platform::text::toUtf16(pattern)), icuFlags(options), parseError, status));
  if (U_FAILURE(status) || !compiled) {
    if (error)
      *error = makeError(2048, "The value \"" + pattern + "\" is invalid (" + u_errorName(status) + ").");
    return nullptr;
  }
  return std::make_shared<NSRegularExpression>(pattern, std::move(compiled));
}

std::size_t NSRegularExpression::numberOfCaptureGroups() const {
  UErrorCode status = U_ZERO_ERROR;
  // The group count is asked of a matcher, which needs no input text for this.
  std::unique_ptr<icu::RegexMatcher> m(compiled_->matcher(status));
  if (U_FAILURE(status) || !m) return 0;
  return static_cast<std::size_t>(m->groupCount());
}

std::vector<std::shared_ptr<NSTextCheckingResult>> NSRegularExpression::find(const std::u16string& text, NSRange range,
                                                                             bool firstOnly) const {
  std::vector<std::shared_ptr<NSTextCheckingResult>> out;
  if (!range.found() || range.location > text.size()) return out;
  // The length is cut to the text size before the addition, so a huge length cannot wrap around.
  // For a text of 10 units and the range {4, SIZE_MAX}, this gives min(10, 4 + 10) = 10.
  const std::size_t end = std::min(text.size(), range.location + std::min(range.length, text.size()));
  // The matcher refers to this string and does not copy it, so the string must be a named variable
  // that outlives the matcher.
  const icu::UnicodeString input = toICU(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->matcher(input, status));
  if (U_FAILURE(status) || !m) return out;
  // By ICU's defaults "^" and "$" match at the region's edges and lookbehind does not see text
  // before it. Reported offsets still count from the start of the whole text.
  m->region(static_cast<int64_t>(range.location), static_cast<int64_t>(end), status);
  while (U_SUCCESS(status) && m->find(status) && U_SUCCESS(status)) {
    std::vector<NSRange> ranges;
    const int32_t groups = m->groupCount();
    // Group 0 is the whole match, so the list has at least one range, which range() relies on.
    for (int32_t g = 0; g <= groups; ++g) {
      const int64_t s = m->start64(g, status);
      const int64_t e = m->end64(g, status);
      // A group that took no part starts at -1. It gets an empty "not found" range so that later
      // groups keep their index, and the status is reset so that the search goes on.
      if (U_FAILURE(status) || s < 0) {
        status = U_ZERO_ERROR;
        ranges.push_back(NSRange{});
      } else {
        ranges.push_back(NSMakeRange(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)));
      }
    }
    out.push_back(std::make_shared<NSTextCheckingResult>(NSTextCheckingTypeRegularExpression, std::move(ranges)));
    if (firstOnly) break;
  }
  return out;
}

std::vector<std::shared_ptr<NSTextCheckingResult>> NSRegularExpression::matchesInString(const std::string& text) const {
  // The length is only an upper bound, which find cuts to the size of the text.
  return find(platform::text::toUtf16(text), NSMakeRange(0, NSNotFound - 1), false);
}

std::vector<std::shared_ptr<NSTextCheckingResult>> NSRegularExpression::matchesInStringRange(const std::string& text,
                                                                                             NSRange range) const {
  return find(platform::text::toUtf16(text), range, false);
}

std::shared_ptr<NSTextCheckingResult> NSRegularExpression::firstMatchInString(const std::string& text) const {
  auto all = find(platform::text::toUtf16(text), NSMakeRange(0, NSNotFound - 1), true);
  return all.empty() ? nullptr : all.front();
}

bool NSRegularExpression::matchesEntireString(const std::string& text) const {
  const icu::UnicodeString input = toICU(platform::text::toUtf16(text));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->matcher(input, status));
  if (U_FAILURE(status) || !m) return false;
  // Unlike find, this makes the engine try other alternatives until the end of the text is
  // reached: "a|ab" matches all of "ab", although a search would stop at "a".
  const bool whole = m->matches(status);
  return U_SUCCESS(status) && whole;
}

// ---- link detector

namespace {

// The characters that may run on in a link's path, query and fragment.
#define URL_RUN "[^\\s<>\"{}|\\\\^`]"
// Starts and ends with a letter or digit, with hyphens only between. The groups in these macros do
// not capture, which keeps the link pattern's groups numbered 1 to 4 as matchesInString expects.
#define HOST_LABEL "[a-z0-9](?:[a-z0-9-]*[a-z0-9])?"
#define PORT_PATH "(?::\\d{1,5})?(?:[/?#]" URL_RUN "*)?"
// In the pattern a lookahead follows this list, so the start of a longer word is not taken for a
// domain: ".community" does not count as ".com".
#define TOP_LEVEL_DOMAINS                                                                                        \
  "(?:com|net|org|edu|gov|mil|int|info|biz|name|pro|mobi|asia|tel|travel|jobs|aero|coop|museum|io|co|me|tv|cc|" \
  "app|dev|xyz|top|site|online|shop|club|cn|hk|tw|mo|jp|kr|sg|uk|de|fr|ru|us|ca|au|in|eu|nl|it|es|se|no|ch|br)"

// One alternative per kind of link: 1 an address with a scheme, 2 an e-mail address, 3 a host
// name beginning "www.", 4 a host name under a known top-level domain.
constexpr const char kLinkPattern[] =
    "(?<![\\w.+-])([a-z][a-z0-9+.-]*://" URL_RUN "+)"
    "|(?<![\\w.%+-])([a-z0-9._%+-]+@" HOST_LABEL "(?:\\." HOST_LABEL ")*\\.[a-z]{2,})(?![\\w-])"
    "|(?<![\\w.@-])(www\\." HOST_LABEL "(?:\\." HOST_LABEL ")+" PORT_PATH ")"
    "|(?<![\\w.@-])((?:" HOST_LABEL "\\.)+" TOP_LEVEL_DOMAINS "(?![\\w-])" PORT_PATH ")";

// Punctuation that closes a sentence, and a closing bracket without its opening one, are not
// part of a link.
std::size_t trimmedLinkEnd(const std::u16string& text, std::size_t start, std::size_t end) {
  // Repeats because punctuation and brackets can alternate. For "x/(y))." the full stop goes
  // first, then one bracket, since two closing against one opening gives -1; "x/(y)" balances at 0
  // and is kept.
  while (end > start) {
    const char16_t c = text[end - 1];
    if (c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\'' || c == u'"') {
      --end;
      continue;
    }
    if (c == u')' || c == u']') {
      const char16_t open = c == u')' ? u'(' : u'[';
      long balance = 0;
      for (std::size_t i = start; i < end; ++i) balance += text[i] == open ? 1 : (text[i] == c ? -1 : 0);
      if (balance < 0) {
        --end;
        continue;
      }
    }
    break;
  }
  return end;
}

}  // namespace

std::shared_ptr<NSDataDetector> NSDataDetector::dataDetectorWithTypesError(std::uint64_t types,
                                                                           std::shared_ptr<NSError>* error) {
  // A request for links together with any other type is refused too, not reduced to links.
  if (types == 0 || (types & ~static_cast<std::uint64_t>(NSTextCheckingTypeLink)) != 0) {
    if (error) *error = makeError(2048, "Only links can be detected.");
    return nullptr;
  }
  // Compiled once, on the first accepted request, and shared by all detectors; initialisation of a
  // function's static is thread-safe.
  static const auto links =
      NSRegularExpression::regularExpressionWithPatternOptionsError(kLinkPattern, NSRegularExpressionCaseInsensitive);
  if (!links) {
    if (error) *error = makeError(2048, "The link detector cannot be made.");
    return nullptr;
  }
  return std::make_shared<NSDataDetector>(links);
}

std::vector<std::shared_ptr<NSTextCheckingResult>> NSDataDetector::matchesInString(const std::string& text) const {
  std::vector<std::shared_ptr<NSTextCheckingResult>> out;
  // Match ranges count UTF-16 units, so trimming and cutting work on this form and not on the
  // UTF-8 bytes.
  const std::u16string u = platform::text::toUtf16(text);
  for (const auto& m : links_->matchesInStringRange(text, NSMakeRange(0, u.size()))) {
    const NSRange whole = m->range();
    const std::size_t end = trimmedLinkEnd(u, whole.location, whole.end());
    if (end <= whole.location) continue;
    const NSRange range = NSMakeRange(whole.location, end - whole.location);
    std::string link = platform::text::fromUtf16(std::u16string_view(u).substr(range.location, range.length));
    // Group 2 is an e-mail address and group 1 already has its scheme; the other two kinds are
    // bare hosts. The prefix is not counted in the range: a host name of 9 units gives a range of
    // length 9 and a URL of 16 characters.
    if (m->rangeAtIndex(2).found()) {
      link = "mailto:" + link;
    } else if (!m->rangeAtIndex(1).found()) {
      link = "http://" + link;
    }
    // Only the trimmed range is passed on, so a link result has no capture groups.
    out.push_back(std::make_shared<NSTextCheckingResult>(NSTextCheckingTypeLink, std::vector<NSRange>{range}, link));
  }
  return out;
}
