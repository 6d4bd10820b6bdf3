/*
 * Puts one of a class's own methods in place of its drawing under the runtime's lock, reading both
 * implementations before writing either so that the earlier drawing is not lost.
 */
#include "interface/ZJDrawRectHook.h"

#include <mutex>

namespace ZJDrawRectHook {

// Call it once per class with the same names: a second call would find the replacement under
// "drawRect:" and store that in the keeper too.
void replaceDrawRect(platform::ClassInfo& cls, const std::string& replacement, const std::string& keeper) {
  std::lock_guard<std::recursive_mutex> g(platform::Runtime::lock());
  platform::Imp previous = cls.instanceMethod("drawRect:");
  platform::Imp mine = cls.instanceMethod(replacement);
  if (!previous || !mine) return;
  cls.replaceInstanceMethod("drawRect:", mine);
  cls.replaceInstanceMethod(keeper, previous);
}

}  // namespace ZJDrawRectHook
