#pragma once
// A segmented control: a row of titled segments of equal width, one of which may be selected.
// A tap on an enabled segment of an enabled control selects it and sends the value-changed
// actions; a momentary control then forgets the selection again (the actions still read the
// tapped segment as selected). Setting the selection in code sends nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UIControl.h"

enum UISegmentedControlStyle : std::int64_t {
  UISegmentedControlStylePlain = 0,
  UISegmentedControlStyleBordered = 1,
  UISegmentedControlStyleBar = 2,
  UISegmentedControlStyleBezeled = 3,
};

inline constexpr std::int64_t UISegmentedControlNoSegment = -1;

class UISegmentedControl : public UIControl {
  VELNORIA_OBJECT(UISegmentedControl, UIControl)
 public:
  static constexpr CGFloat kSegmentWidth = 60;
  static constexpr CGFloat kHeight = 30;

  UISegmentedControl();
  // initWithItems: one segment for each title, sized kSegmentWidth each and kHeight high.
  explicit UISegmentedControl(const std::vector<std::string>& titles);

  std::int64_t numberOfSegments() const { return static_cast<std::int64_t>(segments_.size()); }
  // Empty outside the segments.
  std::string titleForSegmentAtIndex(std::int64_t index) const;
  void setTitleForSegmentAtIndex(const std::string& title, std::int64_t index);
  // At an index past the end, the segment is appended.
  void insertSegmentWithTitleAtIndexAnimated(const std::string& title, std::int64_t index, bool animated);
  void removeAllSegments();

  UISegmentedControlStyle segmentedControlStyle() const { return style_; }
  void setSegmentedControlStyle(UISegmentedControlStyle s) { style_ = s; }
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool m) { momentary_ = m; }

  // UISegmentedControlNoSegment when none is selected.
  std::int64_t selectedSegmentIndex() const { return selected_; }
  // An index outside the segments clears the selection.
  void setSelectedSegmentIndex(std::int64_t index);
  // Segments are enabled unless set; false outside the segments.
  bool isEnabledForSegmentAtIndex(std::int64_t index) const;
  void setEnabledForSegmentAtIndex(bool enabled, std::int64_t index);

  // The segment under a point of the control's own coordinates, or -1.
  std::int64_t segmentAtPoint(CGPoint point) const;
  // A finger's tap on a segment; false, and nothing sent, when the control or the segment is
  // disabled, the index is outside the segments or a touch cannot reach the control.
  bool simulateTapOnSegment(std::int64_t index);

  // A touch lifted over a segment taps it.
  void touchesBeganWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 protected:
  void describeDetails(std::string& out) const override;
  // The segments in equal shares of the width, outlined in the tint, the selected one filled
  // with it; titles in the tint (white on the selected segment), faded when disabled.
  void drawOwnContent(const CGRect& rect) override;

 private:
  struct Segment {
    std::string title;
    bool enabled = true;
  };
  bool tapSegment(std::int64_t index);
  std::vector<Segment> segments_;
  UISegmentedControlStyle style_ = UISegmentedControlStylePlain;
  bool momentary_ = false;
  std::int64_t selected_ = UISegmentedControlNoSegment;
};
