#pragma once
// A horizontally scrolling row of button segments, one of which is selected. Segments take
// equal widths or their titles' widths, division images may sit between neighbours, the control
// may be sized for a number of visible segments with left and right "more" arrows that show
// while there is more to scroll to, and a sliding image may mark the selection. Swipes on the
// control step the selection. Nothing lays the control out by itself: callers run
// requestLayout after changing settings or segments.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIKit.h"

// A segment button that never shows a highlighted state.
class SegmentedButton : public UIButton {
  VELNORIA_OBJECT(SegmentedButton, UIButton)
 public:
  using UIButton::UIButton;
  void setHighlighted(bool highlighted) override;
};

class ZJSegmentedControl : public UIControl, public UIScrollViewDelegate {
  VELNORIA_OBJECT(ZJSegmentedControl, UIControl)
 public:
  ZJSegmentedControl();
  explicit ZJSegmentedControl(const CGRect& frame);
  // initWithCoder:, for a control a layout file decodes: the base initialisation, then the defaults.
  static std::shared_ptr<ZJSegmentedControl> initWithCoder(const Id& coder);

  // ---- settings
  int numberOfSegments() const { return numberOfSegments_; }
  // Rebuilds the segments (and, with a division image, the divisions between them); the views
  // already in the scroll view stay until the next layout.
  void setNumberOfSegments(int n);
  std::int64_t selectedSegmentIndex() const { return selectedSegmentIndex_; }
  // -1 clears the selection; any other index outside the segments does nothing.
  void setSelectedSegmentIndex(std::int64_t index);
  bool segmentSizeIsEqual() const { return segmentSizeIsEqual_; }
  void setSegmentSizeIsEqual(bool e) { segmentSizeIsEqual_ = e; }
  float segmentWidth() const { return segmentWidth_; }
  void setSegmentWidth(float w) { segmentWidth_ = w; }
  UIEdgeInsets insets() const { return insets_; }
  void setInsets(UIEdgeInsets i) { insets_ = i; }
  CGSize selectedOffset() const { return selectedOffset_; }
  void setSelectedOffset(CGSize s) { selectedOffset_ = s; }
  std::shared_ptr<UIColor> titleColor() const { return titleColor_; }
  void setTitleColor(std::shared_ptr<UIColor> c) { titleColor_ = std::move(c); }
  std::shared_ptr<UIColor> selectedTitleColor() const { return selectedTitleColor_; }
  void setSelectedTitleColor(std::shared_ptr<UIColor> c) { selectedTitleColor_ = std::move(c); }
  float fontSize() const { return fontSize_; }
  void setFontSize(float s) { fontSize_ = s; }
  // The arrow and sliding-mark images live in their image views, made when first set.
  std::shared_ptr<UIImage> leftArrow() const;
  void setLeftArrow(std::shared_ptr<UIImage> image);
  std::shared_ptr<UIImage> rightArrow() const;
  void setRightArrow(std::shared_ptr<UIImage> image);
  float arrowGap() const { return arrowGap_; }
  void setArrowGap(float g) { arrowGap_ = g; }
  bool showMoreArrow() const { return showMoreArrow_; }
  void setShowMoreArrow(bool s) { showMoreArrow_ = s; }
  bool sizeToFitSegments() const { return sizeToFitSegments_; }
  void setSizeToFitSegments(bool s) { sizeToFitSegments_ = s; }
  float segmentMargin() const { return segmentMargin_; }
  void setSegmentMargin(float m) { segmentMargin_ = m; }
  std::shared_ptr<UIImage> divisionImage() const { return divisionImage_; }
  void setDivisionImage(std::shared_ptr<UIImage> i) { divisionImage_ = std::move(i); }
  int maxVisibleSegmnetNumber() const { return maxVisibleSegmnetNumber_; }
  void setMaxVisibleSegmnetNumber(int n) { maxVisibleSegmnetNumber_ = n; }
  bool animatedSlided() const { return animatedSlided_; }
  void setAnimatedSlided(bool a) { animatedSlided_ = a; }
  std::shared_ptr<UIImage> slidedImage() const;
  void setSlidedImage(std::shared_ptr<UIImage> image);
  // The class of new segments, a button class (SegmentedButton unless set).
  platform::ClassInfo* segmentClass() const { return segmentClass_; }
  void setSegmentClass(platform::ClassInfo* cls) { segmentClass_ = cls; }
  float titlePadding() const { return titlePadding_; }
  void setTitlePadding(float p) { titlePadding_ = p; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }

