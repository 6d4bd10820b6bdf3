/*
 * Counts the screens that hold the shared pay facade, so that it starts with a screen's
 * startPayFacade and stops when the last holder calls stopPayFacade; the two calls have to be
 * paired. The rest picks and makes the purchase screen for a member, first by the remote pay
 * switch and then by the member's state, and gives the screens their common look and sizes.
 */
#include "purchase/PurchaseScreenSupport.h"

#include "foundation/UIColor+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/core/ThreadChecks.h"
#include "passport/MemberInfo.h"
#include "purchase/MemberPayViewController.h"
#include "purchase/ThirdPayViewController.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "service/VZTools.h"
#include "service/YJPrivateTools.h"

namespace PurchaseScreenSupport {

namespace {
// How many purchase screens hold the shared facade (main thread only); the count belongs to
// that one facade object.
struct FacadeHolders {
  // Weak, so the count does not keep the facade alive, and a facade that is gone locks to null
  // instead of matching a new one at the same address.
  std::weak_ptr<ZjPayAdapter> facade;
  int count = 0;
};
FacadeHolders& facadeHolders() {
  static FacadeHolders holders;
  return holders;
}
}  // namespace

std::shared_ptr<ZjPayAdapter> startPayFacade() {
  platform::assertMainThread();
  auto facade = ZjPayAdapter::instance();
  auto& holders = facadeHolders();
  // Another facade object than the counted one starts again from zero holders.
  if (holders.facade.lock() != facade) holders = {facade, 0};
  ++holders.count;
  facade->initZJPayWithSourceClientVersion(
      "ios_zebqo", platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString")));
  return facade;
}

void stopPayFacade(const std::shared_ptr<ZjPayAdapter>& facade) {
  if (!facade) return;
  platform::assertMainThread();
  if (!facade->pay_delegate()) facade->setPay_delegate(nullptr);
  // The screens still open keep using it: it stops with the last of them.
  auto& holders = facadeHolders();
  // With two holders the first stop takes the count from 2 to 1 and returns; the second takes it
  // to 0 and goes on to uninit. A facade that is not the counted one is stopped at once.
  if (holders.facade.lock() == facade && holders.count > 0 && --holders.count > 0) return;
  facade->uninitZjPay();
}

std::shared_ptr<ZjMemberIosAdapter> memberOf(const std::shared_ptr<LoginHelper>& helper) {
  auto member = helper ? helper->member() : nullptr;
  return member ? member : ZjMemberIosAdapter::instance();
}

std::shared_ptr<UIColor> brandColour() { return UIColorX::color255WithRedGreenBlue(16, 85, 134); }

CGFloat screenWidth() { return UIScreen::mainScreen()->bounds().size.width; }
CGFloat screenHeight() { return UIScreen::mainScreen()->bounds().size.height; }

void paintBrandBackground(UIViewController& screen) {
  screen.view()->setBackgroundColor(brandColour());
  screen.setEdgesForExtendedLayout(UIRectEdgeNone);
  // The view starts below the bar, so a y of -64 puts this strip behind it; it shows only while
  // the view does not clip its subviews.
  auto barBackground = std::make_shared<UIView>(CGRectMake(0, -64, UIScreen::mainScreen()->bounds().size.width, 64));
  barBackground->setBackgroundColor(brandColour());
  screen.view()->addSubview(barBackground);
}

void markPurchased() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(NSString::make("1"), "PAY");
  defaults->synchronize();
}

// With the switch on, an upgrade member who is not suspended still gets ThirdPay, and
// promptUpgrade plays no part.
PurchaseScreen purchaseScreenFor(ZjMemberIosAdapter& member, const std::string& suspendedPrompt, bool promptUpgrade) {
  if (VZTools::isPaySwitch()) {
    if (member.isVip() == MemberVipStatuses::suspended && MemberInfo::isUpgradeUser()) {
      YJPrivateTools::showPromptBox(suspendedPrompt);
      return PurchaseScreen::None;
    }
    return PurchaseScreen::ThirdPay;
  }
  if (MemberInfo::isUpgradeUser()) {
    if (promptUpgrade) YJPrivateTools::showPromptBox("iOS暂不支持付费升级,请到PC端完成会员升级");
    return PurchaseScreen::None;
  }
  return PurchaseScreen::MemberPay;
}

std::shared_ptr<UIViewController> makePurchaseScreen(PurchaseScreen kind, const std::string& paySource) {
  if (kind == PurchaseScreen::ThirdPay) return std::make_shared<ThirdPayViewController>(paySource);
  if (kind == PurchaseScreen::MemberPay) return std::make_shared<MemberPayViewController>(paySource);
  return nullptr;
}

}  // namespace PurchaseScreenSupport
