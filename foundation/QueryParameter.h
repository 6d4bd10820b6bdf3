#pragma once
// Looking up a parameter of a query text by its whole name.
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// The value of the first parameter named exactly `name` in `text` (a query, or a URL with its
// query): the text after "<name>=" up to the next "&" or the end. A parameter counts only where
// "<name>=" begins the text or follows "?" or "&", so "id" is not found inside "uid=5".
std::optional<std::string> queryParameterValue(std::string_view text, std::string_view name);

}  // namespace foundation
