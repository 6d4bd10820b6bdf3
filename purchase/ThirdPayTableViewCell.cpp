/*
 * Loads a pay-way row from its registered layout and fills it through weak outlets; a setter whose
 * view is gone does nothing.
 */
#include "purchase/ThirdPayTableViewCell.h"

#include "foundation/UIView+X.h"
#include "purchase/PurchaseNibs.h"

std::shared_ptr<ThirdPayTableViewCell> ThirdPayTableViewCell::thirdPayTableViewCell() {
  // Has to come before the load, which finds the layout by its registered name.
  PurchaseNibs::registerNibs();
  return cast<ThirdPayTableViewCell>(UIViewX::viewWithNibOwner(kNibName, nullptr));
}

void ThirdPayTableViewCell::setPayImage(const std::string& imageName) {
  if (auto view = payImgeView.lock()) view->setImage(UIImage::imageNamed(imageName));
}

void ThirdPayTableViewCell::setPayName(const std::string& name) {
  if (auto label = payNameLabel.lock()) label->setText(name);
}

void ThirdPayTableViewCell::setIsSecelect(bool selected) {
  if (auto mark = selectImage.lock()) mark->setImage(UIImage::imageNamed(selected ? kSelectedImage : kUnselectedImage));
}
