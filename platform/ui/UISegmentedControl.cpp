#include "platform/ui/UISegmentedControl.h"

#include <cmath>

#include "platform/core/ThreadChecks.h"

UISegmentedControl::UISegmentedControl() : UISegmentedControl(std::vector<std::string>{}) {}

UISegmentedControl::UISegmentedControl(const std::vector<std::string>& titles)
    : UIControl(CGRectMake(0, 0, kSegmentWidth * static_cast<CGFloat>(titles.size()), kHeight)) {
  for (const auto& t : titles) segments_.push_back({t, true});
}

std::string UISegmentedControl::titleForSegmentAtIndex(std::int64_t index) const {
  if (index < 0 || index >= numberOfSegments()) return {};
  return segments_[static_cast<std::size_t>(index)].title;
}

void UISegmentedControl::setTitleForSegmentAtIndex(const std::string& title, std::int64_t index) {
  if (index < 0 || index >= numberOfSegments()) return;
  segments_[static_cast<std::size_t>(index)].title = title;
}

void UISegmentedControl::insertSegmentWithTitleAtIndexAnimated(const std::string& title, std::int64_t index, bool) {
  if (index < 0) index = 0;
  if (index > numberOfSegments()) index = numberOfSegments();
  segments_.insert(segments_.begin() + index, Segment{title, true});
  if (selected_ >= index) ++selected_;
}

void UISegmentedControl::removeAllSegments() {
  segments_.clear();
  selected_ = UISegmentedControlNoSegment;
}

void UISegmentedControl::setSelectedSegmentIndex(std::int64_t index) {
  selected_ = index >= 0 && index < numberOfSegments() ? index : UISegmentedControlNoSegment;
}

bool UISegmentedControl::isEnabledForSegmentAtIndex(std::int64_t index) const {
  if (index < 0 || index >= numberOfSegments()) return false;
  return segments_[static_cast<std::size_t>(index)].enabled;
}

void UISegmentedControl::setEnabledForSegmentAtIndex(bool enabled, std::int64_t index) {
  if (index < 0 || index >= numberOfSegments()) return;
  segments_[static_cast<std::size_t>(index)].enabled = enabled;
}

std::int64_t UISegmentedControl::segmentAtPoint(CGPoint point) const {
  const CGRect b = bounds();
  if (segments_.empty() || !CGRectContainsPoint(b, point) || !(b.size.width > 0)) return -1;
  const double each = b.size.width / static_cast<double>(segments_.size());
  auto i = static_cast<std::int64_t>(std::floor((point.x - b.origin.x) / each));
  return i >= 0 && i < numberOfSegments() ? i : -1;
}

bool UISegmentedControl::tapSegment(std::int64_t index) {
  if (!isEnabled() || !isEnabledForSegmentAtIndex(index)) return false;
  auto keep = self();
  selected_ = index;
  sendActionsForControlEvents(UIControlEventValueChanged);
  if (momentary_) selected_ = UISegmentedControlNoSegment;
  return true;
}

bool UISegmentedControl::simulateTapOnSegment(std::int64_t index) {
  platform::assertMainThread();
  if (!canReceiveTouches()) return false;
  return tapSegment(index);
}

void UISegmentedControl::touchesBeganWithEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}

void UISegmentedControl::touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  if (touches.empty() || !touches.front()) return;
  tapSegment(segmentAtPoint(touches.front()->locationInView(this)));
}

void UISegmentedControl::describeDetails(std::string& out) const {
  UIControl::describeDetails(out);
  out += "; segments = (";
  for (std::size_t i = 0; i < segments_.size(); ++i) out += (i ? ", " : "") + UIDescriptionQuote(segments_[i].title);
  out += "); selected = " + std::to_string(selected_);
}
