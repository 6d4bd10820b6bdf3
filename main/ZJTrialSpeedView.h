#pragma once
// The chart shown in place of the dial when a trial speed-up has ended: a line artwork that
// falls from the trial speed to the normal speed, revealed from left to right, the two speeds
// at its ends and the maximum, average and minimum down its left side.
//
//   auto chart = std::make_shared<ZJTrialSpeedView>(screenWidth - 60);
//   chart->setMaxSpeedMinSpeed(50, 4);   // 50.0M, 27.0M, 4.0M; 50M and 4M at the ends
//   chart->stroke();                     // reveals the line over 1 s, then the end labels
//
// Main thread only.
#include <cstdint>
#include <memory>

#include "platform/ui/UIKit.h"

class ZJTrialSpeedView : public UIView, public CAAnimationDelegate {
  VELNORIA_OBJECT(ZJTrialSpeedView, UIView)
 public:
  // initWithWidth:: the background artwork at `width` (its own width when `width` is 0 or
  // less), keeping its aspect ratio, with 21 points free above and below.
  explicit ZJTrialSpeedView(double width);

  // Writes the five texts (speeds in Mbit/s).
  void setMaxSpeedMinSpeed(std::int64_t maxSpeed, std::int64_t minSpeed);
  // Reveals a new copy of the line from left to right over 1 s; then fades the end labels in.
  void stroke();

  const std::shared_ptr<UILabel>& mark1() const { return mark1_; }
  const std::shared_ptr<UILabel>& mark2() const { return mark2_; }
  const std::shared_ptr<UILabel>& mark3() const { return mark3_; }
  const std::shared_ptr<UILabel>& mark_max() const { return mark_max_; }
  const std::shared_ptr<UILabel>& mark_min() const { return mark_min_; }

  // The reveal's end.
  void animationDidStopFinished(CAAnimation& animation, bool finished) override;

 private:
  std::shared_ptr<UILabel> mark1_, mark2_, mark3_, mark_max_, mark_min_;
};
