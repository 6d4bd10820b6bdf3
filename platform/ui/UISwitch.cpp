#include "platform/ui/UISwitch.h"

UISwitch::UISwitch() : UISwitch(CGRectZero) {}

UISwitch::UISwitch(const CGRect& frame) : UIControl(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight)) {}

bool UISwitch::simulateTap() {
  auto keep = self();
  if (!UIControl::simulateTap()) return false;
  on_ = !on_;
  sendActionsForControlEvents(UIControlEventValueChanged);
  return true;
}

CGSize UISwitch::sizeThatFits(CGSize) const { return {kWidth, kHeight}; }

void UISwitch::setFrame(const CGRect& frame) {
  UIControl::setFrame(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight));
}

void UISwitch::describeDetails(std::string& out) const {
  out += on_ ? "; on" : "; off";
  UIControl::describeDetails(out);
}
