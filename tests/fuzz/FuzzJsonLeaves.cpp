// libFuzzer target: a logged body's JSON leaves as a look at the sandbox's log reads them (outside
// input: any client's body). Whatever the bytes, nothing crashes, and the leaves read in one pass
// are those read from JsonCpp's tree, in the same order, or there are none either way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sandbox/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> leaves[2];
  bool read[2] = {false, false};
  for (int quick = 0; quick < 2; ++quick) {
    read[quick] = sandbox::readJsonLeaves(text, [&](std::string_view name, std::string_view value) {
      leaves[quick].emplace_back(name, value);
    }, quick == 1);
  }
  if (read[0] != read[1] || leaves[0] != leaves[1]) std::abort();
  return 0;
}
