#pragma once
// The usage-instructions page. For now an empty screen with a back button; the caller pushes it.
#include "main/base/JVViewController.h"

class KnowUseInfoViewController : public JVViewController {
  VELNORIA_OBJECT(KnowUseInfoViewController, JVViewController)
 public:
  KnowUseInfoViewController() = default;
  void viewDidLoad() override { addNavigationBackButton(); }
};
