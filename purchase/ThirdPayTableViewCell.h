#pragma once
// One pay-way row of the Alipay and WeChat Pay purchase screen: the pay way's picture and name,
// and at the right a mark that shows whether the row is the chosen one. Made from the interface
// description "ThirdPayTableViewCell" (purchase/PurchaseNibs.h), which sets the outlets below.
//
//   auto cell = ThirdPayTableViewCell::thirdPayTableViewCell();
//   cell->setPayImage("thirdpay_weixin");
//   cell->setPayName("微信支付");
//   cell->setIsSecelect(true);
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/UIKit.h"

class ThirdPayTableViewCell : public UITableViewCell {
  VELNORIA_OBJECT(ThirdPayTableViewCell, UITableViewCell)
 public:
  static constexpr const char* kNibName = "ThirdPayTableViewCell";
  static constexpr const char* kSelectedImage = "thirdpay_select";
  static constexpr const char* kUnselectedImage = "thirdpay_unselect";

  // A new row from the interface description, loaded without an owner.
  static std::shared_ptr<ThirdPayTableViewCell> thirdPayTableViewCell();

  ThirdPayTableViewCell() = default;

  // ---- outlets, set by the layout
  std::weak_ptr<UILabel> payNameLabel;
  std::weak_ptr<UIImageView> payImgeView;
  std::weak_ptr<UIImageView> selectImage;

  // The named picture in the picture view.
  void setPayImage(const std::string& imageName);
  void setPayName(const std::string& name);
  // The mark: "thirdpay_select" for the chosen row, "thirdpay_unselect" for the others.
  void setIsSecelect(bool selected);

  // Does nothing.
  void awakeFromNib() {}
  // Only what every cell does.
  void setSelectedAnimated(bool selected, bool animated) override { UITableViewCell::setSelectedAnimated(selected, animated); }

  static void registerMethods(platform::MethodTable<ThirdPayTableViewCell>& t) {
    t.method("awakeFromNib", &ThirdPayTableViewCell::awakeFromNib);
  }
};
