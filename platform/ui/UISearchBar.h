#pragma once
// A search bar: a text field for a search term, with the keyboard's search key. It edits through
// its own text field, so the keyboard comes and goes with it as with any text field (the
// keyboard notifications of platform/ui/UITextField.h).
//
// Headless typing, as a finger would: simulateTyping begins editing (the delegate asked first)
// and types; simulateSearchButton presses the keyboard's search key, which is disabled while the
// text is empty unless enablesReturnKeyAutomatically is off. The delegate (not kept) hears the
// start and the end of editing, every change of the text by typing, and the search key.
//
//   bar->setDelegate(screen);
//   bar->simulateTyping("error");
//   bar->simulateSearchButton();   // screen->searchBarSearchButtonClicked(*bar)
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/UITextField.h"

class UISearchBar;

enum UISearchBarStyle : std::int64_t {
  UISearchBarStyleDefault = 0,
  UISearchBarStyleProminent = 1,
  UISearchBarStyleMinimal = 2,
};

// The delegate's calls; every one is optional (the defaults allow everything).
class UISearchBarDelegate {
 public:
  virtual ~UISearchBarDelegate() = default;
  virtual bool searchBarShouldBeginEditing(UISearchBar&) { return true; }
  virtual void searchBarTextDidBeginEditing(UISearchBar&) {}
  virtual bool searchBarShouldEndEditing(UISearchBar&) { return true; }
  virtual void searchBarTextDidEndEditing(UISearchBar&) {}
  // searchBar:textDidChange:, after typing changed the text.
  virtual void searchBarTextDidChange(UISearchBar&, const std::string& /*searchText*/) {}
  virtual void searchBarSearchButtonClicked(UISearchBar&) {}
};

class UISearchBar : public UIView {
  VELNORIA_OBJECT(UISearchBar, UIView)
 public:
  static constexpr CGFloat kHeight = 44;

  UISearchBar();
  explicit UISearchBar(const CGRect& frame);
  ~UISearchBar() override;

  const std::string& text() const;
  // Sets the text without telling the delegate (as code does).
  void setText(const std::string& text);
  const std::string& placeholder() const;
  void setPlaceholder(std::string p);
  UISearchBarStyle searchBarStyle() const { return style_; }
  void setSearchBarStyle(UISearchBarStyle s) { style_ = s; }
  // The keyboard's return key: the search key unless set otherwise.
  UIReturnKeyType returnKeyType() const;
  void setReturnKeyType(UIReturnKeyType t);
  // While on (the default), the return key is disabled as long as the text is empty.
  bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
  void setEnablesReturnKeyAutomatically(bool e) { enablesReturnKeyAutomatically_ = e; }

  std::shared_ptr<UISearchBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UISearchBarDelegate>& d) { delegate_ = d; }

  // The field the text is edited in.
  const std::shared_ptr<UITextField>& searchField() const { return field_; }
  bool isEditing() const { return field_->isEditing(); }

  // The first-responder role goes to and from the search field.
  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  // Typing: begins editing when needed, then types each character; false when editing could
  // not begin.
  bool simulateTyping(const std::string& text);
  bool simulateDeleteBackward();
  // The keyboard's search key: the delegate hears searchBarSearchButtonClicked. False when the
  // bar is not editing or the key is disabled.
  bool simulateSearchButton();

  CGSize sizeThatFits(CGSize size) const override;
  void layoutSubviews() override;

 protected:
  void describeDetails(std::string& out) const override;

 private:
  class FieldDelegate;
  std::shared_ptr<UITextField> field_;
  std::shared_ptr<FieldDelegate> fieldDelegate_;
  std::weak_ptr<UISearchBarDelegate> delegate_;
  UISearchBarStyle style_ = UISearchBarStyleDefault;
  bool enablesReturnKeyAutomatically_ = true;
};
