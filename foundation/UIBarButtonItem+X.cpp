/*
 * The dynamic cast accepts button subclasses and passes a null view through.
 */
#include "foundation/UIBarButtonItem+X.h"

namespace UIBarButtonItemX {

std::shared_ptr<UIButton> customViewButton(const UIBarButtonItem& item) {
  return std::dynamic_pointer_cast<UIButton>(item.customView());
}

}  // namespace UIBarButtonItemX
