#pragma once
// A switch: on or off. A tap flips it and sends the value-changed actions; code that sets the
// value sends nothing.
#include "platform/ui/UIControl.h"

class UISwitch : public UIControl {
  VELNORIA_OBJECT(UISwitch, UIControl)
 public:
  // The platform's fixed size.
  static constexpr CGFloat kWidth = 51;
  static constexpr CGFloat kHeight = 31;

  UISwitch();
  // initWithFrame:: the origin is kept, the size is always the switch's own.
  explicit UISwitch(const CGRect& frame);

  // The track's colour when on (null: the platform's green).
  std::shared_ptr<UIColor> onTintColor() const { return onTintColor_; }
  void setOnTintColor(std::shared_ptr<UIColor> c) { onTintColor_ = std::move(c); }
  bool isOn() const { return on_; }
  void setOn(bool on) { on_ = on; }
  void setOnAnimated(bool on, bool /*animated*/) { setOn(on); }

  // Touch down, touch up inside, then the value flips and the value-changed actions go out.
  bool simulateTap() override;
  CGSize sizeThatFits(CGSize size) const override;
  void setFrame(const CGRect& frame) override;

 protected:
  void describeDetails(std::string& out) const override;
  // The rounded track (filled when on, outlined when off) and the round knob at its side.
  void drawOwnContent(const CGRect& rect) override;

 private:
  bool on_ = false;
  std::shared_ptr<UIColor> onTintColor_;
};
