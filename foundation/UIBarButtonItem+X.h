#pragma once
// The button inside a bar item.
#include <memory>

#include "platform/ui/UIKit.h"

namespace UIBarButtonItemX {

// The item's custom view when it is a button, else null.
std::shared_ptr<UIButton> customViewButton(const UIBarButtonItem& item);

}  // namespace UIBarButtonItemX
