#pragma once
// The base of the application's own custom views (the renewal reminder, the remembered-account
// list, the promotion pop-up, the side-bar user centre): the layout factors of
// JVViewController, computed when the view is made.
#include "platform/ui/UIKit.h"

class ZebqoView : public UIView {
  VELNORIA_OBJECT(ZebqoView, UIView)
 public:
  ZebqoView();
  explicit ZebqoView(const CGRect& frame);

  float fitWidthRatio() const { return fitWidthRatio_; }
  void setFitWidthRatio(float r) { fitWidthRatio_ = r; }
  float fitHeightRatio() const { return fitHeightRatio_; }
  void setFitHeightRatio(float r) { fitHeightRatio_ = r; }

 private:
  float fitWidthRatio_;
  float fitHeightRatio_;
};
