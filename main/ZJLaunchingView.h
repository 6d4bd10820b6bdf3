#pragma once
// The launch overlay: the launch picture over the whole screen for `stayTime` seconds (3), with
// one line telling how long the last speed-up lasted, then a 0.3-second fade, after which it
// removes itself.
//
//   auto overlay = std::make_shared<ZJLaunchingView>();
//   overlay->accelerateHourMinutesSecond(1, 5, 3);   // "墨桥上次为您提速\n1小时05分03秒"
//   overlay->show();                                 // on the key window; gone 3.3 s later
//
// Main thread only.
#include <cstdint>
#include <memory>

#include "platform/core/NSTimer.h"
#include "platform/ui/UIKit.h"

class ZJLaunchingView : public UIView {
  VELNORIA_OBJECT(ZJLaunchingView, UIView)
 public:
  // Built for the main screen's bounds: the picture and label chosen by the screen's height.
  ZJLaunchingView();

  // Writes the duration line (hours "%d", minutes and seconds "%02d", the numbers in blue).
  void accelerateHourMinutesSecond(std::int64_t hour, std::int64_t minutes, std::int64_t second);
  // Adds the overlay to the key window (else the first window) and schedules `hide` after
  // `stayTime` seconds.
  void show();
  // Fades the overlay out over 0.3 s, then removes it from its superview.
  void hide();

  double stayTime() const { return stayTime_; }
  void setStayTime(double t) { stayTime_ = t; }

  const std::shared_ptr<UIImageView>& launchImageView() const { return launchImageView_; }
  const std::shared_ptr<UILabel>& accLabel() const { return accLabel_; }
  const NSAttributedString::Attributes& normalAttribute() const { return normalAttribute_; }
  const NSAttributedString::Attributes& numberAttribute() const { return numberAttribute_; }

  // The picture, font size and label top for a screen height (whole points).
  struct Look {
    const char* image;
    CGFloat fontSize;
    float labelTop;
  };
  static Look lookForScreenHeight(std::int64_t height);

 private:
  std::shared_ptr<UIImageView> launchImageView_;
  std::shared_ptr<UILabel> accLabel_;
  NSAttributedString::Attributes normalAttribute_;
  NSAttributedString::Attributes numberAttribute_;
  double stayTime_ = 3.0;
};
