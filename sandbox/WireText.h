#pragma once
// Small text helpers of the sandbox's services: compact JSON as the operator's services write it,
// and (Digests.h) bytes as hexadecimal digits, percent-escaped text, digests and random keys.
#include <json/writer.h>

#include <string>

#include "sandbox/Digests.h"

namespace sandbox {

// No indentation, texts' bytes as they are (GB 18030 or UTF-8).
inline std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = true;
  return Json::writeString(w, value);
}

}  // namespace sandbox
