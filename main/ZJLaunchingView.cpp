/*
 * Covers the screen with a launch picture and a duration text, then takes itself away. The
 * constructor picks picture, font size and label position from the screen height and prepares the
 * two text styles that the duration line alternates between. Showing puts the view in a window and
 * starts a one-shot timer, which leads to the fade and the removal. Timer and fade completion hold
 * the view weakly, so neither keeps it alive.
 */
#include "main/ZJLaunchingView.h"

#include <cstdio>

#include "foundation/UIColor+X.h"
#include "foundation/UIView+X.h"

namespace {
// 289 / 568 as a single-precision constant: the label's top as a share of the screen height.
constexpr float kLabelTopShare = 0.5088028311729431f;
constexpr const char* kFontName = "Source Han Sans CN";
}  // namespace

// Heights match exactly; any other, such as 736, gets the LaunchImage_6p look. The share gives
// about 289 for 568 and 339.4 for 667, while 480 takes a fixed 242 instead of its share of about
// 244.2.
ZJLaunchingView::Look ZJLaunchingView::lookForScreenHeight(std::int64_t height) {
  const float share = static_cast<float>(height) * kLabelTopShare;
  switch (height) {
    case 667: return {"LaunchImage_6", 15, share};
    case 568: return {"LaunchImage_5s", 15, share};
    case 480: return {"LaunchImage_4s", 13, 242};
    default: return {"LaunchImage_6p", 15, share};
  }
}

ZJLaunchingView::ZJLaunchingView() : UIView(UIScreen::mainScreen()->bounds()) {
  const Look look = lookForScreenHeight(static_cast<std::int64_t>(UIScreen::mainScreen()->bounds().size.height));

  launchImageView_ = std::make_shared<UIImageView>(bounds());
  launchImageView_->setImage(UIImage::imageNamed(look.image));
  addSubview(launchImageView_);

  accLabel_ = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 50));
  accLabel_->setCenter(CGPointMake(UIViewX::width(*this) / 2, accLabel_->center().y));
  UIViewX::setTop(*accLabel_, look.labelTop);
  accLabel_->setTextAlignment(NSTextAlignmentCenter);
  // Zero lifts the line limit; the duration text contains a line break and needs two lines.
  accLabel_->setNumberOfLines(0);
  accLabel_->setFont(UIFont::systemFontOfSize(look.fontSize));
  addSubview(accLabel_);

  auto font = UIFont::fontWithNameSize(kFontName, look.fontSize);
  normalAttribute_ = {{NSForegroundColorAttributeName, UIColorX::colorWithHexString("#333333")},
                      {NSFontAttributeName, font}};
  numberAttribute_ = {{NSForegroundColorAttributeName, UIColorX::colorWithHexString("#00a8ff")},
                      {NSFontAttributeName, font}};
}

void ZJLaunchingView::accelerateHourMinutesSecond(std::int64_t hour, std::int64_t minutes, std::int64_t second) {
  // The cast matches "%d", and an int takes at most 11 characters, so the buffer holds either
  // format's result.
  auto format = [](const char* f, std::int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, f, static_cast<int>(v));
    return std::string(buf);
  };
  auto text = NSMutableAttributedString::make();
  auto add = [&](const std::string& part, const NSAttributedString::Attributes& attributes) {
    text->appendAttributedString(*NSAttributedString::make(part, attributes));
  };
  add("墨桥上次为您提速\n", normalAttribute_);
  add(format("%d", hour), numberAttribute_);
  add("小时", normalAttribute_);
  add(format("%02d", minutes), numberAttribute_);
  add("分", normalAttribute_);
  add(format("%02d", second), numberAttribute_);
  add("秒", normalAttribute_);
  accLabel_->setAttributedText(text);
}

void ZJLaunchingView::show() {
  auto app = UIApplication::sharedApplication();
  std::shared_ptr<UIWindow> window = app->keyWindow();
  if (!window) {
    auto windows = app->windows();
    if (!windows.empty()) window = windows.front();
  }
  auto me = selfAs<ZJLaunchingView>();
  if (window && me) window->addSubview(me);
  std::weak_ptr<ZJLaunchingView> weak = me;
  // The stay time is read here, so setStayTime affects the overlay only when called before show.
  NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(stayTime_, false, [weak](NSTimer&) {
    if (auto overlay = weak.lock()) overlay->hide();
  });
}

void ZJLaunchingView::hide() {
  std::weak_ptr<NSObject> weak = self();
  UIView::animateWithDurationAnimationsCompletion(
      0.3, [this] { setAlpha(0); },
      [weak](bool) {
        // Removal waits for the completion, since detaching the view earlier would cut the fade
        // short.
        if (auto overlay = cast<UIView>(weak.lock())) overlay->removeFromSuperview();
      });
}
