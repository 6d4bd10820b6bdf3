#pragma once
// An image view: shows an image (and another while highlighted). It takes no touches unless
// told to.
#include <memory>

#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"

class UIImageView : public UIView {
  VELNORIA_OBJECT(UIImageView, UIView)
 public:
  UIImageView();
  explicit UIImageView(const CGRect& frame);
  // initWithImage:: the frame takes the image's size.
  explicit UIImageView(const std::shared_ptr<UIImage>& image);

  std::shared_ptr<UIImage> image() const { return image_; }
  // The image shown is also the layer's contents.
  void setImage(std::shared_ptr<UIImage> image);
  std::shared_ptr<UIImage> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<UIImage> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);

  CGSize sizeThatFits(CGSize size) const override;

 protected:
  void describeDetails(std::string& out) const override;

 private:
  void showImage();
  std::shared_ptr<UIImage> image_;
  std::shared_ptr<UIImage> highlightedImage_;
  bool highlighted_ = false;
};
