#pragma once
// The library's navigation controller, as far as it stands so far: its creation parameter (what
// its bar reads while the controller's nib is decoded) and its class operation for bar views.
#include <memory>

#include "interface/ZJCustomBarItemView.h"

// The creation parameter of a ZJNavigationController: the bar's background image and size. One
// sits in a process-wide slot only while a controller is being made; the bar reads it while it is
// decoded.
class ZJNavigationControllerCreateParam : public NSObject {
  VELNORIA_OBJECT(ZJNavigationControllerCreateParam, NSObject)
 public:
  std::shared_ptr<UIImage> imgBK() const { return imgBK_; }
  void setImgBK(std::shared_ptr<UIImage> image) { imgBK_ = std::move(image); }
  CGSize barSize() const { return barSize_; }
  void setBarSize(CGSize size) { barSize_ = size; }

  // The process-wide slot: the parameter of the controller being made, or null.
  static std::shared_ptr<ZJNavigationControllerCreateParam> current();
  static void setCurrent(std::shared_ptr<ZJNavigationControllerCreateParam> param);

 private:
  std::shared_ptr<UIImage> imgBK_;
  CGSize barSize_;
};

class ZJNavigationController : public UINavigationController {
  VELNORIA_OBJECT(ZJNavigationController, UINavigationController)
 public:
  // A bar view whose helper sits on the given side, at origin (0, 0) with the size, placed
  // through its own setFrame (so the position rule applies). It is not tagged as a packing view.
  static std::shared_ptr<ZJCustomBarItemView> createBarButtonItemCustomViewForLeftViewSize(bool left, CGSize size);
};
