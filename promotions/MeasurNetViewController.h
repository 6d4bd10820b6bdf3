#pragma once
// The Wi-Fi speed-test screen. For now an empty screen with a back button; the caller pushes it.
#include "main/base/JVViewController.h"

class MeasurNetViewController : public JVViewController {
  VELNORIA_OBJECT(MeasurNetViewController, JVViewController)
 public:
  MeasurNetViewController() = default;
  void viewDidLoad() override { addNavigationBackButton(); }
};
