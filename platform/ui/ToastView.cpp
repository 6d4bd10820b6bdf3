/*
 * Builds two panels that fade in and out over other views: a short notice that goes through its
 * whole cycle by itself, and a progress cover that stays until it is hidden. Their animation
 * callbacks hold weak references, so a pending fade does not keep a view alive. The notice uses a
 * flag to pair each announcement that it went up with one that it has gone. The cover counts its
 * show and hide calls, so that the end of an old fade cannot undo a newer call.
 */
#include "platform/ui/ToastView.h"

#include "platform/ui/LayoutConstraints.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIWebView.h"

namespace {
constexpr double kToastPadding = 12;
constexpr double kToastFontSize = 14;
// The progress overlay's label: its height, and its gap below the indicator.
constexpr double kOverlayLabelHeight = 20;
constexpr double kOverlayLabelGap = 8;
}  // namespace

ToastView::ToastView(std::shared_ptr<UIImage> image, const std::string& text)
    : text_(text), image_(std::move(image)), label_(std::make_shared<UILabel>()) {
  label_->setFont(UIFont::systemFontOfSize(kToastFontSize));
  label_->setTextColor(UIColor::whiteColor());
  label_->setText(text);
  // The label must have its fitted size before the panel is measured around it. A label of 100 by
  // 17 gives a panel of 124 by 41; an image of 20 by 20 beside it makes that 150 by 44, with the
  // gap of 6.
  label_->sizeToFit();
  CGRect lf = label_->frame();
  double imageWidth = image_ ? image_->size().width : 0;
  double gap = imageWidth > 0 ? 6 : 0;
  double w = lf.size.width + imageWidth + gap + 2 * kToastPadding;
  double h = std::max(lf.size.height, image_ ? image_->size().height : 0.0) + 2 * kToastPadding;
  setFrame(CGRectMake(0, 0, w, h));
  label_->setFrame(CGRectMake(kToastPadding + imageWidth + gap, (h - lf.size.height) / 2, lf.size.width, lf.size.height));
  setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.75));
  layer()->setCornerRadius(6);
  setUserInteractionEnabled(false);
}

void ToastView::presentWithDurationSpeedInViewCompletion(double duration, double speed,
                                                         const std::shared_ptr<UIView>& view,
                                                         std::function<void()> completion) {
  // A toast that already has a superview stays there, whatever view is passed.
  if (view && !superview()) view->addSubview(selfAs<UIView>());
  if (!label_->superview()) addSubview(label_);
  std::weak_ptr<ToastView> weak = weakSelfAs<ToastView>();
  setAlpha(0);
  // Announced only when it is on a window and not already up, so presenting it again while it
  // shows does not announce it twice.
  if (window() && !up_) {
    up_ = true;
    platform::ui::tellScreenChange(platform::ui::ScreenChangeKind::ToastShown, selfAs<UIView>());
  }
  UIView::animateWithDurationAnimationsCompletion(
      speed, [weak] { if (auto me = weak.lock()) me->setAlpha(1); },
      [weak, duration, speed, completion = std::move(completion)](bool) mutable {
        // If the toast was destroyed during the fade-in, the completion runs at once, without the
        // wait or the fade-out, so the caller still hears the end.
        auto me = weak.lock();
        if (!me) {
          if (completion) completion();
          return;
        }
        // The time on screen is simply the delay before this second animation starts.
        UIView::animateWithDurationDelayOptionsAnimationsCompletion(
            speed, duration, 0, [weak] { if (auto m = weak.lock()) m->setAlpha(0); },
            [weak, completion = std::move(completion)](bool) {
              // Watchers hear that the toast is gone before the completion runs, as the completion
              // may remove it or present it again.
              if (auto m = weak.lock()) m->tellGone();
              if (completion) completion();
            });
      });
}

void ToastView::didMoveToWindow() {
  if (!window()) tellGone();
}

void ToastView::tellGone() {
  if (!up_) return;
  // Cleared before telling, so that a listener which takes the toast off its window does not set
  // off a second notice through didMoveToWindow.
  up_ = false;
  platform::ui::tellScreenChange(platform::ui::ScreenChangeKind::ToastGone, selfAs<UIView>());
}

ProgressOverlay::ProgressOverlay(const CGRect& frame)
    : UIView(frame),
      indicator_(std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge)),
      label_(std::make_shared<UILabel>()) {
  setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.6));
  label_->setTextColor(UIColor::whiteColor());
  label_->setTextAlignment(NSTextAlignmentCenter);
  layoutSubviews();
  setAlpha(0);
  setHidden(true);
}

std::string ProgressOverlay::labelText() const { return label_->text(); }

void ProgressOverlay::setLabelText(const std::string& text) {
  label_->setText(text);
  // Going between an empty and a filled text moves the indicator, so both frames are worked out
  // again.
  layoutSubviews();
}

void ProgressOverlay::layoutSubviews() {
  // The indicator and the label under it (when it has a text) stand together in the middle.
  const CGRect b = bounds();
  const CGSize spinner = indicator_->bounds().size;
  // In bounds 200 high, a 36 high indicator with a text starts at 100 - (36 + 28) / 2 = 68 and the
  // label at 112. Without a text the indicator starts at 82.
  const double below = label_->text().empty() ? 0 : kOverlayLabelGap + kOverlayLabelHeight;
  const double top = CGRectGetMidY(b) - (spinner.height + below) / 2;
  indicator_->setFrame(CGRectMake(CGRectGetMidX(b) - spinner.width / 2, top, spinner.width, spinner.height));
  label_->setFrame(CGRectMake(b.origin.x, top + spinner.height + kOverlayLabelGap, b.size.width, kOverlayLabelHeight));
}

void ProgressOverlay::showAnimated(bool animated) {
  if (!indicator_->superview()) addSubview(indicator_);
  if (!label_->superview()) addSubview(label_);
  indicator_->startAnimating();
  // Makes the completion of any hide still fading out of date, so it will not hide the overlay
  // again.
  ++generation_;
  shown_ = true;
  setHidden(false);
  // Without a superview there is nothing to cover, and the overlay keeps its present frame.
  if (auto over = superview()) {
    // It covers its superview now, and whatever size the superview takes later (a screen's view
    // is laid out under its navigation bar after it loads).
    UIViewConstraints::remakeConstraints(selfAs<UIView>(), [&](ConstraintMaker& make) { make.edges().equalTo(over); });
    setFrame(over->bounds());
    layoutIfNeeded();
    over->bringSubviewToFront(selfAs<UIView>());
  }
  std::weak_ptr<ProgressOverlay> weak = weakSelfAs<ProgressOverlay>();
  UIView::animateWithDurationAnimations(animated ? 0.3 : 0, [weak] { if (auto me = weak.lock()) me->setAlpha(1); });
}

void ProgressOverlay::hideAnimated(bool animated) {
  shown_ = false;
  // A show followed by a hide makes this 2; another show during the fade makes it 3, so the
  // completion holding 2 does nothing. shown_ is already false while the overlay is still fading.
  std::uint64_t gen = ++generation_;
  std::weak_ptr<ProgressOverlay> weak = weakSelfAs<ProgressOverlay>();
  UIView::animateWithDurationAnimationsCompletion(
      animated ? 0.3 : 0, [weak] { if (auto me = weak.lock()) me->setAlpha(0); },
      [weak, gen](bool) {
        auto me = weak.lock();
        if (!me || me->generation_ != gen) return;  // shown again meanwhile
        me->setHidden(true);
        me->indicator_->stopAnimating();
        if (me->removeFromSuperViewOnHide) me->removeFromSuperview();
      });
}
