#pragma once
// The speed dial of the main screen: the line's bandwidth before a speed-up (`origin`) and the
// attainable one (`max`) on one circular gauge, in one of five display states, each move
// animated (needle, ring sweeps, counting speed label, breathing glow). Requests that arrive
// while an animation runs wait in a queue and run one after another.
//
//   auto dial = std::make_shared<ZJDialView>(CGRectMake(0, 0, 320, 320));
//   dial->setOperator("Telecom");
//   dial->setOriginSpeedMaxSpeed(40, 100);   // marks 0M 40M 60M 80M 100M
//   dial->setToState(ZJDialViewState::unaccelerate);
//   dial->setToState(ZJDialViewState::accelerating);   // waits until the needle reaches 40M
//
// Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "main/QYAnimateLabel.h"
#include "main/QYCircleView.h"
#include "platform/ui/UIKit.h"

class ZJDialView;

// The dial's display state, a signed 64-bit integer; a value above 4 is stored without a look.
enum class ZJDialViewState : std::int64_t {
  standby = 0,
  unaccelerate = 1,
  accelerating = 2,
  accelerated = 3,
  disable = 4,
};

// Told when a needle movement of the dial ends, with the dial's state at that moment.
class ZJDialViewAnimationDelegate {
 public:
  virtual ~ZJDialViewAnimationDelegate() = default;
  virtual void dialViewEndAnimationWithState(ZJDialView& dialView, ZJDialViewState state) = 0;
};

class ZJDialView : public UIView, public CAAnimationDelegate {
  VELNORIA_OBJECT(ZJDialView, UIView)
 public:
  // Laid out for a square frame; starts in the standby state with its fade cycle running.
  explicit ZJDialView(const CGRect& frame);
  ~ZJDialView() override;

  // Requests a display state (0 standby, 1 unaccelerated, 2 accelerating, 3 accelerated,
  // 4 disabled); a value above 4 is only stored.
  void setToState(ZJDialViewState state);
  // Stores both speeds (Mbit/s); unless max is 0, writes the five scale marks.
  void setOriginSpeedMaxSpeed(std::int64_t origin, std::int64_t max);
  void setOperator(const std::string& name);
  // The speed label counts to `speed` over `duration` seconds.
  void setCurrentSpeedDuration(std::int64_t speed, double duration);

  // ---- fields
  std::int64_t origin() const { return origin_; }
  void setOrigin(std::int64_t v) { origin_ = v; }
  std::int64_t max() const { return max_; }
  void setMax(std::int64_t v) { max_ = v; }
  double currentRadians() const { return currentRadians_; }
  void setCurrentRadians(double r) { currentRadians_ = r; }
  bool isAnimating() const { return isAnimating_; }
  void setIsAnimating(bool v) { isAnimating_ = v; }
  bool isStandby() const { return isStandby_; }
  void setIsStandby(bool v) { isStandby_ = v; }
  ZJDialViewState state() const { return state_; }
  // Stores the state; the dial watches its own state ("self.state") and stops the breathing
  // glow whenever the state leaves 1.
  void setState(ZJDialViewState state);
  // Held weakly.
  std::shared_ptr<ZJDialViewAnimationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<ZJDialViewAnimationDelegate>& d) { delegate_ = d; }
  // The state requests waiting for the running animation, oldest first.
  const std::deque<ZJDialViewState>& animationQueue() const { return animationQueue_; }

  // ---- the parts, bottom to top
  const std::shared_ptr<UIImageView>& base() const { return base_; }
  const std::shared_ptr<UIImageView>& standBy() const { return standBy_; }
  const std::shared_ptr<QYCircleView>& scaleMarkUnacc() const { return scaleMarkUnacc_; }
  const std::shared_ptr<UIImageView>& unacc() const { return unacc_; }
  const std::shared_ptr<QYCircleView>& scaleMarkAccIng() const { return scaleMarkAccIng_; }
  // A new "dial_accelerator" image view on the bounds at every call (the dial calls it once).
  std::shared_ptr<UIImageView> scaleMark() const;
  const std::shared_ptr<QYCircleView>& acceleratingView() const { return acceleratingView_; }
  const std::shared_ptr<UILabel>& mark1() const { return mark1_; }
  const std::shared_ptr<UILabel>& mark2() const { return mark2_; }
  const std::shared_ptr<UILabel>& mark3() const { return mark3_; }
  const std::shared_ptr<UILabel>& mark4() const { return mark4_; }
  const std::shared_ptr<UILabel>& mark5() const { return mark5_; }
  const std::shared_ptr<UIImageView>& watchHand() const { return watchHand_; }
  const std::shared_ptr<QYAnimateLabel>& currentSpeedLabel() const { return currentSpeedLabel_; }
  const std::shared_ptr<UILabel>& operatorLabel() const { return operatorLabel_; }
  const std::shared_ptr<QYCircleView>& breathLayer() const { return breathLayer_; }
  // Made on first use.
  const std::shared_ptr<UIImageView>& disable();

  // ---- internal operations
  // One round of the standby fade: in (glow, then face), and out again while standby lasts.
  void doCycleAnimationInStandByState();
  // Runs the oldest waiting request.
  void checkAndDoAnimationQueue();
  // Turns `view` to `angle` (radians, clockwise) over `duration` with the named timing
  // function; at once for a duration of 0 or less.
  void rotateViewToDurationOption(const std::shared_ptr<UIView>& view, double angle, double duration,
                                  const std::string& option);
  std::shared_ptr<UILabel> createLabelAtIndex(std::int64_t index);
  // The mark's text: all but the last character large, the last (the unit) small.
  std::shared_ptr<NSAttributedString> attributedStringWithStringIndex(const std::string& text, std::int64_t index);
  void setLabelsHiddenWithAnimated(bool hidden, bool animated);
  void showBreathLayer(bool on);
  void animationDidStopFinished(CAAnimation& animation, bool finished) override;
  void observeValueForKeyPathOfObjectChangeContext(const std::string& keyPath, const Id& object,
                                                   const std::shared_ptr<NSDictionary>& change, void* context);

 private:
  void transition(ZJDialViewState from, ZJDialViewState to);
  void tellDelegate();
  // A callback that runs only while the dial lives (animation completions hold no dial).
  std::function<void(bool)> whileAlive(std::function<void()> action);

  std::int64_t origin_ = 0;
  std::int64_t max_ = 0;
  double currentRadians_ = 0;
  bool isAnimating_ = false;
  bool isStandby_ = false;
  ZJDialViewState state_ = ZJDialViewState::standby;
  std::weak_ptr<ZJDialViewAnimationDelegate> delegate_;
  std::deque<ZJDialViewState> animationQueue_;
  bool observingState_ = false;
  int requestDepth_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  std::shared_ptr<UIImageView> base_;
  std::shared_ptr<UIImageView> standBy_;
  std::shared_ptr<QYCircleView> scaleMarkUnacc_;
  std::shared_ptr<UIImageView> unacc_;
  std::shared_ptr<QYCircleView> scaleMarkAccIng_;
  std::shared_ptr<QYCircleView> acceleratingView_;
  std::shared_ptr<UILabel> mark1_, mark2_, mark3_, mark4_, mark5_;
  std::shared_ptr<UIImageView> watchHand_;
  std::shared_ptr<QYAnimateLabel> currentSpeedLabel_;
  std::shared_ptr<UILabel> operatorLabel_;
  std::shared_ptr<QYCircleView> breathLayer_;
  std::shared_ptr<UIImageView> disable_;
};
