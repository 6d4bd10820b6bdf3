/*
 * Colours a button's background through a generated image, and writes one title to four states so
 * that reading the normal one back gives it.
 */
#include "foundation/UIButton+X.h"

#include "foundation/UIImage+X.h"
#include "foundation/UIView+X.h"

namespace UIButtonX {

void setBackgroundColorForState(UIButton& button, const std::shared_ptr<UIColor>& color, UIControlState state) {
  // The image's size is taken here and does not follow later frame changes.
  button.setBackgroundImageForState(UIImageX::imageWithColorAndSize(color, UIViewX::size(button)), state);
}

void setTitle(UIButton& button, const std::string& title) {
  for (UIControlState state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected,
                               UIControlStateDisabled})
    button.setTitleForState(title, state);
}

std::string title(const UIButton& button) { return button.titleForState(UIControlStateNormal); }

}  // namespace UIButtonX
