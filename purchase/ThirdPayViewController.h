#pragma once
// The Alipay and WeChat Pay purchase screen, opened with a pay source; the caller pushes it.
#include "purchase/PurchaseScreen.h"

class ThirdPayViewController : public PurchaseScreen {
  VELNORIA_OBJECT(ThirdPayViewController, PurchaseScreen)
 public:
  // initWithFramSource:.
  explicit ThirdPayViewController(std::string framSource) : PurchaseScreen(std::move(framSource)) {}
};
