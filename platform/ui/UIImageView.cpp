/*
 * Chooses which of two images to show and hands it to the layer as its contents. Each setter
 * stores its value and then calls showImage, so the layer follows every change.
 */
#include "platform/ui/UIImageView.h"

UIImageView::UIImageView() : UIImageView(CGRectZero) {}

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setDefaultUserInteraction(false); }

UIImageView::UIImageView(const std::shared_ptr<UIImage>& image)
    : UIImageView(CGRect{CGPointZero, image ? image->size() : CGSizeZero}) {
  setImage(image);
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
  image_ = std::move(image);
  showImage();
}

void UIImageView::setHighlightedImage(std::shared_ptr<UIImage> image) {
  highlightedImage_ = std::move(image);
  showImage();
}

void UIImageView::setHighlighted(bool h) {
  highlighted_ = h;
  showImage();
}

// Without a highlighted image, the plain one stays while highlighted.
void UIImageView::showImage() { layer()->setContents(highlighted_ && highlightedImage_ ? highlightedImage_ : image_); }

// Measures the plain image even while the highlighted one shows.
CGSize UIImageView::sizeThatFits(CGSize) const { return image_ ? image_->size() : CGSizeZero; }

void UIImageView::describeDetails(std::string& out) const {
  auto shown = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  if (shown) out += "; image = " + (shown->name().empty() ? std::string("(unnamed)") : UIDescriptionQuote(shown->name()));
}
