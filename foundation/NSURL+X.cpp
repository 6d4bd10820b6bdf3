/*
 * Reads a URL's last path component and a raw query value, the latter through the shared
 * foundation::queryParameterValue.
 */
#include "foundation/NSURL+X.h"

#include "foundation/QueryParameter.h"

namespace NSURLX {

std::string fileName(const NSURL& url) { return url.lastPathComponent(); }

std::optional<std::string> valueForParam(const NSURL& url, const std::string& name) {
  if (!url.query()) return std::nullopt;
  return foundation::queryParameterValue(*url.query(), name);
}

}  // namespace NSURLX
