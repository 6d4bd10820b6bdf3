#pragma once
// The feedback page, "吐槽": one of five preset reasons, free text and a contact, sent as one
// message to the user-feedback service. The side bar's user centre pushes it.
//
// Its views come from the interface description "FeedBackViewController" (registered by
// registerNib, which the constructor runs), held through weak outlets. Data source and delegate of
// the reason table, delegate of the free-text view, the contact field and the page's scroll view,
// and delegate of the feedback client (which it clears when it goes). Main thread only.
//
// While an input is edited the scroll view's content grows below the page and scrolls up by the
// growth, so that the input stays above the keyboard; a scroll animation that ends at the top
// gives the content its plain size back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screenbase/JVViewController.h"
#include "platform/services/UserFeedback.h"
#include "platform/ui/UIKit.h"
#include "platform/ui/UITextView.h"

class FeedBackViewController : public JVViewController,
                               public UITableViewDataSource,
                               public UITableViewDelegate,
                               public UITextViewDelegate,
                               public UITextFieldDelegate,
                               public UserFeedbackDelegate {
  VELNORIA_OBJECT(FeedBackViewController, JVViewController)
 public:
  static constexpr const char* kTitle = "吐槽";
  static constexpr std::int64_t kReasonButtonTag = 10000;
  static constexpr CGFloat kReasonRowHeight = 48;
  // No reason chosen.
  static constexpr std::uint64_t kNoReason = ~std::uint64_t{0};
  // The content's growth below the page while an input is edited, on a screen shorter than
  // 667 points and on the others.
  struct KeyboardExtra {
    CGFloat shortScreen;
    CGFloat tallScreen;
  };
  static constexpr KeyboardExtra kTextBeginExtra{210, 35};
  static constexpr KeyboardExtra kContactBeginExtra{260, 120};
  static constexpr KeyboardExtra kContactEndExtra{100, 30};

  FeedBackViewController();
  ~FeedBackViewController() override;
  // The interface description: the scroll view holding the reason table, the free-text view with
  // its placeholder, the contact field and the send button, wired to the owner's outlets and
  // the button's action. Once per process.
  static void registerNib();

  void viewDidLoad() override;

  // ---- actions
  void onSelect(const Id& sender);
  void onPressSummitBT(const Id& sender);
  void onBackgroudTapped(const Id& sender);
  // Pops the page, animated.
  void backaction();

  // The message the form makes now: "content", "contact" and "remark".
  std::shared_ptr<NSMutableDictionary> feedbackMessage();

  // ---- the feedback client's delegate
  void postFinishedWithError(const std::shared_ptr<NSError>& error) override;

  // ---- UITableViewDataSource, UITableViewDelegate
  std::int64_t tableViewNumberOfRowsInSection(UITableView& tableView, std::int64_t section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) override;

  // ---- UITextViewDelegate (the free text)
  void textViewDidBeginEditing(UITextView& textView) override;
  void textViewDidEndEditing(UITextView& textView) override;
  bool textViewShouldChangeTextInRangeReplacementText(UITextView& textView, NSRange range,
                                                      const std::string& text) override;
  void textViewDidChange(UITextView& textView) override;

  // ---- UITextFieldDelegate (the contact)
  void textFieldDidBeginEditing(UITextField& textField) override;
  void textFieldDidEndEditing(UITextField& textField) override;
  bool textFieldShouldReturn(UITextField& textField) override;

  // ---- the scroll view's delegate (the one the table and the text view share)
  void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) override;

  // ---- state
  std::vector<std::string> tipArr;
  std::uint64_t selectedIndex = kNoReason;
  std::shared_ptr<UserFeedback> umFeedback;
  double screenHeight = 0;

  // ---- outlets (the interface description sets them)
  std::weak_ptr<UIScrollView> scrollView;
  std::weak_ptr<UITableView> tableview;
  std::weak_ptr<UITextView> otherTextView;
  std::weak_ptr<UITextField> contactTF;
  std::weak_ptr<UIButton> summitButton;
  std::weak_ptr<UILabel> otherLable;

  static void registerMethods(platform::MethodTable<FeedBackViewController>& t) {
    t.method("onSelect:", &FeedBackViewController::onSelect);
    t.method("onPressSummitBT:", &FeedBackViewController::onPressSummitBT);
    t.method("onBackgroudTapped:", &FeedBackViewController::onBackgroudTapped);
    t.method("backaction", &FeedBackViewController::backaction);
  }

 private:
  // Grows the content below the page by the event's amount and scrolls it into view.
  void raiseContent(const KeyboardExtra& extra);
  void showPlaceholderFor(const UITextView& textView);
};
