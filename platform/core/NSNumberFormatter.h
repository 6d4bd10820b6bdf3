#pragma once
// Number formatting by style and pattern, over ICU, as the platform's own formatter works: a
// style (decimal, currency, percent...) in a locale, optionally with the positive format replaced
// by a pattern of its own ("###0", "#,##0.00").
//
//   NSNumberFormatter f;
//   f.setFormatterBehavior(NSNumberFormatterBehavior10_4);
//   f.setNumberStyle(NSNumberFormatterCurrencyStyle);
//   f.setPositiveFormat("###0");
//   f.setLocaleIdentifier("zh_CN@currency=CNY");
//   f.stringFromNumber(NSNumber::make(12.0));   // "12": the pattern has no currency sign
//
// A positive format replaces the whole pattern of the style, so a negative number is written as
// the same pattern after a minus sign. Numbers are rounded half to even, the platform's default.
// Any thread; one formatter may be shared.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Values.h"

enum NSNumberFormatterStyle : std::int64_t {
  NSNumberFormatterNoStyle = 0,
  NSNumberFormatterDecimalStyle = 1,
  NSNumberFormatterCurrencyStyle = 2,
  NSNumberFormatterPercentStyle = 3,
  NSNumberFormatterScientificStyle = 4,
  NSNumberFormatterSpellOutStyle = 5,
};

enum NSNumberFormatterBehavior : std::int64_t {
  NSNumberFormatterBehaviorDefault = 0,
  NSNumberFormatterBehavior10_0 = 1000,
  NSNumberFormatterBehavior10_4 = 1040,
};

class NSNumberFormatter : public NSObject {
  VELNORIA_OBJECT(NSNumberFormatter, NSObject)
 public:
  NSNumberFormatter() = default;

  // Kept for what callers ask; only the 10.4 behaviour exists here.
  void setFormatterBehavior(std::int64_t behavior);
  std::int64_t formatterBehavior() const;
  void setNumberStyle(std::int64_t style);
  std::int64_t numberStyle() const;
  // The pattern of positive numbers; empty: the style's own.
  void setPositiveFormat(const std::string& format);
  std::string positiveFormat() const;
  // A locale identifier, keywords included ("zh_CN@currency=CNY"); the default is "en_US_POSIX".
  void setLocaleIdentifier(const std::string& locale);
  std::string localeIdentifier() const;

  // The number as text; nullopt for no number or a pattern that ICU refuses.
  std::optional<std::string> stringFromNumber(const std::shared_ptr<NSNumber>& number) const;

 private:
  mutable std::mutex m_;
  std::int64_t behavior_ = NSNumberFormatterBehavior10_4;
  std::int64_t style_ = NSNumberFormatterNoStyle;
  std::string positiveFormat_;
  std::string locale_ = "en_US_POSIX";
};
