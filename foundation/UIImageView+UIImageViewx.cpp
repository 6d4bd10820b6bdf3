/*
 * Makes a second image view showing the first one's image.
 */
#include "foundation/UIImageView+UIImageViewx.h"

namespace UIImageViewx {

std::shared_ptr<UIImageView> copyWithZone(const UIImageView& view) { return std::make_shared<UIImageView>(view.image()); }

}  // namespace UIImageViewx
