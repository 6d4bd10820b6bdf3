#pragma once
// A controller that allows every orientation; the present and dismiss helper's hidden
// temporary presenter on top of a form sheet.
#include <cstdint>

#include "platform/ui/UIKit.h"

class ZJAutoRotateViewController : public UIViewController {
  VELNORIA_OBJECT(ZJAutoRotateViewController, UIViewController)
 public:
  bool shouldAutorotate() const { return true; }
  bool shouldAutorotateToInterfaceOrientation(std::int64_t /*orientation*/) const { return true; }
  bool shouldAutomaticallyForwardRotationMethods() const { return true; }

  static void registerMethods(platform::MethodTable<ZJAutoRotateViewController>& t) {
    t.method("shouldAutorotate", &ZJAutoRotateViewController::shouldAutorotate);
    t.method("shouldAutorotateToInterfaceOrientation:", &ZJAutoRotateViewController::shouldAutorotateToInterfaceOrientation);
    t.method("shouldAutomaticallyForwardRotationMethods",
             &ZJAutoRotateViewController::shouldAutomaticallyForwardRotationMethods);
  }
};
