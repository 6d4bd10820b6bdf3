#pragma once
// The developer menu. For now an empty screen; nothing in the application opens it.
#include "platform/ui/UIKit.h"

class InternalTestVC : public UIViewController {
  VELNORIA_OBJECT(InternalTestVC, UIViewController)
 public:
  InternalTestVC() = default;
};
