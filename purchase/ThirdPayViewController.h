#pragma once
// The Alipay and WeChat Pay purchase screen, opened with a pay source; the caller pushes it.
#include "purchase/PurchaseScreen.h"

class ThirdPayViewController : public PurchaseScreen {
  VELNORIA_OBJECT(ThirdPayViewController, PurchaseScreen)
 public:
  // initWithFramSource:.
  explicit ThirdPayViewController(std::string framSource) : PurchaseScreen(std::move(framSource)) {}

  // Opened right after a sign-in: the back button then goes to the navigation root, past the
  // sign-in screen beneath.
  bool isFromLogin() const { return isFromLogin_; }
  void setIsFromLogin(bool isFromLogin) { isFromLogin_ = isFromLogin; }

  // The back button's action.
  void goBack() {
    auto nav = navigationController();
    if (!nav) return;
    if (isFromLogin_) {
      nav->popToRootViewControllerAnimated(true);
    } else {
      nav->popViewControllerAnimated(true);
    }
  }

  static void registerMethods(platform::MethodTable<ThirdPayViewController>& t) {
    t.method("popViewController", &ThirdPayViewController::goBack);
  }

 private:
  bool isFromLogin_ = false;
};
