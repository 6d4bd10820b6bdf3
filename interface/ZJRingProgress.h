#pragma once
// Progress shown as a ring: the view's own image (the progress image) shows only inside a
// ring-shaped mask that runs clockwise from the top to the progress angle, optionally with
// rounded ends; an optional spot image turns around the centre at a speed that grows at every
// update. Nothing here starts a timer: the owner passes the time of each frame to
// displayUpdate.
//
// ZJTaskRingProgress combines two rings: the normal one, and a high-speed one shown for a short
// burst with a cross-fade, whose spot accelerates; it can keep a small view on the normal
// ring's progress end point.
#include <memory>

#include "platform/ui/UIKit.h"

class ZJRingProgress;

// The delegate's messages travel by name; each is optional and sent only when answered. The
// ring sends the last two; nothing sends the first.
namespace ZJRingProgressDelegate {
inline constexpr const char* kDidBeginAnimation = "ZJRingProgressDidBeginAnimation:";
inline constexpr const char* kDidStopAnimation = "ZJRingProgressDidStopAnimation:";
inline constexpr const char* kDidRedraw = "ZJRingProgressDidRedraw:";
}  // namespace ZJRingProgressDelegate

class ZJRingProgress : public UIImageView {
  VELNORIA_OBJECT(ZJRingProgress, UIImageView)
 public:
  ZJRingProgress();
  explicit ZJRingProgress(const CGRect& frame);
  // initWithImage: and initWithImage:highlightedImage:.
  explicit ZJRingProgress(const std::shared_ptr<UIImage>& image);
  ZJRingProgress(const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIImage>& highlightedImage);
  // initWithCoder:, for a ring a layout file decodes: the base initialisation, then the defaults.
  static std::shared_ptr<ZJRingProgress> initWithCoder(const Id& coder);

  double progress() const { return progress_; }
  // A new value is stored capped at 1 and the ring redrawn.
  void setProgress(double progress);
  double ringWidth() const { return ringWidth_; }
  void setRingWidth(double width);
  bool isRoundEnd() const { return isRoundEnd_; }
  void setIsRoundEnd(bool r) { isRoundEnd_ = r; }
  bool headRoundEnd() const { return headRoundEnd_; }
  void setHeadRoundEnd(bool r) { headRoundEnd_ = r; }
  bool tailRoundEnd() const { return tailRoundEnd_; }
  void setTailRoundEnd(bool r) { tailRoundEnd_ = r; }
  double spotSpeed() const { return spotSpeed_; }
  void setSpotSpeed(double s) { spotSpeed_ = s; }
  double accelerate() const { return accelerate_; }
  void setAccelerate(double a) { accelerate_ = a; }
  double spotAnimationDuration() const { return spotAnimationDuration_; }
  void setSpotAnimationDuration(double d) { spotAnimationDuration_ = d; }
  double defaultSpotAngle() const { return defaultSpotAngle_; }
  // Also turns the spot to that angle.
  void setDefaultSpotAngle(double angle);
  // Not kept.
  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& d) { delegate_ = d; }

  void setProgressImage(std::shared_ptr<UIImage> image) { setImage(std::move(image)); }
  // A spot image shows over the whole bounds, replacing an earlier spot; null removes it.
  void setSpotImage(const std::shared_ptr<UIImage>& image);
  const std::shared_ptr<UIImageView>& spotView() const { return spotView_; }
  double spotAngle() const { return angle_; }

  void setFrame(const CGRect& frame) override;
  // The point on the middle of the ring at the progress angle.
  CGPoint currentEndPoint() const;
  // Shows the ring from the tail to the head (fractions of a turn) without changing the progress.
  void setRingWithHeadAndTail(double head, double tail);
  // Advances the spot by the seconds since the last update.
  void displayUpdate(double seconds);

 private:
  void _init();
  void redraw();
  void tell(const char* message);
  // The angle of a fraction of a turn: 0 at the top, clockwise.
  static double angleOf(double fraction);

  double progress_ = 0;
  double ringWidth_ = 0;
  bool isRoundEnd_ = false;
  bool headRoundEnd_ = false;
  bool tailRoundEnd_ = false;
  double spotSpeed_ = 2;
  double accelerate_ = 0;
  double spotAnimationDuration_ = 0;
  double defaultSpotAngle_ = 0;
  WeakId delegate_;
  std::shared_ptr<UIImageView> spotView_;
  double angle_ = 0;
  double passedTime_ = 0;
};

