#include "service/ServiceSettings.h"

#include <cstdlib>

namespace service::settings {

std::string value(const Setting& setting) {
  if (const char* v = std::getenv(setting.name); v && *v) return v;
  return setting.builtIn;
}

std::string baseURL(const Setting& setting) {
  std::string url = value(setting);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace service::settings
