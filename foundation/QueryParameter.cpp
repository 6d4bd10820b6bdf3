/*
 * Finds a raw parameter value by searching for "<name>=" and accepting a hit at a parameter's
 * start.
 */
#include "foundation/QueryParameter.h"

namespace foundation {

std::optional<std::string> queryParameterValue(std::string_view text, std::string_view name) {
  const std::string key = std::string(name) + "=";
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    // In "uid=5&id=7" the hit for "id=" at 1 follows "u" and is passed over; the one at 6 gives
    // "7".
    if (at != 0 && text[at - 1] != '?' && text[at - 1] != '&') continue;
    const std::size_t begin = at + key.size();
    const std::size_t end = text.find('&', begin);
    return std::string(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
  }
  return std::nullopt;
}

}  // namespace foundation
