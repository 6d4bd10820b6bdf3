#pragma once
// Dates as text through one date formatter shared by every call.
#include <string>

#include "platform/core/Values.h"

namespace NSDatecategories {

// The receiver formatted with the pattern ("yyyyMMdd", ...), in the device's time zone. The
// shared formatter is created on first use; its pattern is set anew on every call.
std::string stringWithFormat(const NSDate& receiver, const std::string& format);

}  // namespace NSDatecategories
