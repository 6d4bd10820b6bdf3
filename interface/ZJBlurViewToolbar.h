#pragma once
// The toolbar a ZJBlurView borrows for its layer (the platform's toolbar blurs what lies behind
// it). On systems below version 7 and on a pad, the class's first use replaces its "drawRect:"
// with the empty ZJBlurViewToolbarDrawRect:, keeping the toolbar's own drawing under
// ZJBlurViewToolbarOrininalDrawRect:, so that these toolbars draw nothing.
#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

class ZJBlurViewToolbar : public UIToolbar {
  VELNORIA_OBJECT(ZJBlurViewToolbar, UIToolbar)
 public:
  ZJBlurViewToolbar() = default;
  explicit ZJBlurViewToolbar(const CGRect& frame) : UIToolbar(frame) {}

  void ZJBlurViewToolbarDrawRect(const Id& /*rect*/) {}
  void ZJBlurViewToolbarOrininalDrawRect(const Id& /*rect*/) {}

  static void registerMethods(platform::MethodTable<ZJBlurViewToolbar>& t);
};
