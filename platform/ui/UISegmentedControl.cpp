/*
 * Keeps a list of titled segments and one selected index, finds the segment under a lifted touch,
 * and draws the row. Real and simulated taps meet in tapSegment, which changes the selection
 * before it sends the event. The selected index is either a valid position or -1, and the methods
 * that change the list or the selection keep it so. Hit testing and drawing each work out the
 * equal shares themselves, so a change of geometry belongs in both.
 */
#include "platform/ui/UISegmentedControl.h"

#include <cmath>

#include "platform/core/ThreadChecks.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/TextDrawing.h"

UISegmentedControl::UISegmentedControl() : UISegmentedControl(std::vector<std::string>{}) {}

// Three titles give a frame of 180 by 30. Segments inserted later share the width there is, as
// inserting leaves the frame alone.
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
  // Keeps the same segment selected: with 1 selected, an insert at 0 or 1 makes it 2, while an
  // insert at 2 leaves it. With no selection, -1 lies below every clamped index and stays.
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
  // The width test guards the division below and, written as a negation, also turns away NaN.
  if (segments_.empty() || !CGRectContainsPoint(b, point) || !(b.size.width > 0)) return -1;
  const double each = b.size.width / static_cast<double>(segments_.size());
  // With three segments over 180 points each is 60 wide, so a point 125 from the left edge gives
  // 2.08 and index 2. The origin is subtracted because bounds need not start at zero.
  auto i = static_cast<std::int64_t>(std::floor((point.x - b.origin.x) / each));
  return i >= 0 && i < numberOfSegments() ? i : -1;
}

bool UISegmentedControl::tapSegment(std::int64_t index) {
  // The segment check is also the range check: the -1 that segmentAtPoint gives for a miss is
  // refused here.
  if (!isEnabled() || !isEnabledForSegmentAtIndex(index)) return false;
  // An action may release the control, and members are still read after the send.
  auto keep = self();
  selected_ = index;
  sendActionsForControlEvents(UIControlEventValueChanged);
  // Must follow the send, or the actions of a momentary control would read no selection.
  if (momentary_) selected_ = UISegmentedControlNoSegment;
  return true;
}

bool UISegmentedControl::simulateTapOnSegment(std::int64_t index) {
  platform::assertMainThread();
  if (!canReceiveTouches()) return false;
  return tapSegment(index);
}

// Left empty so that the base class's handling does not run; the choice is made when the finger
// lifts.
void UISegmentedControl::touchesBeganWithEvent(const UITouchSet&, const std::shared_ptr<UIEvent>&) {}

void UISegmentedControl::touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
  // Only the first touch counts.
  if (touches.empty() || !touches.front()) return;
  tapSegment(segmentAtPoint(touches.front()->locationInView(this)));
}

void UISegmentedControl::describeDetails(std::string& out) const {
  UIControl::describeDetails(out);
  out += "; segments = (";
  for (std::size_t i = 0; i < segments_.size(); ++i) out += (i ? ", " : "") + UIDescriptionQuote(segments_[i].title);
  out += "); selected = " + std::to_string(selected_);
}

void UISegmentedControl::drawOwnContent(const CGRect&) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx || segments_.empty()) return;
  // A stroke is centred on its path, so the half-point inset keeps a one-point outline within the
  // bounds.
  const CGRect b = CGRectInset(bounds(), 0.5, 0.5);
  if (!(b.size.width > 0) || !(b.size.height > 0)) return;
  auto tint = tintColor();
  const CGFloat share = b.size.width / static_cast<CGFloat>(segments_.size());
  auto outline = UIBezierPath::bezierPathWithRoundedRectCornerRadius(b, 4);
  // The clip rounds the corners of the square fills. It is undone before the outline is stroked,
  // since it would cut off the outer half of that line.
  ctx->saveGState();
  if (!isEnabled()) ctx->setAlpha(ctx->alpha() * 0.5);
  ctx->beginPath();
  ctx->addPath(*outline);
  ctx->clip();
  if (selected_ >= 0 && selected_ < numberOfSegments()) {
    ctx->setFillColorWithColor(tint);
    ctx->fillRect(CGRectMake(b.origin.x + share * static_cast<CGFloat>(selected_), b.origin.y, share, b.size.height));
  }
  ctx->setFillColorWithColor(tint);
  // Starts at 1 to draw dividers between segments only, each one point wide and centred on the
  // boundary.
  for (std::size_t i = 1; i < segments_.size(); ++i)
    ctx->fillRect(CGRectMake(b.origin.x + share * static_cast<CGFloat>(i) - 0.5, b.origin.y, 1, b.size.height));
  ctx->restoreGState();
  ctx->saveGState();
  // Restoring the state dropped the earlier fade, so it is set again for the outline and titles.
  if (!isEnabled()) ctx->setAlpha(ctx->alpha() * 0.5);
  ctx->setStrokeColorWithColor(tint);
  ctx->beginPath();
  ctx->addPath(*outline);
  ctx->strokePath();
  auto font = UIFont::systemFontOfSize(13);
  platform::ui::TextDrawingOptions options;
  options.alignment = NSTextAlignmentCenter;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const bool selected = static_cast<std::int64_t>(i) == selected_;
    auto color = selected ? UIColor::whiteColor() : tint;
    if (!segments_[i].enabled) color = color->colorWithAlphaComponent(color->alphaComponent() * 0.4);
    // Four points are left free on each side: a share of 60 leaves 52 for the title.
    const CGRect cell = CGRectMake(b.origin.x + share * static_cast<CGFloat>(i) + 4, b.origin.y, share - 8, b.size.height);
    platform::ui::drawText(platform::ui::styledCharacters(segments_[i].title, font, color), cell, 1, options);
  }
  ctx->restoreGState();
}
