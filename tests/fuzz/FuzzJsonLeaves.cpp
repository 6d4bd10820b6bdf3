// libFuzzer target: a logged body's JSON leaves as a look at the sandbox's log reads them (outside
// input: any client's body). Whatever the bytes, nothing crashes, and the leaves read in one pass
// are those read from JsonCpp's tree, in the same order, or there are none either way; a walk
// counts them all, one that stops after the first hands that one alone, and one that passes over
// the names that do not lead to the last leaf hands the leaves named so, in order.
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
  for (int quick = 0; quick < 2 && read[0]; ++quick) {
    std::size_t handed = 0;
    const std::size_t all = sandbox::walkJsonLeaves(
        text, [&](std::string_view, std::string_view) { return ++handed < 1; }, nullptr, quick == 1);
    if (all != leaves[0].size() || handed != 1) std::abort();
    const std::string& last = leaves[0].back().first;
    std::vector<std::pair<std::string, std::string>> named, wanted;
    for (const auto& leaf : leaves[0])
      if (leaf.first == last) wanted.push_back(leaf);
    const std::vector<std::string> names{last};
    (void)sandbox::walkJsonLeaves(
        text,
        [&](std::string_view name, std::string_view value) {
          if (name == last) named.emplace_back(name, value);
          return true;
        },
        &names, quick == 1);
    if (named != wanted) std::abort();
  }
  return 0;
}
