#pragma once
// Alerts and action sheets: a title, a message, buttons by index. A shown alert stays on screen
// (kept by the platform) until a button is tapped or it is dismissed; tests and the console tap
// a button by its title. The delegate (not kept) hears, in order: clicked, will dismiss, did
// dismiss.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIView.h"

class UIAlertView;
class UIActionSheet;

// What alerts and action sheets share: the buttons and the list of what is on screen.
class UIModalAlert : public UIView {
  VELNORIA_OBJECT(UIModalAlert, UIView)
 public:
  // What is shown, oldest first; the last one is on top.
  static std::vector<std::shared_ptr<UIModalAlert>> shownAlerts();
  static std::shared_ptr<UIModalAlert> topmostAlert();

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  std::int64_t numberOfButtons() const { return static_cast<std::int64_t>(buttons_.size()); }
  // Empty for an index without a button.
  std::string buttonTitleAtIndex(std::int64_t index) const;
  const std::vector<std::string>& buttonTitles() const { return buttons_; }
  std::int64_t addButtonWithTitle(const std::string& title);
  std::int64_t cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(std::int64_t i) { cancelIndex_ = i; }
  bool isVisible() const;

  // A tap on the (first) button with that title, or at that index. False when the alert is not
  // shown or has no such button.
  bool tapButtonWithTitle(const std::string& title);
  bool tapButtonAtIndex(std::int64_t index);
  // Takes the alert off the screen as if that button was chosen, without a click.
  void dismissWithClickedButtonIndexAnimated(std::int64_t index, bool animated);

  // Draws the alert over a screen of that size into the current context: the screen dimmed,
  // then an alert box in the middle (title, message, the buttons side by side when there are
  // two, else one under the other, the cancel button's title bold), or an action sheet at the
  // bottom (the title small and grey above its buttons, the cancel button apart below them,
  // the destructive one's title red).
  void drawOnScreen(CGSize screen) const;
  // Where the button at the index lies on a screen of that size, as drawOnScreen draws it (in
  // screen points); CGRectZero for an index without a button.
  CGRect buttonFrameOnScreen(std::int64_t index, CGSize screen) const;
  // The index of the button under a point of a screen of that size; -1 elsewhere (the box
  // around the buttons, the dimmed screen).
  std::int64_t buttonIndexAtScreenPoint(CGPoint point, CGSize screen) const;

 protected:
  void present();
  virtual void notifyWillPresent() {}
  virtual void notifyDidPresent() {}
  virtual void notifyClicked(std::int64_t) {}
  virtual void notifyWillDismiss(std::int64_t) {}
  virtual void notifyDidDismiss(std::int64_t) {}
  // The text under the title (alerts have one).
  virtual std::string messageText() const { return {}; }
  void describeDetails(std::string& out) const override;

  std::string title_;
  std::vector<std::string> buttons_;
  std::int64_t cancelIndex_ = -1;

 private:
  struct ScreenLayout;
  ScreenLayout layoutOnScreen(CGSize screen) const;
};

class UIAlertViewDelegate {
 public:
  virtual ~UIAlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(UIAlertView&, std::int64_t) {}
  virtual void willPresentAlertView(UIAlertView&) {}
  virtual void didPresentAlertView(UIAlertView&) {}
  virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, std::int64_t) {}
  virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, std::int64_t) {}
};

class UIAlertView : public UIModalAlert {
  VELNORIA_OBJECT(UIAlertView, UIModalAlert)
 public:
  // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:. The cancel button, when
  // given, is at index 0, the others follow in order.
  UIAlertView(const std::string& title, const std::string& message, const std::shared_ptr<UIAlertViewDelegate>& delegate,
              const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);
  const std::string& message() const { return message_; }
  void setMessage(std::string m) { message_ = std::move(m); }
  std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIAlertViewDelegate>& d) { delegate_ = d; }
  std::int64_t firstOtherButtonIndex() const;
  void show() { present(); }

 protected:
  void notifyWillPresent() override;
  void notifyDidPresent() override;
  void notifyClicked(std::int64_t i) override;
  void notifyWillDismiss(std::int64_t i) override;
  void notifyDidDismiss(std::int64_t i) override;
  std::string messageText() const override { return message_; }

 private:
  std::string message_;
  std::weak_ptr<UIAlertViewDelegate> delegate_;
};

class UIActionSheetDelegate {
 public:
  virtual ~UIActionSheetDelegate() = default;
  virtual void actionSheetClickedButtonAtIndex(UIActionSheet&, std::int64_t) {}
  virtual void willPresentActionSheet(UIActionSheet&) {}
  virtual void didPresentActionSheet(UIActionSheet&) {}
  virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet&, std::int64_t) {}
  virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet&, std::int64_t) {}
};

class UIActionSheet : public UIModalAlert {
  VELNORIA_OBJECT(UIActionSheet, UIModalAlert)
 public:
  // initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles:. The
  // destructive button, when given, comes first, then the others, the cancel button last.
  UIActionSheet(const std::string& title, const std::shared_ptr<UIActionSheetDelegate>& delegate,
                const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                const std::vector<std::string>& otherButtonTitles);
  std::shared_ptr<UIActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIActionSheetDelegate>& d) { delegate_ = d; }
  std::int64_t destructiveButtonIndex() const { return destructiveIndex_; }
  std::int64_t firstOtherButtonIndex() const { return firstOtherIndex_; }
  void showInView(const std::shared_ptr<UIView>& view);
  std::shared_ptr<UIView> shownInView() const { return view_.lock(); }

 protected:
  void notifyWillPresent() override;
  void notifyDidPresent() override;
  void notifyClicked(std::int64_t i) override;
  void notifyWillDismiss(std::int64_t i) override;
  void notifyDidDismiss(std::int64_t i) override;

 private:
  std::weak_ptr<UIActionSheetDelegate> delegate_;
  std::int64_t destructiveIndex_ = -1;
  std::int64_t firstOtherIndex_ = -1;
  std::weak_ptr<UIView> view_;
};
