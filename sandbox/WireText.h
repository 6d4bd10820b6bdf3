#pragma once
// Small text helpers of the sandbox's services: compact JSON as the operator's services write it,
// and bytes as hexadecimal digits.
#include <json/writer.h>

#include <cstddef>
#include <string>

namespace sandbox {

// No indentation, texts' bytes as they are (GB 18030 or UTF-8).
inline std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = true;
  return Json::writeString(w, value);
}

inline std::string hexText(const unsigned char* bytes, size_t size, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

}  // namespace sandbox
