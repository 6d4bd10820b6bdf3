#pragma once
// Date helpers: the cached "now".
#include <memory>

#include "platform/core/Values.h"

namespace NSDateX {

// The cached date: the first call takes the current date (sync); every later call returns that
// same date, not the current time.
std::shared_ptr<NSDate> now();
// Sets the cache to the current date and returns it.
std::shared_ptr<NSDate> sync();

}  // namespace NSDateX
