#include "zjexternal/src/ZjIosOsProperty.h"

#include "platform/AppHome.h"

namespace zjexternal {

std::string ZjIosOsProperty::getDocumentsPath() {
  std::string path = platform::AppHome::documents();
  platform::AppHome::ensureFolder(path);
  return path;
}

std::string ZjIosOsProperty::getTempPath() {
  std::string path = platform::AppHome::temporary();
  platform::AppHome::ensureFolder(path);
  return path;
}

ZjOsProperty* newIosOsProperty() { return new ZjIosOsProperty(); }

}  // namespace zjexternal
