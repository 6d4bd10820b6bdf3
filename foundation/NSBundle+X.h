#pragma once
// The library's own resource bundle: "ZJResources.bundle" among the main bundle's resources.
#include <memory>

#include "platform/Foundation.h"

namespace NSBundleX {

// Looked up once per process; null when the package has no such bundle (remembered too).
std::shared_ptr<NSBundle> zjBundle();

}  // namespace NSBundleX
