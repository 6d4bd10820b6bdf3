#pragma once
// The first-run guide: three full-screen pages in a paging scroll view; the last page has a
// button, and a left swipe on it, that close the guide. The main screen shows it once, on the
// first launch after installation.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIKit.h"

class FirstGuideView : public UIView, public UIScrollViewDelegate {
  VELNORIA_OBJECT(FirstGuideView, UIView)
 public:
  // The view tag of the guide.
  static constexpr std::int64_t kTag = 12011;

  // Built for the main screen's bounds.
  FirstGuideView();

  // Both remove the guide from its superview.
  void onPressButton();
  void onSwipLeft(const Id& recognizer);

  const std::vector<std::string>& pageImageArr() const { return pageImageArr_; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  // The closing button on the last page, and the swipe that closes it.
  const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }
  const std::shared_ptr<UISwipeGestureRecognizer>& swipe() const { return swipe_; }

  // Properties that nothing sets or reads.
  std::shared_ptr<UIView> holeView;
  std::shared_ptr<UIView> circleView;
  std::shared_ptr<UIButton> doneButton;

  void didMoveToSuperview() override;

 private:
  std::vector<std::string> pageImageArr_;
  std::shared_ptr<UIScrollView> scrollView_;
  std::shared_ptr<UIButton> closeButton_;
  std::shared_ptr<UISwipeGestureRecognizer> swipe_;
  // Actions hold this token weakly: they act only while the guide lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
