/*
 * Answers each request by passing the path AppHome gives through lookUpFolder; the object keeps no
 * path between calls.
 */
#include "zjexternal/src/ZjIosOsProperty.h"

#include "platform/home/AppHome.h"

namespace zjexternal {

std::string ZjIosOsProperty::getDocumentsPath() { return platform::AppHome::lookUpFolder(platform::AppHome::documents()); }

std::string ZjIosOsProperty::getTempPath() { return platform::AppHome::lookUpFolder(platform::AppHome::temporary()); }

ZjOsProperty* newIosOsProperty() { return new ZjIosOsProperty(); }

}  // namespace zjexternal
