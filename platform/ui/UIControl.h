#pragma once
// Controls (enabled, selected and highlighted states; target-action for control events) and
// buttons (title, title colour, image and background image per state; edge insets).
//
// Targets are not kept. An action whose name ends with a colon gets the control as its argument
// ("action:forEvent:" also an event, null here); a null target sends the action up the
// responder chain to the first object that answers it. simulateTap() is the tap of a finger:
// nothing happens on a disabled control or one a touch cannot reach.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NSAttributedString.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIView.h"

using UIControlState = std::uint64_t;
inline constexpr UIControlState UIControlStateNormal = 0;
inline constexpr UIControlState UIControlStateHighlighted = 1 << 0;
inline constexpr UIControlState UIControlStateDisabled = 1 << 1;
inline constexpr UIControlState UIControlStateSelected = 1 << 2;

using UIControlEvents = std::uint64_t;
inline constexpr UIControlEvents UIControlEventTouchDown = 1 << 0;
inline constexpr UIControlEvents UIControlEventTouchDownRepeat = 1 << 1;
inline constexpr UIControlEvents UIControlEventTouchDragInside = 1 << 2;
inline constexpr UIControlEvents UIControlEventTouchDragOutside = 1 << 3;
inline constexpr UIControlEvents UIControlEventTouchDragEnter = 1 << 4;
inline constexpr UIControlEvents UIControlEventTouchDragExit = 1 << 5;
inline constexpr UIControlEvents UIControlEventTouchUpInside = 1 << 6;
inline constexpr UIControlEvents UIControlEventTouchUpOutside = 1 << 7;
inline constexpr UIControlEvents UIControlEventTouchCancel = 1 << 8;
inline constexpr UIControlEvents UIControlEventValueChanged = 1 << 12;
inline constexpr UIControlEvents UIControlEventEditingDidBegin = 1 << 16;
inline constexpr UIControlEvents UIControlEventEditingChanged = 1 << 17;
inline constexpr UIControlEvents UIControlEventEditingDidEnd = 1 << 18;
inline constexpr UIControlEvents UIControlEventEditingDidEndOnExit = 1 << 19;
inline constexpr UIControlEvents UIControlEventAllTouchEvents = 0x00000FFF;
inline constexpr UIControlEvents UIControlEventAllEditingEvents = 0x000F0000;
inline constexpr UIControlEvents UIControlEventAllEvents = 0xFFFFFFFF;

enum UIControlContentHorizontalAlignment : std::int64_t {
  UIControlContentHorizontalAlignmentCenter = 0,
  UIControlContentHorizontalAlignmentLeft = 1,
  UIControlContentHorizontalAlignmentRight = 2,
  UIControlContentHorizontalAlignmentFill = 3,
};

enum UIControlContentVerticalAlignment : std::int64_t {
  UIControlContentVerticalAlignmentCenter = 0,
  UIControlContentVerticalAlignmentTop = 1,
  UIControlContentVerticalAlignmentBottom = 2,
  UIControlContentVerticalAlignmentFill = 3,
};

class UIControl : public UIView {
  VELNORIA_OBJECT(UIControl, UIView)
 public:
  using Block = std::function<void(UIControl&)>;
  using UIView::UIView;

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool e);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  // Normal, or the sum of highlighted, disabled and selected.
  UIControlState state() const;
  UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a);
  UIControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(UIControlContentVerticalAlignment a);

  void addTargetActionForControlEvents(const Id& target, const std::string& action, UIControlEvents events);
  // A null target or an empty action matches every target or action.
  void removeTargetActionForControlEvents(const Id& target, const std::string& action, UIControlEvents events);
  // The actions sent to `target` for the event.
  std::vector<std::string> actionsForTargetForControlEvent(const Id& target, UIControlEvents event) const;
  // A block run for the events (after the target-actions of the same event).
  void addBlockForControlEvents(Block block, UIControlEvents events);

  // Sends the actions of the events now, whatever the control's state.
  void sendActionsForControlEvents(UIControlEvents events);
  void sendActionToForEvent(const std::string& action, const Id& target, const Id& event);

  // A tap: touch down (highlighted), then touch up inside. False, and nothing sent, when the
  // control is disabled or a touch cannot reach it. Controls with a value of their own (a switch)
  // change it as well.
  virtual bool simulateTap();

  // A finger's own touches on the control (a drag put down on it): an enabled control tracks the
  // finger from its touch down (highlighted while the finger is inside), and sends touch up
  // inside where the finger lifts inside its bounds, touch up outside elsewhere. A disabled one
  // takes them and does nothing.
  void touchesBeganWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesMovedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  // Whether a finger lifted at the point (in the control's coordinates) ends a touch inside it.
  bool touchEndsInside(CGPoint point) const { return pointInsideWithEvent(point, nullptr); }

 protected:
  // Called when the state changes (enabled, selected, highlighted).
  virtual void stateDidChange() {}
  void describeDetails(std::string& out) const override;
  std::string stateDescription() const;

 private:
  struct Target {
    WeakId target;
    bool hasTarget = false;  // false: the responder chain
    std::string action;
    UIControlEvents events = 0;
  };
  std::vector<Target> targets_;
  std::vector<std::pair<Block, UIControlEvents>> blocks_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;  // a finger put down on the control is still on the glass
  UIControlContentHorizontalAlignment hAlign_ = UIControlContentHorizontalAlignmentCenter;
  UIControlContentVerticalAlignment vAlign_ = UIControlContentVerticalAlignmentCenter;
};

