/*
 * Answers what machine and system the process runs on, and turns version texts into numbers. The
 * machine identifier leads to a row of the hardware table through itemOf, and both hardware and
 * hardwareDescription read that row. The version text has two readings: floatValueOfString takes
 * its leading decimal number, while versionNumberOfString splits it at the dots and weighs every
 * part, calling floatValueOfString for each. Answers held in function statics are set at the first
 * call, and C++ lets one thread compute them while others wait.
 */
#include "foundation/UIDevice+X.h"

#include <math.h>

#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <vector>

#include "foundation/ZJUDIDSolution.h"
#include "foundation/ZJUIDeviceHardwareItem.h"

namespace UIDeviceX {
namespace {

// A double to a whole number as the handset's processor converts it: toward zero, NaN to 0,
// saturating at the ends of the range.
int toWhole(double v) {
  // NaN compares false with both ends, so it is caught first; the range tests keep the cast
  // defined.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

std::shared_ptr<ZJUIDeviceHardwareItem> itemOf(const UIDevice& device) {
  return ZJUIDeviceHardwareItemManager::sharedInstance()->itemOfHardwareTypeString(hardwareString(device));
}

}  // namespace

std::string hardwareString(const UIDevice&) {
  // Read once, whichever thread asks first.
  static const std::string machine = platform::device::machineName().substr(0, 99);
  return machine;
}

std::int32_t hardware(const UIDevice& device) {
  auto item = itemOf(device);
  return item ? item->hardwareValue() : 0;
}

std::optional<std::string> hardwareDescription(const UIDevice& device) {
  auto item = itemOf(device);
  if (!item) return std::nullopt;
  return item->hardwareDescription();
}

std::string deviceModel() { return UIDevice::currentDevice()->model(); }

std::string zjUDID() { return ZJUDIDSolution::zjUDID(); }

std::string hardwareType() {
  static const std::string machine = platform::device::machineName();
  return machine;
}

std::string iosVersionString() { return UIDevice::currentDevice()->systemVersion(); }

double iosVersion() {
  static const double v = versionNumberOfString(iosVersionString());
  return v;
}

double iosShortVersion() {
  static const double v = floatValueOfString(iosVersionString());
  return v;
}

bool isIPad() {
  static const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  return pad;
}

bool isIphone_568() {
  // Doubles near 568 lie further apart than DBL_EPSILON, so this holds for exactly 568 only.
  static const bool tall = std::fabs(platform::device::mainScreenSize().second - 568.0) < DBL_EPSILON;
  return tall;
}

float floatValueOfString(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\n\r\f\v");
  if (i == std::string::npos) return 0;
  std::size_t start = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // Digits on both sides of the point count, so ".5" reads 0.5 while "." and "-" read 0.
  if (digits == 0) return 0;
  // An exponent counts only when digits follow it.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      i = j;
    }
  }
  // std::from_chars takes a minus but rejects a plus, so the plus is stepped over.
  std::size_t from = start + (text[start] == '+' ? 1 : 0);
  float v = 0;
  auto r = std::from_chars(text.data() + from, text.data() + i, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large becomes infinite, too small becomes zero, as the platform reads them.
    bool negative = text[start] == '-';
    std::size_t e = text.find_first_of("eE", start);
    // The exponent's sign tells the two apart: "1e-99" gives 0, "1e99" infinity.
    bool tiny = e < i && e + 1 < i && text[e + 1] == '-';
    if (tiny) return negative ? -0.0f : 0.0f;
    return negative ? -HUGE_VALF : HUGE_VALF;
  }
  return v;
}

double versionNumberOfString(const std::string& text) {
  // Even an empty text leaves one part, so parts[0] below exists.
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (;;) {
    std::size_t dot = text.find('.', begin);
    parts.push_back(text.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin));
    if (dot == std::string::npos) break;
    begin = dot + 1;
  }
  double result = floatValueOfString(parts[0]);
  int digitCount = 0;
  for (std::size_t k = 1; k < parts.size(); ++k) {
    float p = floatValueOfString(parts[k]);
    // log10(0) is minus infinity, so a zero is counted as one digit by hand. For 7.0.12 the count
    // goes 1, then 3: 7 + 0/10 + 12/1000 = 7.012.
    double digits = p == 0 ? 1.0 : std::floor(std::log10(static_cast<double>(p))) + 1.0;
    digitCount = toWhole(static_cast<double>(digitCount) + digits);
    result += static_cast<double>(p) / static_cast<double>(powf(10.0f, static_cast<float>(digitCount)));
  }
  return result;
}

}  // namespace UIDeviceX
