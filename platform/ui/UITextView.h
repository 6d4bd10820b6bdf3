#pragma once
// A text view: scrolling text of many lines, editable with the keyboard. Headless typing, as for
// text fields: a test or the console types (simulateTyping), deletes or presses the return key,
// with the delegate asked first. The return key inserts a line break, which the delegate sees
// as a replacement text "\n" (and may refuse).
//
// Editing shows and hides the keyboard as a text field does (UIKeyboard).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/NSRange.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITextField.h"

class UITextView;

inline constexpr const char* UITextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* UITextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* UITextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

// The delegate's calls; every one is optional (the defaults allow everything).
class UITextViewDelegate : public UIScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(UITextView&) { return true; }
  virtual void textViewDidBeginEditing(UITextView&) {}
  virtual bool textViewShouldEndEditing(UITextView&) { return true; }
  virtual void textViewDidEndEditing(UITextView&) {}
  // `range` in UTF-16 units of the current text.
  virtual bool textViewShouldChangeTextInRangeReplacementText(UITextView&, NSRange, const std::string&) { return true; }
  virtual void textViewDidChange(UITextView&) {}
};

class UITextView : public UIScrollView {
  VELNORIA_OBJECT(UITextView, UIScrollView)
 public:
  UITextView();
  explicit UITextView(const CGRect& frame);

  const std::string& text() const { return text_; }
  // Sets the text without asking or telling the delegate (as code does).
  void setText(const std::string& text);
  std::shared_ptr<UIFont> font() const { return font_; }
  void setFont(std::shared_ptr<UIFont> f);
  std::shared_ptr<UIColor> textColor() const { return textColor_; }
  void setTextColor(std::shared_ptr<UIColor> c) { textColor_ = std::move(c); }
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment a) { alignment_ = a; }
  bool isEditable() const { return editable_; }
  void setEditable(bool e);
  UIKeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(UIKeyboardType t) { keyboardType_ = t; }
  UIReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(UIReturnKeyType t) { returnKeyType_ = t; }

  // Not kept. The delegate is also the scroll view's delegate.
  std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UITextViewDelegate>& d);

  bool isEditing() const { return isFirstResponder(); }
  bool canBecomeFirstResponder() const override;
  // Editing begins when the delegate allows it.
  bool becomeFirstResponder() override;

  // Typing: begins editing when needed, then, for each character, asks the delegate whether it
  // may be inserted at the end; inserted characters change the text, tell the delegate and post
  // the text-changed notification. False when editing could not begin.
  bool simulateTyping(const std::string& text);
  // Selecting the whole text and typing `text` over it, as UITextField::simulateSelectAllAndType.
  bool simulateSelectAllAndType(const std::string& text);
  // Deleting the last character, with the delegate asked.
  bool simulateDeleteBackward();
  // The return key: a line break typed at the end. False when not editing.
  bool simulateReturnKey();

 protected:
  bool canResignFirstResponder() const override;
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  void describeDetails(std::string& out) const override;
  // The text set in lines at the view's width less its insets (top 8, sides 5), from the top of
  // the content, in its font, colour and alignment; it scrolls with the view.
  void drawOwnContent(const CGRect& rect) override;
  void layoutSubviews() override;

 private:
  // The content is the text's lines at the view's width with the insets around them (8 above and
  // below), as its text, font or width change: text longer than the view scrolls.
  void fitContentToText();
  // Asks the delegate, then replaces; false when the delegate refused.
  bool change(NSRange range, const std::string& text);
  std::string text_;
  std::shared_ptr<UIFont> font_;
  std::shared_ptr<UIColor> textColor_;
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  bool editable_ = true;
  UIKeyboardType keyboardType_ = UIKeyboardTypeDefault;
  UIReturnKeyType returnKeyType_ = UIReturnKeyDefault;
  std::weak_ptr<UITextViewDelegate> delegate_;
};
