#pragma once
// Copying image views.
#include <memory>

#include "platform/ui/UIKit.h"

namespace UIImageViewx {

// A new image view made with the receiver's image (its frame takes the image's size); nothing
// else is copied.
std::shared_ptr<UIImageView> copyWithZone(const UIImageView& view);

}  // namespace UIImageViewx
