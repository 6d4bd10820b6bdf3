#include "purchase/PurchaseScreenSupport.h"

#include "foundation/UIColor+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "platform/core/NSUserDefaults.h"
#include "purchase/pay/ZjPayAdapter.h"

namespace PurchaseScreenSupport {

std::shared_ptr<ZjPayAdapter> startPayFacade() {
  auto facade = ZjPayAdapter::instance();
  facade->initZJPayWithSourceClientVersion(
      "ios_zebqo", platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString")));
  return facade;
}

void stopPayFacade(const std::shared_ptr<ZjPayAdapter>& facade) {
  if (!facade) return;
  if (!facade->pay_delegate()) facade->setPay_delegate(nullptr);
  facade->uninitZjPay();
}

std::shared_ptr<ZjMemberIosAdapter> memberOf(const std::shared_ptr<LoginHelper>& helper) {
  auto member = helper ? helper->member() : nullptr;
  return member ? member : ZjMemberIosAdapter::instance();
}

std::shared_ptr<UIColor> brandColour() { return UIColorX::color255WithRedGreenBlue(16, 85, 134); }

void paintBrandBackground(UIViewController& screen) {
  screen.view()->setBackgroundColor(brandColour());
  screen.setEdgesForExtendedLayout(UIRectEdgeNone);
  auto barBackground = std::make_shared<UIView>(CGRectMake(0, -64, UIScreen::mainScreen()->bounds().size.width, 64));
  barBackground->setBackgroundColor(brandColour());
  screen.view()->addSubview(barBackground);
}

void markPurchased() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(NSString::make("1"), "PAY");
  defaults->synchronize();
}

}  // namespace PurchaseScreenSupport
