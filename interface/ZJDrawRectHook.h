#pragma once
// The class-level drawing hook of the library's bars: at a class's first use its "drawRect:"
// takes the implementation of one of its own operations, and another of its operations keeps
// the drawing it had. Only the class's own method table changes (its superclasses and every
// other class draw as before).
#include <string>

#include "platform/core/Object.h"

namespace ZJDrawRectHook {

// `cls`'s "drawRect:" runs `replacement`'s implementation; `keeper` runs the previous
// "drawRect:" implementation (the inherited one when the class had none of its own). Nothing
// changes when the class lacks `replacement` or has no "drawRect:".
void replaceDrawRect(platform::ClassInfo& cls, const std::string& replacement, const std::string& keeper);

}  // namespace ZJDrawRectHook
