/*
 * Keeps a two-state control at one fixed size and paints it by hand. The constructor and setFrame
 * drop the size they are given, so the drawing can work from kWidth and kHeight instead of the
 * bounds. A tap runs the base control's touch first, and the value flips only when that reports
 * success.
 */
#include "platform/ui/UISwitch.h"

#include "platform/ui/CGContext.h"

UISwitch::UISwitch() : UISwitch(CGRectZero) {}

UISwitch::UISwitch(const CGRect& frame) : UIControl(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight)) {}

bool UISwitch::simulateTap() {
  // The action handlers may release the switch, so this reference holds it until the method
  // returns.
  auto keep = self();
  if (!UIControl::simulateTap()) return false;
  // Flipped before the actions go out, so a handler that reads isOn sees the new value.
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

void UISwitch::drawOwnContent(const CGRect&) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  const CGRect track = CGRectInset(CGRectMake(0, 0, kWidth, kHeight), 0.5, 0.5);
  // The half-point inset makes the track 50 by 30, and the radius of 15 turns its ends into half
  // circles.
  auto shape = UIBezierPath::bezierPathWithRoundedRectCornerRadius(track, track.size.height / 2);
  ctx->saveGState();
  if (!isEnabled()) ctx->setAlpha(ctx->alpha() * 0.5);
  ctx->beginPath();
  ctx->addPath(*shape);
  if (on_) {
    ctx->setFillColorWithColor(onTintColor_ ? onTintColor_ : UIColor::colorWithRedGreenBlueAlpha(0.3, 0.85, 0.39, 1));
    ctx->fillPath();
  } else {
    ctx->setFillColor(1, 1, 1, 1);
    ctx->fillPath();
    // Filling uses up the current path, so the shape is added again for the outline.
    ctx->beginPath();
    ctx->addPath(*shape);
    ctx->setStrokeColor(0.9, 0.9, 0.9, 1);
    ctx->setLineWidth(1.5);
    ctx->strokePath();
  }
  // The knob, with a soft shadow, at the left when off and the right when on.
  const CGFloat d = kHeight - 4;
  // The knob is 27 across with 2 points around it: x is 2 when off and 51 - 2 - 27 = 22 when on.
  const CGRect knob = CGRectMake(on_ ? kWidth - 2 - d : 2, 2, d, d);
  ctx->setShadowWithColor(CGSizeMake(0, 2), 3, UIColor::colorWithWhiteAlpha(0, 0.25));
  ctx->setFillColor(1, 1, 1, 1);
  ctx->beginPath();
  ctx->addEllipseInRect(knob);
  ctx->fillPath();
  ctx->restoreGState();
}
