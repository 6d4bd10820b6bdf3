// libFuzzer target: the key-value stores' property-list reader over stored files. Whatever the
// bytes, reading returns (false for anything but a dictionary of texts and integers), and what a
// successful read gives is written and read back to the same dictionary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zjexternal/src/ZjPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  zjexternal::ZjKVDictionary dictionary;
  if (!zjexternal::readPropertyList(bytes, dictionary)) {
    if (!dictionary.empty()) std::abort();
    return 0;
  }
  std::string written;
  if (!zjexternal::writePropertyList(dictionary, written)) return 0;
  zjexternal::ZjKVDictionary again;
  if (!zjexternal::readPropertyList(written, again) || again != dictionary) std::abort();
  return 0;
}
