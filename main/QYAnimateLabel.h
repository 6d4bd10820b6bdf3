#pragma once
// A label that counts from the number it shows to a target in steps of `unit` spread over a
// given time. The counting runs on the global queue and every text change is posted to the
// main queue; at most one count runs at a time, and a new target ends the running count at its
// next step.
//
//   auto speed = std::make_shared<QYAnimateLabel>(frame);
//   speed->setTextFormat("%.0fM"); speed->setUnit(1); speed->setCurrentNum(0);
//   speed->animateToDuration(60, 1.0);   // shows 1M, 2M, ... 60M, one every 1/60 s
//
// Use from the main thread; the flags the counting reads are atomic.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/UILabel.h"

class QYAnimateLabel : public UILabel {
  VELNORIA_OBJECT(QYAnimateLabel, UILabel)
 public:
  QYAnimateLabel();
  explicit QYAnimateLabel(const CGRect& frame);
  ~QYAnimateLabel() override;

  // Counts to `to` over `duration` seconds. A target the label already shows starts no count (a
  // running one still ends at its next step); a target less than one unit away, a unit of 0 or
  // a duration of 0 shows the target at once.
  void animateToDuration(double to, double duration);
  // Shows the number, unless a count is running and the number would not be on its way: while
  // counting up it is taken only while the shown number is below the target, counting down
  // only while it is above.
  void setCurrentNum(double number);
  double currentNum() const;
  // Ends the running count at its next step.
  void stop();
  // True while no count runs (or the running one is told to end).
  bool isStopped() const;

  std::int64_t type() const { return type_; }
  void setType(std::int64_t t) { type_ = t; }
  // A format with one floating-point placeholder ("%.0fM"); empty means "%f".
  const std::string& textFormat() const { return textFormat_; }
  void setTextFormat(std::string f) { textFormat_ = std::move(f); }
  double unit() const { return unit_; }
  void setUnit(double u) { unit_ = u; }

 private:
  struct Count;
  // The counting loop on the global queue: takes the count's lock (trying again every 0.01 s),
  // then steps.
  static void runCount(const std::shared_ptr<Count>& count, const std::weak_ptr<QYAnimateLabel>& label, double to,
                       double interval);
  static void countStep(const std::shared_ptr<Count>& count, const std::weak_ptr<QYAnimateLabel>& label, bool up,
                        double to, double interval);

  std::shared_ptr<Count> count_;  // shared with the counting loop
  double to_ = 0;
  std::int64_t type_ = 0;
  std::string textFormat_;
  double unit_ = 0;
};
