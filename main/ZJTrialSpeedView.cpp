/*
 * Draws a chart of a falling line whose layout scales with the view's width, and reveals the line
 * through an animated mask. The constructor sizes the view from the background artwork and places
 * five labels, the two at the line's ends still transparent. Filling in the speeds touches only
 * label texts, so it may come before or after the reveal. The reveal names the view as its
 * animation delegate, and the callback at its end fades the end labels in.
 */
#include "main/ZJTrialSpeedView.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "main/SpeedText.h"

namespace {

// A free function because the base class needs the frame before the view exists. Artwork of 320 by
// 200 at width 160 gives 100 points of picture plus two strips of 21, so a height of 142.
CGRect frameForWidth(double width) {
  const CGSize image = UIImage::imageNamed("trail_speed_back")->size();
  const double w = width > 0 ? width : image.width;
  // Artwork without a width (missing from the package) leaves only the free strips.
  const double artwork = image.width > 0 ? w * image.height / image.width : 0;
  return CGRectMake(0, 0, w, artwork + 42);
}

std::shared_ptr<UILabel> sideLabel(const CGRect& frame) {
  auto label = std::make_shared<UILabel>(frame);
  label->setTextColor(UIColor::whiteColor()->colorWithAlphaComponent(0.4));
  label->setFont(UIFont::systemFontOfSize(13));
  return label;
}

std::shared_ptr<UILabel> endLabel(CGPoint centre) {
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 50, 15));
  label->setCenter(centre);
  label->setTextColor(UIColor::whiteColor());
  label->setFont(UIFont::systemFontOfSize(15));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setAlpha(0);
  return label;
}

// "%.1fM" from 1 up; below that the thousandths, truncated, as "%ldk".
std::string valueText(double v) {
  char buf[64];
  if (v >= 1) {
    std::snprintf(buf, sizeof buf, "%.1fM", v);
  } else {
    // An average of 0.5 becomes "500k" and zero becomes "0k". Negative values also come this way,
    // and the lower bound keeps the cast within the range of long long.
    const double k = std::trunc(v * 1000);
    const double lowest = static_cast<double>(std::numeric_limits<long long>::min());
    std::snprintf(buf, sizeof buf, "%lldk",
                  k > lowest ? static_cast<long long>(k) : std::numeric_limits<long long>::min());
  }
  return buf;
}

}  // namespace

ZJTrialSpeedView::ZJTrialSpeedView(double width) : UIView(frameForWidth(width)) {
  const double W = frame().size.width;
  const double H = frame().size.height;
  auto background = std::make_shared<UIImageView>(CGRectMake(0, 21, W, H - 42));
  background->setImage(UIImage::imageNamed("trail_speed_back"));
  addSubview(background);

  // Offsets are written for a width of 320 and scaled: the first label's top is 15 at that width
  // and 18 at 160.
  mark1_ = sideLabel(CGRectMake(0, 21 - 6 * W / 320, 90, 12));
  mark2_ = sideLabel(CGRectMake(0, H / 2 - 15 * W / 320, 90, 12));
  mark3_ = sideLabel(CGRectMake(0, H - 21 - 12 - 15 * W / 320, 90, 12));
  mark_max_ = endLabel(CGPointMake(113 * W / 320, 10));
  mark_min_ = endLabel(CGPointMake(305 * W / 320, H - 10));
  for (const auto& l : {mark1_, mark2_, mark3_, mark_max_, mark_min_}) addSubview(l);
}

void ZJTrialSpeedView::setMaxSpeedMinSpeed(std::int64_t maxSpeed, std::int64_t minSpeed) {
  // Both speeds become float before the addition, so the integer sum cannot overflow and halves
  // survive: 50 and 5 give 27.5.
  const float average = (static_cast<float>(maxSpeed) + static_cast<float>(minSpeed)) * 0.5f;
  mark1_->setText(valueText(static_cast<double>(maxSpeed)));
  mark2_->setText(valueText(static_cast<double>(average)));
  mark3_->setText(valueText(static_cast<double>(minSpeed)));
  mark_max_->setText(speedtext::megabits(maxSpeed));
  mark_min_->setText(speedtext::megabits(minSpeed));
}

void ZJTrialSpeedView::stroke() {
  const CGRect b = bounds();
  const double W = b.size.width;
  const double H = b.size.height;

  auto band = CAShapeLayer::layer();
  band->setFrame(b);
  band->setStrokeColor(UIColor::blackColor());
  band->setFillColor(UIColor::grayColor()->colorWithAlphaComponent(0.4));
  // A stroke as thick as the view is high, drawn along its middle, covers the whole area. As a
  // mask only its opacity counts, so a strokeEnd of 0.5 uncovers the left half of the line.
  band->setLineWidth(H);
  auto path = UIBezierPath::bezierPath();
  path->moveToPoint(CGPointMake(0, H / 2));
  path->addLineToPoint(CGPointMake(W, H / 2));
  band->setPath(path);

  auto holder = CALayer::layer();
  holder->setFrame(b);
  auto line = std::make_shared<UIImageView>(CGRectMake(0, 21, W, H - 42));
  line->setImage(UIImage::imageNamed("trail_speed_line"));
  holder->addSublayer(line->layer());
  layer()->addSublayer(holder);
  holder->setMask(band);

  // The layer's own strokeEnd stays at its default of 1, so the line remains fully visible once
  // the animation is gone.
  auto reveal = CABasicAnimation::animationWithKeyPath("strokeEnd");
  reveal->setFromValue(NSNumber::make(0.0));
  reveal->setToValue(NSNumber::make(1.0));
  reveal->setDuration(1.0);
  // The pointer shares ownership with the view but points at its delegate base. Without a delegate
  // the end labels would stay transparent.
  if (auto me = self()) reveal->setDelegate(std::shared_ptr<CAAnimationDelegate>(me, this));
  band->addAnimationForKey(reveal, "");
}

// The finished flag is ignored, so an interrupted reveal brings the end labels in as well.
void ZJTrialSpeedView::animationDidStopFinished(CAAnimation&, bool) {
  UIView::animateWithDurationAnimations(0.3, [this] {
    mark_max_->setAlpha(1);
    mark_min_->setAlpha(1);
  });
}
