// libFuzzer target: the JSON wrapper reading outside input (service replies).
// Whatever the bytes, parse and every getter return without throwing or crashing, and what a
// successful parse writes parses again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "zjexternal/src/ZjJsonValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZjJsonValue value(0);
  if (!value.parse(text)) return 0;
  for (const char* name : {"errorCode", "result", "userId", "sessionID", "list", ""}) {
    (void)value.isMember(name);
    (void)value.getInt(name);
    (void)value.getInt64(name);
    (void)value.getDouble(name);
    (void)value.getBool(name);
    (void)value.getString(name);
    (void)value.getCString(name);
    (void)value.getIntWithDefault(name, -1);
    std::unique_ptr<ZjJsonValue> member(value.getMember(name));
    (void)member->size();
    std::unique_ptr<ZjJsonValue> element(member->getAt(0));
    (void)element->toString();
  }
  for (int32_t i = 0; i < value.size() && i < 4; ++i) std::unique_ptr<ZjJsonValue>(value.getAt(i));
  const std::string written = value.toString();
  ZjJsonValue again(0);
  if (!again.parse(written) || again.toString() != written) std::abort();
  return 0;
}