  // ---- segments
  void setImageSelectedImageWithTitleForSegmentAtIndex(std::shared_ptr<UIImage> image,
                                                       std::shared_ptr<UIImage> selectedImage,
                                                       const std::string& title, std::int64_t index);
  // Null outside the segments.
  std::shared_ptr<UIButton> segmentAtIndex(std::int64_t index) const;
  // The first of the segments whose normal title is the text; -1 when none.
  std::int64_t indexOfSegmentForTitle(const std::string& title) const;
  void requestLayout();
  // No selection, no segments or divisions, nothing in the scroll view, no arrows or mark on
  // screen; numberOfSegments keeps its value.
  void clear();
  // Scrolls the segment into view; an index outside the segments does nothing.
  void scrollToSegmentIndexAnimated(std::int64_t index, bool animated);
  void checkIfShowMoreArrow();

  // The parts, for whoever styles them further (null until made).
  const std::vector<std::shared_ptr<UIButton>>& segments() const { return segments_; }
  const std::vector<std::shared_ptr<UIImageView>>& divisions() const { return divisions_; }
  const std::shared_ptr<UIImageView>& leftArrowView() const { return leftArrowView_; }
  const std::shared_ptr<UIImageView>& rightArrowView() const { return rightArrowView_; }
  const std::shared_ptr<UIImageView>& slidedView() const { return slidedView_; }

  void scrollViewDidScroll(UIScrollView&) override { checkIfShowMoreArrow(); }

 private:
  void _init();
  // The control becomes its scroll view's delegate once it is shared.
  void adoptScrollView();
  void segmentClicked(UIControl& segment);
  void handleSwipe(UIGestureRecognizer& recognizer);
  std::shared_ptr<UIButton> makeSegment() const;
  static std::shared_ptr<UIImageView> arrowView(std::shared_ptr<UIImageView>& slot, std::shared_ptr<UIImage> image);
  std::shared_ptr<UIImageView>& touchSlidedView();
  void applyTitleInsets(std::int64_t selected, std::int64_t old);

  int numberOfSegments_ = 0;
  std::int64_t selectedSegmentIndex_ = -1;
  bool segmentSizeIsEqual_ = true;
  float segmentWidth_ = 0;
  UIEdgeInsets insets_;
  CGSize selectedOffset_;
  std::shared_ptr<UIColor> titleColor_;
  std::shared_ptr<UIColor> selectedTitleColor_;
  float fontSize_ = 15;
  float arrowGap_ = 0;
  bool showMoreArrow_ = false;
  bool sizeToFitSegments_ = false;
  float segmentMargin_ = 0;
  std::shared_ptr<UIImage> divisionImage_;
  int maxVisibleSegmnetNumber_ = 0;
  bool animatedSlided_ = false;
  platform::ClassInfo* segmentClass_ = nullptr;
  float titlePadding_ = 3;

  std::shared_ptr<UIScrollView> scrollView_;
  std::vector<std::shared_ptr<UIButton>> segments_;
  std::vector<std::shared_ptr<UIImageView>> divisions_;
  std::shared_ptr<UIImageView> leftArrowView_, rightArrowView_, slidedView_;
  std::shared_ptr<UISwipeGestureRecognizer> leftSwipe_, rightSwipe_;
  bool adopted_ = false;
};
