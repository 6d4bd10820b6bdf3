#pragma once
// A toast notice: a rounded dark panel with an optional image and one line of text. Presented
// in a view for a duration at an animation speed: it fades in over `speed` seconds, stays for
// `duration`, fades out over `speed`, then leaves its superview alone and calls the completion
// (its owner decides whether it goes). Everything runs on the platform clock. Whoever watches the
// screen (platform/ui/ScreenChanges.h) hears when a toast is put up on a window, and when it has
// left the picture: its fade-out ended, or it was taken off the window before.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"

class ToastView : public UIView {
  VELNORIA_OBJECT(ToastView, UIView)
 public:
  ToastView(std::shared_ptr<UIImage> image, const std::string& text);
  const std::string& text() const { return text_; }
  std::shared_ptr<UIImage> image() const { return image_; }

  // Fades in, stays `duration` seconds, fades out (each fade `speed` seconds), then completes.
  void presentWithDurationSpeedInViewCompletion(double duration, double speed, const std::shared_ptr<UIView>& view,
                                                std::function<void()> completion);

 protected:
  void didMoveToWindow() override;

 private:
  // Tells that the toast has left the picture, once for each time it was put up.
  void tellGone();
  std::string text_;
  std::shared_ptr<UIImage> image_;
  std::shared_ptr<UILabel> label_;
  bool up_ = false;  // put up on a window and not gone yet
};

class UIActivityIndicatorView;

// A progress overlay: a panel with a spinning activity indicator and a label under it, the two
// together in the middle of the panel, shown and hidden with a fade. Shown, it covers its
// superview's bounds. With removeFromSuperViewOnHide it leaves its superview once hidden.
class ProgressOverlay : public UIView {
  VELNORIA_OBJECT(ProgressOverlay, UIView)
 public:
  explicit ProgressOverlay(const CGRect& frame);
  std::string labelText() const;
  void setLabelText(const std::string& text);
  bool removeFromSuperViewOnHide = false;
  void showAnimated(bool animated);
  void hideAnimated(bool animated);
  bool isShown() const { return shown_; }

 protected:
  void layoutSubviews() override;

 private:
  std::shared_ptr<UIActivityIndicatorView> indicator_;
  std::shared_ptr<UILabel> label_;
  bool shown_ = false;
  std::uint64_t generation_ = 0;
};
