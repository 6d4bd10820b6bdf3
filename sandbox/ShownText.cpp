#include "sandbox/ShownText.h"

#include <algorithm>
#include <cctype>

#include "masking/Secrets.h"

namespace sandbox {

std::string shownBytes(std::string_view bytes, std::size_t most) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  const std::size_t end = std::min(bytes.size(), most);
  shown.reserve(end);
  for (std::size_t i = 0; i < end;) {
    // A run of ASCII goes as it is, at once.
    std::size_t ascii = i;
    while (ascii < end && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    shown.append(bytes.substr(i, ascii - i));
    i = ascii;
    if (i >= end) break;
    if (const std::size_t length = masking::utf8CharacterLength(bytes, i)) {
      if (i + length > end) break;
      shown.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
    ++i;
  }
  return shown;
}

bool textType(std::string_view contentType) {
  std::string type(contentType);
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  return type.find("json") != std::string::npos || type.rfind("text/", 0) == 0 || type.find("xml") != std::string::npos ||
         type.find("javascript") != std::string::npos;
}

}  // namespace sandbox
