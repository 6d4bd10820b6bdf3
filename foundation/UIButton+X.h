#pragma once
// Buttons: a solid-colour background per control state, and one title for every state.
#include <memory>
#include <string>

#include "platform/ui/UIKit.h"

namespace UIButtonX {

// The background image for the state becomes an image of the button's current frame size filled
// with the colour (a zero-sized image while the frame is still zero-sized).
void setBackgroundColorForState(UIButton& button, const std::shared_ptr<UIColor>& color, UIControlState state);
// The title of the normal, highlighted, selected and disabled states, set in that order.
void setTitle(UIButton& button, const std::string& title);
// The normal state's title.
std::string title(const UIButton& button);

}  // namespace UIButtonX
