#pragma once
// The platform's regular expressions and its link detector, over ICU's regular-expression
// engine (the engine beneath the platform's own, so patterns behave as the platform's do).
// Ranges count UTF-16 units of the searched text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/NSRange.h"
#include "platform/core/Values.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

enum NSRegularExpressionOptions : unsigned {
  NSRegularExpressionCaseInsensitive = 1 << 0,
  NSRegularExpressionAllowCommentsAndWhitespace = 1 << 1,
  NSRegularExpressionIgnoreMetacharacters = 1 << 2,
  NSRegularExpressionDotMatchesLineSeparators = 1 << 3,
  NSRegularExpressionAnchorsMatchLines = 1 << 4,
  NSRegularExpressionUseUnixLineSeparators = 1 << 5,
  NSRegularExpressionUseUnicodeWordBoundaries = 1 << 6,
};

enum NSTextCheckingType : std::uint64_t {
  NSTextCheckingTypeRegularExpression = 1ULL << 10,
  NSTextCheckingTypeLink = 1ULL << 5,
};

// One match: the whole range and the range of each capture group ({NSNotFound, 0} for a group
// that took no part). A link match also carries its URL text.
class NSTextCheckingResult : public NSObject {
  VELNORIA_OBJECT(NSTextCheckingResult, NSObject)
 public:
  NSTextCheckingResult(NSTextCheckingType type, std::vector<NSRange> ranges, std::string url = {})
      : type_(type), ranges_(std::move(ranges)), url_(std::move(url)) {}
  NSTextCheckingType resultType() const { return type_; }
  NSRange range() const { return ranges_.front(); }
  std::size_t numberOfRanges() const { return ranges_.size(); }
  // {NSNotFound, 0} for an index beyond the groups.
  NSRange rangeAtIndex(std::size_t index) const { return index < ranges_.size() ? ranges_[index] : NSRange{}; }
  // The link's URL (links only): the matched text, with "http://" before a bare host name and
  // "mailto:" before an e-mail address.
  const std::string& URL() const { return url_; }
  std::string description() const override;

 private:
  NSTextCheckingType type_;
  std::vector<NSRange> ranges_;
  std::string url_;
};

class NSRegularExpression : public NSObject {
  VELNORIA_OBJECT(NSRegularExpression, NSObject)
 public:
  // Null (with `error` set when given) for a pattern the engine rejects.
  static std::shared_ptr<NSRegularExpression> regularExpressionWithPatternOptionsError(
      const std::string& pattern, unsigned options, std::shared_ptr<NSError>* error = nullptr);

  const std::string& pattern() const { return pattern_; }
  std::size_t numberOfCaptureGroups() const;
  // Every match in the text, in text order (in `range` only, when given).
  std::vector<std::shared_ptr<NSTextCheckingResult>> matchesInString(const std::string& text) const;
  std::vector<std::shared_ptr<NSTextCheckingResult>> matchesInStringRange(const std::string& text, NSRange range) const;
  // The first match, or null.
  std::shared_ptr<NSTextCheckingResult> firstMatchInString(const std::string& text) const;
  std::size_t numberOfMatchesInString(const std::string& text) const { return matchesInString(text).size(); }
  // True when the pattern matches the whole text (as the platform's "MATCHES" predicate).
  bool matchesEntireString(const std::string& text) const;

  NSRegularExpression(std::string pattern, std::shared_ptr<const icu::RegexPattern> compiled);
  ~NSRegularExpression() override;

 protected:
  std::vector<std::shared_ptr<NSTextCheckingResult>> find(const std::u16string& text, NSRange range,
                                                          bool firstOnly) const;

 private:
  std::string pattern_;
  std::shared_ptr<const icu::RegexPattern> compiled_;
};

// The link detector: finds web, FTP and other "scheme://" addresses, "www." and bare host
// names under a known top-level domain (with a port and path when they follow), and e-mail
// addresses; punctuation that ends a sentence is not part of a link. Only links can be
// detected: asking for another type gives no detector.
class NSDataDetector : public NSObject {
  VELNORIA_OBJECT(NSDataDetector, NSObject)
 public:
  static std::shared_ptr<NSDataDetector> dataDetectorWithTypesError(std::uint64_t types,
                                                                    std::shared_ptr<NSError>* error = nullptr);
  std::vector<std::shared_ptr<NSTextCheckingResult>> matchesInString(const std::string& text) const;

  explicit NSDataDetector(std::shared_ptr<NSRegularExpression> links) : links_(std::move(links)) {}

 private:
  std::shared_ptr<NSRegularExpression> links_;
};
