#pragma once
// A container for a form. It collects the text fields and text views placed directly inside it,
// orders them by position, and while the keyboard is up shows a toolbar on top of the keyboard
// with a previous/next control and a Done button: previous and next move the focus through the
// collected inputs, Done ends editing. It moves only the toolbar, never its own content.
//
// ZJTextField and ZJTextView are the inputs it manages; they tell the container when they take
// the focus.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/NSNotificationCenter.h"
#include "platform/ui/UIKit.h"

class ZJTextField : public UITextField {
  VELNORIA_OBJECT(ZJTextField, UITextField)
 public:
  using UITextField::UITextField;
  // Tells a managing superview first, then takes the focus.
  bool becomeFirstResponder() override;
};

class ZJTextView : public UITextView {
  VELNORIA_OBJECT(ZJTextView, UITextView)
 public:
  using UITextView::UITextView;
  bool becomeFirstResponder() override;
};

class ZJTextInputManagerView : public UIView, public UITextFieldDelegate, public UITextViewDelegate {
  VELNORIA_OBJECT(ZJTextInputManagerView, UIView)
 public:
  static constexpr const char* kShowAnimation = "RS_showKeyboardAnimation";
  static constexpr const char* kHideAnimation = "RS_hideKeyboardAnimation";
  static constexpr const char* kPreviousTitle = "前一项";
  static constexpr const char* kNextTitle = "后一项";
  static constexpr const char* kDoneTitle = "完成";

  ZJTextInputManagerView();
  explicit ZJTextInputManagerView(const CGRect& frame);
  ~ZJTextInputManagerView() override;

  // The collected inputs in tab order (empty when none).
  const std::vector<std::shared_ptr<UIView>>& managedInputs() const { return inputs_; }
  bool loopFocus() const { return loopFocus_; }
  void setLoopFocus(bool l) { loopFocus_ = l; }
  // 1 text fields, 2 text views, 3 both; any other value: none.
  int textInputManageType() const { return textInputManageType_; }
  void setTextInputManageType(int t) { textInputManageType_ = t; }
  const std::shared_ptr<UISegmentedControl>& nextPreviousControl() const { return nextPreviousControl_; }
  const std::shared_ptr<UIToolbar>& keyboardToolbar() const { return keyboardToolbar_; }
  std::int64_t firstResponderIndex() const { return firstResponderIndex_; }
  // Stores the index and updates the previous/next control.
  void setFirstResponderIndex(std::int64_t index);

  // Moving into a superview collects the inputs and listens for the keyboard; moving out stops
  // listening.
  void willMoveToSuperview(UIView* newSuperview) override;
  bool shouldSubViewBeManaged(const std::shared_ptr<UIView>& view) const;
  // Collects the managed subviews: each, in subview order, goes before the first collected input
  // that it comes before (left of it, or above it), else after all of them.
  void initTextFieldArray();
  // The input's position in the list (NSNotFound when it is not managed).
  void updateFirstResponder(const std::shared_ptr<UIView>& input);
  void updateNextPreviousControl();

  // Done: the focused input gives up the focus.
  void dismissKeyboard(const Id& sender);
  // The previous/next control's action: moves the focus.
  void nextPrevious(const Id& sender);
  void keyboardWillShow(const std::shared_ptr<NSNotification>& notification);
  void keyboardWillHide(const std::shared_ptr<NSNotification>& notification);

  static void registerMethods(platform::MethodTable<ZJTextInputManagerView>& t);

 private:
  void createToolbar(const CGRect& keyboardBegin);
  bool indexInList(std::int64_t i) const { return i >= 0 && i < static_cast<std::int64_t>(inputs_.size()); }

  std::vector<std::shared_ptr<UIView>> inputs_;
  bool loopFocus_ = false;
  int textInputManageType_ = 0;
  std::shared_ptr<UISegmentedControl> nextPreviousControl_;
  std::shared_ptr<UIToolbar> keyboardToolbar_;
  std::int64_t firstResponderIndex_ = 0;
};
