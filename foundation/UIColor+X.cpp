/*
 * Builds colours from numbers, hex text and words, and turns colours back into hex text. Text goes
 * from colorWithString to the hex reader or to the word list, and the two fail differently: hex of
 * the wrong length gives white, an unknown word gives null. The hex reader cuts its six digits
 * into pairs for hexPair, while toHexString goes the other way, reading each component and passing
 * it to twoDigits. Nothing is kept between calls.
 */
#include "foundation/UIColor+X.h"

#include "foundation/NSNumber+NSNumberx.h"
#include "platform/core/NSScanner.h"
#include "platform/core/Text.h"
#include "platform/core/TextSearch.h"

namespace UIColorX {

namespace {

// The pair read as a hexadecimal number as far as it holds hex digits (no digit gives 0).
unsigned hexPair(const std::string& pair) {
  NSScanner scanner(pair);
  // Without this a pair such as " F" would skip its blank and read as 15 instead of 0.
  scanner.setSkipsWhitespace(false);
  unsigned v = 0;
  return scanner.scanHexInt(&v) ? v : 0;
}

std::string twoDigits(float component) {
  // The fraction is cut, not rounded: 0.5 gives 127.5, then 127 and "7F". A value of 10 gives "A",
  // padded below to "0A".
  const long long v = static_cast<long long>(component * 255.0f);
  std::string hex = NSNumberx::hexStringValue(*NSNumber::make(v));
  return hex.size() < 2 ? "0" + hex : hex;
}

}  // namespace

std::shared_ptr<UIColor> color255WithRedGreenBlue(int r, int g, int b) {
  return UIColor::colorWithRedGreenBlueAlpha(r / 255.0, g / 255.0, b / 255.0, 1.0);
}

std::shared_ptr<UIColor> color255WithRedGreenBlueAlpha(int r, int g, int b, int a) {
  return UIColor::colorWithRedGreenBlueAlpha(r / 255.0, g / 255.0, b / 255.0, a / 255.0);
}

std::shared_ptr<UIColor> colorWithHexStringAlpha(const std::string& hex, int alpha) {
  // Upper case comes first, so one test below finds both "0x" and "0X".
  std::string s = platform::text::uppercase(
      platform::text::trimCharacters(hex, NSCharacterSet::whitespaceAndNewlineCharacterSet()));
  if (platform::text::utf16Length(s) < 6) return UIColor::whiteColor();
  // The order matters: " 0x#ff8000" becomes "0X#FF8000", then "#FF8000", then "FF8000" (255, 128,
  // 0), while "#0XFF8000" keeps eight characters and ends as white.
  if (s.starts_with("0X")) s.erase(0, 2);
  if (s.starts_with("#")) s.erase(0, 1);
  if (platform::text::utf16Length(s) != 6) return UIColor::whiteColor();
  const float r = static_cast<float>(hexPair(platform::text::utf16Substring(s, 0, 2))) / 255.0f;
  const float g = static_cast<float>(hexPair(platform::text::utf16Substring(s, 2, 2))) / 255.0f;
  const float b = static_cast<float>(hexPair(platform::text::utf16Substring(s, 4, 2))) / 255.0f;
  const float a = static_cast<float>(alpha) / 255.0f;
  return UIColor::colorWithRedGreenBlueAlpha(r, g, b, a);
}

std::shared_ptr<UIColor> colorWithHexString(const std::string& hex) { return colorWithHexStringAlpha(hex, 255); }

std::shared_ptr<UIColor> colorWithWord(const std::string& word) {
  if (word == "red") return UIColor::redColor();
  if (word == "green") return UIColor::greenColor();
  if (word == "blue") return UIColor::blueColor();
  if (word == "yellow") return UIColor::yellowColor();
  if (word == "white") return UIColor::whiteColor();
  if (word == "gray") return UIColor::grayColor();
  if (word == "black") return UIColor::blackColor();
  return nullptr;
}

std::shared_ptr<UIColor> colorWithString(const std::string& text) {
  // The text is tested untrimmed, so a blank before "#" sends it to the word list and gives null.
  if (text.starts_with("0x") || text.starts_with("0X") || text.starts_with("#")) return colorWithHexString(text);
  return colorWithWord(text);
}

std::string toHexString(const UIColor& color) {
  return "#" + twoDigits(red(color)) + twoDigits(green(color)) + twoDigits(blue(color));
}

float red(const UIColor& color) {
  double r;
  color.getRedGreenBlueAlpha(&r, nullptr, nullptr, nullptr);
  return static_cast<float>(r);
}

float green(const UIColor& color) {
  double g;
  color.getRedGreenBlueAlpha(nullptr, &g, nullptr, nullptr);
  return static_cast<float>(g);
}

float blue(const UIColor& color) {
  double b;
  color.getRedGreenBlueAlpha(nullptr, nullptr, &b, nullptr);
  return static_cast<float>(b);
}

float alpha(const UIColor& color) { return static_cast<float>(color.alphaComponent()); }

}  // namespace UIColorX
