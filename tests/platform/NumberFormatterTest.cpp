/*
 * Runs a table of style, pattern, locale and number through NSNumberFormatter and compares the
 * resulting text, or its absence. The rows pin down rounding, grouping and the currency sign, and
 * the inputs that give no text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Foundation.h"

TEST(NumberFormatter, StylesPatternsAndLocales) {
  struct Case {
    const char* name;
    std::int64_t style;
    const char* positiveFormat;
    const char* locale;
    std::shared_ptr<NSNumber> number;
    // nullopt means the formatter returns no text, as for a missing number or a refused pattern.
    std::optional<std::string> text;
  } cases[] = {
      // A store price: the pattern leaves out the currency sign and rounds half to even.
      {"price", NSNumberFormatterCurrencyStyle, "###0", "zh_CN@currency=CNY", NSNumber::make(12.0), "12"},
      {"price, half down to even", NSNumberFormatterCurrencyStyle, "###0", "zh_CN@currency=CNY", NSNumber::make(12.5),
       "12"},
      {"price, half up to even", NSNumberFormatterCurrencyStyle, "###0", "zh_CN@currency=CNY", NSNumber::make(13.5),
       "14"},
      {"no grouping in the pattern", NSNumberFormatterCurrencyStyle, "###0", "en_US@currency=USD",
       NSNumber::make(1234567LL), "1234567"},
      {"negative", NSNumberFormatterCurrencyStyle, "###0", "zh_CN@currency=CNY", NSNumber::make(-3.0), "-3"},
      {"the style's own currency", NSNumberFormatterCurrencyStyle, "", "en_US@currency=USD", NSNumber::make(12.0),
       "$12.00"},
      {"decimal grouping", NSNumberFormatterDecimalStyle, "", "en_US", NSNumber::make(1234.5), "1,234.5"},
      {"no style", NSNumberFormatterNoStyle, "", "en_US", NSNumber::make(1234.6), "1235"},
      {"a pattern ICU refuses", NSNumberFormatterDecimalStyle, "#,##0.0.0", "en_US", NSNumber::make(1.0),
       std::nullopt},
      {"no number", NSNumberFormatterCurrencyStyle, "###0", "zh_CN@currency=CNY", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new formatter for each row keeps one row's pattern or locale from leaking into the next.
    NSNumberFormatter f;
    f.setFormatterBehavior(NSNumberFormatterBehavior10_4);
    f.setNumberStyle(c.style);
    // Set after the style, so the pattern decides the form: with "###0" the currency style prints
    // 1234567 without separators or sign, and -3 keeps its minus.
    f.setPositiveFormat(c.positiveFormat);
    f.setLocaleIdentifier(c.locale);
    // Both sides are optionals, so an empty text would not pass for a missing one.
    EXPECT_EQ(f.stringFromNumber(c.number), c.text);
  }
}
