#pragma once
// A text field: text, placeholder, font and colour, secure entry, clear button, a delegate, and
// editing with the keyboard. Headless typing: a test or the console types (simulateTyping),
// presses the clear button or the return key, as a person would, with the delegate asked first.
//
// The keyboard: when a text field begins editing and no keyboard is up, the notification centre
// posts "UIKeyboardWillShowNotification" at once and "UIKeyboardDidShowNotification" when the
// keyboard's animation ends; when editing ends and no other field takes over, the same with
// "Hide". Their user info holds the keyboard's frames and the animation's duration and curve.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/NSRange.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIFont.h"

class UITextField;

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* UIKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr const char* UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* UITextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

// The handset's keyboard: its height and the duration of its show and hide animation.
struct UIKeyboard {
  static constexpr CGFloat kHeight = 216;
  static constexpr double kAnimationDuration = 0.25;
  static bool isVisible();
  // By the text inputs: editing began (the keyboard shows unless it is up), editing ended (it
  // hides unless another input is taking over, `handingOver`).
  static void inputDidBeginEditing();
  static void inputDidEndEditing(bool handingOver);
};

// What text inputs share: replacing a range (in UTF-16 units, clamped to the text) and the range
// of the last character (a surrogate pair counts as one), empty for an empty text.
void UITextReplaceRange(std::string& text, NSRange range, const std::string& replacement);
NSRange UITextLastCharacterRange(const std::string& text);

enum UITextBorderStyle : std::int64_t {
  UITextBorderStyleNone = 0,
  UITextBorderStyleLine = 1,
  UITextBorderStyleBezel = 2,
  UITextBorderStyleRoundedRect = 3,
};

enum UITextFieldViewMode : std::int64_t {
  UITextFieldViewModeNever = 0,
  UITextFieldViewModeWhileEditing = 1,
  UITextFieldViewModeUnlessEditing = 2,
  UITextFieldViewModeAlways = 3,
};

enum UIKeyboardType : std::int64_t {
  UIKeyboardTypeDefault = 0,
  UIKeyboardTypeASCIICapable = 1,
  UIKeyboardTypeNumbersAndPunctuation = 2,
  UIKeyboardTypeURL = 3,
  UIKeyboardTypeNumberPad = 4,
  UIKeyboardTypePhonePad = 5,
  UIKeyboardTypeEmailAddress = 7,
};

enum UIReturnKeyType : std::int64_t {
  UIReturnKeyDefault = 0,
  UIReturnKeyGo = 1,
  UIReturnKeyNext = 4,
  UIReturnKeySearch = 6,
  UIReturnKeyDone = 9,
};

// The delegate's calls; every one is optional (the defaults allow everything).
class UITextFieldDelegate {
 public:
  virtual ~UITextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
  virtual void textFieldDidBeginEditing(UITextField&) {}
  virtual bool textFieldShouldEndEditing(UITextField&) { return true; }
  virtual void textFieldDidEndEditing(UITextField&) {}
  // `range` in UTF-16 units of the current text.
  virtual bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField&, NSRange, const std::string&) {
    return true;
  }
  virtual bool textFieldShouldClear(UITextField&) { return true; }
  virtual bool textFieldShouldReturn(UITextField&) { return true; }
};

class UITextField : public UIControl {
  VELNORIA_OBJECT(UITextField, UIControl)
 public:
  UITextField();
  explicit UITextField(const CGRect& frame);

  const std::string& text() const { return text_; }
  // Sets the text without asking the delegate (as code does).
  void setText(const std::string& text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
  // The placeholder's colour (null: the platform's grey).
  std::shared_ptr<UIColor> placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(std::shared_ptr<UIColor> c) { placeholderColor_ = std::move(c); }
  std::shared_ptr<UIFont> font() const { return font_; }
  void setFont(std::shared_ptr<UIFont> f) { font_ = f ? std::move(f) : UIFont::systemFontOfSize(17); }
  std::shared_ptr<UIColor> textColor() const { return textColor_; }
  void setTextColor(std::shared_ptr<UIColor> c) { textColor_ = std::move(c); }
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment a) { alignment_ = a; }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool s) { secure_ = s; }
  UITextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(UITextBorderStyle s) { borderStyle_ = s; }
  UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(UITextFieldViewMode m) { clearButtonMode_ = m; }
  UIKeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(UIKeyboardType t) { keyboardType_ = t; }
  UIReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(UIReturnKeyType t) { returnKeyType_ = t; }
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool c) { clearsOnBeginEditing_ = c; }

  // Not kept.
  std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITextFieldDelegate>& d) { delegate_ = d; }

  bool isEditing() const { return isFirstResponder(); }
  bool canBecomeFirstResponder() const override;
  // Editing begins when the delegate allows it.
  bool becomeFirstResponder() override;

  // Typing: begins editing when needed, then, for each character, asks the delegate whether it
  // may be inserted at the end; inserted characters change the text, send the editing-changed
  // actions and post the text-changed notification. False when editing could not begin.
  bool simulateTyping(const std::string& text);
  // Selecting the whole text and typing `text` over it: the first character the delegate allows
  // replaces the selection, the rest are typed at the end as simulateTyping types them; an empty
  // `text` deletes the selection (the delete key). False when editing could not begin.
  bool simulateSelectAllAndType(const std::string& text);
  // Deleting the last character (the keyboard's delete key), with the delegate asked.
  bool simulateDeleteBackward();
  // The clear button (shown while editing, or always, by the clear-button mode).
  bool simulateClearButton();
  // The return key: asks the delegate (textFieldShouldReturn) and sends the end-on-exit actions.
  bool simulateReturnKey();

  CGSize sizeThatFits(CGSize size) const override;
  // Where the text goes (the bounds inside the border, less the clear button while it shows),
  // and the clear button's place at the right.
  CGRect textRectForBounds(const CGRect& bounds) const;
  CGRect clearButtonRectForBounds(const CGRect& bounds) const;
  // Whether the clear button shows now (its mode, editing, and a text to clear).
  bool isClearButtonShown() const;
  // The text as the field shows it: a secure text as dots, one for each character.
  std::string shownText() const;

 protected:
  // The border of its style, then the text (or the placeholder, in its colour) on one line,
  // the caret while editing and the clear button while it shows.
  void drawOwnContent(const CGRect& rect) override;
  bool canResignFirstResponder() const override;
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  void describeDetails(std::string& out) const override;

 private:
  void replace(NSRange range, const std::string& text);
  std::string text_;
  std::string placeholder_;
  std::shared_ptr<UIColor> placeholderColor_;
  std::shared_ptr<UIFont> font_;
  std::shared_ptr<UIColor> textColor_;
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  bool secure_ = false;
  UITextBorderStyle borderStyle_ = UITextBorderStyleNone;
  UITextFieldViewMode clearButtonMode_ = UITextFieldViewModeNever;
  UIKeyboardType keyboardType_ = UIKeyboardTypeDefault;
  UIReturnKeyType returnKeyType_ = UIReturnKeyDefault;
  bool clearsOnBeginEditing_ = false;
  std::weak_ptr<UITextFieldDelegate> delegate_;
};
