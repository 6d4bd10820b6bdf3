#pragma once
// The dial test screen of the developer menu: a transparent navigation bar and one button for
// each of the dial's five states, whose actions do nothing.
#include "platform/ui/UIKit.h"

class ITCustomViewVC : public UIViewController {
  VELNORIA_OBJECT(ITCustomViewVC, UIViewController)
 public:
  ITCustomViewVC() = default;

  void viewDidLoad() override;

  void standby(const Id& sender);
  void unaccelerate(const Id& sender);
  void accelerating(const Id& sender);
  void accelerated(const Id& sender);
  void disable(const Id& sender);

  static void registerMethods(platform::MethodTable<ITCustomViewVC>& t) {
    t.method("standby:", &ITCustomViewVC::standby);
    t.method("unaccelerate:", &ITCustomViewVC::unaccelerate);
    t.method("accelerating:", &ITCustomViewVC::accelerating);
    t.method("accelerated:", &ITCustomViewVC::accelerated);
    t.method("disable:", &ITCustomViewVC::disable);
  }
};
