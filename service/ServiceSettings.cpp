/*
 * Looks settings up on each call; base addresses lose all trailing slashes, so a path starting
 * with one can be appended.
 */
#include "service/ServiceSettings.h"

#include "platform/home/Settings.h"

namespace service::settings {

std::string value(const Setting& setting) {
  return platform::Settings::value(setting.name, setting.builtIn);
}

std::string baseURL(const Setting& setting) {
  std::string url = value(setting);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace service::settings
