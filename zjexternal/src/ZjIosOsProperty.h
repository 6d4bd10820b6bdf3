#pragma once
#include "zjexternal/src/ZjOsProperty.h"

namespace zjexternal {

// The platform's folders: Documents and tmp below the application's home folder. Like the
// handset's, they exist whenever they are asked for.
class ZjIosOsProperty : public ZjOsProperty {
 public:
  std::string getDocumentsPath() override;
  std::string getTempPath() override;
};

ZjOsProperty* newIosOsProperty();

}  // namespace zjexternal
