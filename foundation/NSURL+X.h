#pragma once
// URL helpers: the file name of a URL's path and a query parameter's value.
#include <optional>
#include <string>

#include "platform/core/NSURL.h"

namespace NSURLX {

// The last component of the URL's path.
std::string fileName(const NSURL& url);
// The text after "<name>=" in the URL's query, up to the next "&" or the end, for the first
// parameter whose whole name is `name`; nullopt when the URL has no query or no such
// parameter. No percent-decoding.
std::optional<std::string> valueForParam(const NSURL& url, const std::string& name);

}  // namespace NSURLX