enum UIButtonType : std::int64_t {
  UIButtonTypeCustom = 0,
  UIButtonTypeSystem = 1,
  UIButtonTypeDetailDisclosure = 2,
  UIButtonTypeInfoLight = 3,
  UIButtonTypeInfoDark = 4,
  UIButtonTypeContactAdd = 5,
};

class UIButton : public UIControl {
  VELNORIA_OBJECT(UIButton, UIControl)
 public:
  // How much of a faded picture (disabled) and of a highlighted system button's title shows.
  static constexpr CGFloat kDisabledImageAlpha = 0.44;
  static constexpr CGFloat kHighlightedTitleAlpha = 0.2;

  UIButton();
  explicit UIButton(const CGRect& frame);
  static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
  UIButtonType buttonType() const { return type_; }

  // Per-state values. A state without its own value shows the normal state's (the getters give
  // that value too, as the platform's do); the title is empty and the images null without one.
  void setTitleForState(const std::string& title, UIControlState state);
  void removeTitleForState(UIControlState state);
  std::string titleForState(UIControlState state) const;
  bool hasTitleForState(UIControlState state) const;
  void setTitleColorForState(std::shared_ptr<UIColor> color, UIControlState state);
  std::shared_ptr<UIColor> titleColorForState(UIControlState state) const;
  void setImageForState(std::shared_ptr<UIImage> image, UIControlState state);
  std::shared_ptr<UIImage> imageForState(UIControlState state) const;
  void setBackgroundImageForState(std::shared_ptr<UIImage> image, UIControlState state);
  std::shared_ptr<UIImage> backgroundImageForState(UIControlState state) const;
  void setAttributedTitleForState(std::shared_ptr<NSAttributedString> title, UIControlState state);
  std::shared_ptr<NSAttributedString> attributedTitleForState(UIControlState state) const;

  // The values of the current state.
  std::string currentTitle() const { return titleForState(state()); }
  std::shared_ptr<UIColor> currentTitleColor() const { return titleColorForState(state()); }
  std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
  std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }
  std::shared_ptr<NSAttributedString> currentAttributedTitle() const { return attributedTitleForState(state()); }

  // The label and image view that show the title and image (parts of the button, not subviews).
  std::shared_ptr<UILabel> titleLabel() const { return titleLabel_; }
  std::shared_ptr<UIImageView> imageView() const { return imageView_; }

  UIEdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(UIEdgeInsets i);
  UIEdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(UIEdgeInsets i);
  UIEdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(UIEdgeInsets i);
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool a) { adjustsImageWhenHighlighted_ = a; }
  // A disabled button without pictures of its own for that state draws its pictures faded.
  bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
  void setAdjustsImageWhenDisabled(bool a) { adjustsImageWhenDisabled_ = a; }
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool s) { showsTouchWhenHighlighted_ = s; }

  // The title's and image's size with the content insets.
  CGSize sizeThatFits(CGSize size) const override;
  void layoutSubviews() override;

 protected:
  void stateDidChange() override;
  void describeDetails(std::string& out) const override;
  // The background image (nine pieces when resizable), the image and the title in their frames,
  // as the state shows them: highlighted pictures darkened, a highlighted system button's title
  // faded, disabled pictures faded (adjustsImageWhenDisabled).
  void drawOwnContent(const CGRect& rect) override;

 private:
  template <typename T>
  static T valueForState(const std::map<UIControlState, T>& m, UIControlState state);
  void refresh();
  UIButtonType type_ = UIButtonTypeCustom;
  std::map<UIControlState, std::string> titles_;
  std::map<UIControlState, std::shared_ptr<UIColor>> titleColors_;
  std::map<UIControlState, std::shared_ptr<UIImage>> images_;
  std::map<UIControlState, std::shared_ptr<UIImage>> backgroundImages_;
  std::map<UIControlState, std::shared_ptr<NSAttributedString>> attributedTitles_;
  std::shared_ptr<UILabel> titleLabel_;
  std::shared_ptr<UIImageView> imageView_;
  UIEdgeInsets contentInsets_, titleInsets_, imageInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool adjustsImageWhenDisabled_ = true;
  bool showsTouchWhenHighlighted_ = false;
};
