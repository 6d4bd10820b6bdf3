#pragma once
// The sign-in screen. With `isBuy` set it is to open the Alipay and WeChat Pay purchase screen
// itself after a successful sign-in. For now an empty screen with a back button; the caller
// pushes it.
#include "main/base/JVViewController.h"

class LoginViewController : public JVViewController {
  VELNORIA_OBJECT(LoginViewController, JVViewController)
 public:
  LoginViewController() = default;
  void viewDidLoad() override { addNavigationBackButton(); }

  bool isBuy() const { return isBuy_; }
  void setIsBuy(bool isBuy) { isBuy_ = isBuy; }

 private:
  bool isBuy_ = false;
};