class ZJTaskRingProgress : public UIImageView {
  VELNORIA_OBJECT(ZJTaskRingProgress, UIImageView)
 public:
  static constexpr double kCrossFadeDuration = 1;
  static constexpr double kBurstDuration = 2.5;

  ZJTaskRingProgress();
  explicit ZJTaskRingProgress(const CGRect& frame);
  static std::shared_ptr<ZJTaskRingProgress> initWithCoder(const Id& coder);

  // The normal ring (made at creation) and the high-speed ring (made on demand).
  void touchRingProgress();
  void touchHighSpeedRingProgress();
  const std::shared_ptr<ZJRingProgress>& ringProgress() const { return ringProgress_; }
  const std::shared_ptr<ZJRingProgress>& highSpeedRingProgress() const { return highSpeedRingProgress_; }
  bool isHighSpeed() const { return highSpeed_; }
  CGRect ringFrame() const { return ringFrame_; }

  bool updateBySelf() const { return updateBySelf_; }
  void setUpdateBySelf(bool u) { updateBySelf_ = u; }
  double ringOutsideRidius() const { return ringOutsideRidius_; }
  void setRingOutsideRidius(double r);
  double ringWidth() const { return ringWidth_; }
  void setRingWidth(double w);
  std::shared_ptr<UIImage> progressImage() const { return progressImage_; }
  void setProgressImage(std::shared_ptr<UIImage> image);
  std::shared_ptr<UIImage> spotImage() const { return spotImage_; }
  void setSpotImage(std::shared_ptr<UIImage> image);
  std::shared_ptr<UIImage> highSpeedProgressImage() const { return highSpeedProgressImage_; }
  void setHighSpeedProgressImage(std::shared_ptr<UIImage> image);
  std::shared_ptr<UIImage> highSpeedSpotImage() const { return highSpeedSpotImage_; }
  void setHighSpeedSpotImage(std::shared_ptr<UIImage> image);
  double progress() const { return progress_; }
  void setProgress(double p);
  void setRingWithHeadAndTail(double head, double tail);
  void setDefaultSpotAngle(double angle);
  void setHighSpeedDefaultSpotAngle(double angle);
  bool isRoundEnd() const;
  void setIsRoundEnd(bool r);
  bool headRoundEnd() const;
  void setHeadRoundEnd(bool r);
  bool tailRoundEnd() const;
  void setTailRoundEnd(bool r);
  std::shared_ptr<UIView> endPointAttachedView() const { return endPointAttachedView_; }
  void setEndPointAttachedView(std::shared_ptr<UIView> view);

  // Drives the high-speed ring during a burst, else the normal ring.
  void displayUpdate(double seconds);
  // Starts a burst when the high-speed ring exists and none runs.
  void startHighSpeedAnimation();

  // The rings' delegate messages.
  void ZJRingProgressDidBeginAnimation(const std::shared_ptr<ZJRingProgress>& ring);
  void ZJRingProgressDidStopAnimation(const std::shared_ptr<ZJRingProgress>& ring);
  void ZJRingProgressDidRedraw(const std::shared_ptr<ZJRingProgress>& ring);

  static void registerMethods(platform::MethodTable<ZJTaskRingProgress>& t);

 private:
  void initialize();
  // The view becomes its rings' delegate once it is shared.
  void adoptRings();
  void followEndPoint();

  std::shared_ptr<ZJRingProgress> ringProgress_;
  std::shared_ptr<ZJRingProgress> highSpeedRingProgress_;
  bool highSpeed_ = false;
  CGRect ringFrame_;
  bool updateBySelf_ = false;
  double ringOutsideRidius_ = 0;
  double ringWidth_ = 1;
  std::shared_ptr<UIImage> progressImage_, spotImage_, highSpeedProgressImage_, highSpeedSpotImage_;
  double progress_ = 0;
  std::shared_ptr<UIView> endPointAttachedView_;
};
