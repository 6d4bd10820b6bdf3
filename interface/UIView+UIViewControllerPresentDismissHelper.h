#pragma once
// The form-sheet container hook of the present and dismiss helper.
//
// On a pad the platform shows a form sheet inside a container of its private class
// "UIDropShadowView". Once per process (on the main thread) the container class's "setFrame:"
// is exchanged with "UIViewControllerDropShadow_setFrame:", which sizes and places the
// container of a form sheet that the helper presents by the size recorded for it:
//
//   x = (W - w) / 2 in the superview's bounds (W, H); y = (H - h) / 2 (plus half the status bar
//   height on systems below 7 when the status bar shows and equals H less the root view's
//   height) when the asked y lies in the upper half, else the asked y.
//
// Containers of form sheets the helper does not know keep the platform's frame.
#include <memory>

#include "platform/ui/UIKit.h"

namespace UIViewUIViewControllerPresentDismissHelper {

// Exchanges the container class's frame setter, once per process, when the object is a
// "UIDropShadowView"; anything else is left alone.
void applyUIViewControllerDropShadowHookForObject(const Id& object);
// The replacement of the container's "setFrame:" (the rule above); on a view whose class was
// not exchanged it only sets the frame.
void UIViewControllerDropShadow_setFrame(UIView& container, const CGRect& frame);
// Whether the exchange has been made in this process.
bool isDropShadowHookInstalled();

}  // namespace UIViewUIViewControllerPresentDismissHelper
