/*
 * Turns a number into text by building a new ICU formatter on each call from the stored style,
 * pattern and locale. The setters and getters share one mutex, and stringFromNumber copies the
 * settings under it, then formats without the lock. A formatter that cannot be built comes back
 * from makeFormat as null and becomes nullopt.
 */
#include "platform/core/NSNumberFormatter.h"

#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace {

UNumberFormatStyle icuStyle(std::int64_t style) {
  switch (style) {
    case NSNumberFormatterDecimalStyle:
      return UNUM_DECIMAL;
    case NSNumberFormatterCurrencyStyle:
      return UNUM_CURRENCY;
    case NSNumberFormatterPercentStyle:
      return UNUM_PERCENT;
    case NSNumberFormatterScientificStyle:
      return UNUM_SCIENTIFIC;
    case NSNumberFormatterSpellOutStyle:
      return UNUM_SPELLOUT;
    default:
      // No style: whole numbers without grouping.
      return UNUM_PATTERN_DECIMAL;
  }
}

std::unique_ptr<icu::NumberFormat> makeFormat(std::int64_t style, const std::string& positiveFormat,
                                              const std::string& locale) {
  UErrorCode st = U_ZERO_ERROR;
  const icu::Locale where(locale.c_str());
  std::unique_ptr<icu::NumberFormat> f;
  // UNUM_PATTERN_DECIMAL serves here as the mark for "no style", which also covers style values
  // that icuStyle does not list.
  if (icuStyle(style) == UNUM_PATTERN_DECIMAL) {
    f = std::make_unique<icu::DecimalFormat>(icu::UnicodeString("#0"), st);
  } else {
    f.reset(icu::NumberFormat::createInstance(where, icuStyle(style), st));
  }
  if (U_FAILURE(st) || !f) return nullptr;
  if (!positiveFormat.empty()) {
    // A pattern can only be applied to a DecimalFormat. Spell-out uses a rule-based formatter
    // instead, so that style together with a positive format gives null.
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(f.get());
    if (!decimal) return nullptr;
    decimal->applyPattern(icu::UnicodeString::fromUTF8(positiveFormat), st);
    if (U_FAILURE(st)) return nullptr;
  }
  // A tie goes to the even neighbour: with "#0", 2.5 is written as "2" and 3.5 as "4".
  f->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
  return f;
}

}  // namespace

void NSNumberFormatter::setFormatterBehavior(std::int64_t behavior) {
  std::lock_guard<std::mutex> g(m_);
  behavior_ = behavior;
}

std::int64_t NSNumberFormatter::formatterBehavior() const {
  std::lock_guard<std::mutex> g(m_);
  return behavior_;
}

void NSNumberFormatter::setNumberStyle(std::int64_t style) {
  std::lock_guard<std::mutex> g(m_);
  style_ = style;
}

std::int64_t NSNumberFormatter::numberStyle() const {
  std::lock_guard<std::mutex> g(m_);
  return style_;
}

void NSNumberFormatter::setPositiveFormat(const std::string& format) {
  std::lock_guard<std::mutex> g(m_);
  positiveFormat_ = format;
}

std::string NSNumberFormatter::positiveFormat() const {
  std::lock_guard<std::mutex> g(m_);
  return positiveFormat_;
}

void NSNumberFormatter::setLocaleIdentifier(const std::string& locale) {
  std::lock_guard<std::mutex> g(m_);
  locale_ = locale;
}

std::string NSNumberFormatter::localeIdentifier() const {
  std::lock_guard<std::mutex> g(m_);
  return locale_;
}

std::optional<std::string> NSNumberFormatter::stringFromNumber(const std::shared_ptr<NSNumber>& number) const {
  if (!number) return std::nullopt;
  std::int64_t style;
  std::string positive, locale;
  {
    // All three settings are read under one lock, so a setter on another thread cannot change one
    // of them midway through this call.
    std::lock_guard<std::mutex> g(m_);
    style = style_;
    positive = positiveFormat_;
    locale = locale_;
  }
  auto f = makeFormat(style, positive, locale);
  if (!f) return std::nullopt;
  icu::UnicodeString out;
  if (number->isFloat()) {
    f->format(number->doubleValue(), out);
  } else if (number->isUnsigned() && number->unsignedLongLongValue() > static_cast<unsigned long long>(INT64_MAX)) {
    f->format(static_cast<double>(number->unsignedLongLongValue()), out);
  } else {
    f->format(static_cast<int64_t>(number->longLongValue()), out);
  }
  std::string s;
  out.toUTF8String(s);
  return s;
}
