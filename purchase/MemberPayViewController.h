#pragma once
// The store purchase screen, opened with a pay source; the caller pushes it.
#include "purchase/PurchaseScreen.h"

class MemberPayViewController : public PurchaseScreen {
  VELNORIA_OBJECT(MemberPayViewController, PurchaseScreen)
 public:
  // initWithFramSource:.
  explicit MemberPayViewController(std::string framSource) : PurchaseScreen(std::move(framSource)) {}
};
