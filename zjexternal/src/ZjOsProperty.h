#pragma once
#include <string>

namespace zjexternal {

// The operating system's folders for the application, as UTF-8 paths.
class ZjOsProperty {
 public:
  virtual ~ZjOsProperty() = default;
  virtual std::string getDocumentsPath() = 0;
  virtual std::string getTempPath() = 0;
};

// A new paths object (the platform's unless an override factory supplies one); the caller owns it.
ZjOsProperty* createOsProperty();

}  // namespace zjexternal
