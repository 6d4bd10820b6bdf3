/*
 * Builds a form page from code-made views, turns its input into nested dictionaries and posts them
 * through a shared feedback client. The constructor registers the view builder and claims the
 * client's delegate slot; the builder then fills the weak outlets and points the views' callbacks
 * at the page. Taps on the reason marks change only selectedIndex and the images, and
 * feedbackMessage reads that index and the two inputs at the moment of sending. The editing
 * callbacks enlarge the scroll content through raiseContent, and the end of a scroll animation at
 * the top undoes it.
 */
#include "promotions/FeedBackViewController.h"

#include <mutex>

#include "foundation/NSObject+X.h"
#include "foundation/UIButton+X.h"
#include "foundation/UIColor+X.h"
#include "foundation/UIDevice+X.h"
#include "foundation/UIView+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/core/NSBundle.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/LayoutConstraints.h"
#include "promotions/PromotionSettings.h"
#include "service/GetPeerID.h"
#include "service/NSMutableDictionary+SafeSetObject.h"
#include "service/ServiceSettings.h"
#include "service/YJPrivateTools.h"

namespace {
using NSMutableDictionarySafeSetObject::safeSetObjectForKey;

constexpr const char* kUnselectedImage = "feedback_unselect";
constexpr const char* kSelectedImage = "feedback_selected";
constexpr CGFloat kReasonMarkSize = 48;
constexpr CGFloat kReasonCellHeight = 46;
constexpr CGFloat kTallScreen = 667;

std::shared_ptr<UIColor> pageBlue() { return UIColorX::color255WithRedGreenBlue(16, 85, 134); }

// A missing value becomes a null Id rather than an empty string, so the two stay distinct for the
// dictionary helper.
Id text(const std::optional<std::string>& value) { return value ? Id(NSString::make(*value)) : nullptr; }
}  // namespace

// call_once lets each constructor call this freely. The builder captures nothing and makes new
// views on each run, so pages share no views.
void FeedBackViewController::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    UINib::registerNibNamed("FeedBackViewController", [](const Id& owner) {
      const CGRect screen = UIScreen::mainScreen()->bounds();
      const CGFloat w = screen.size.width;
      auto view = std::make_shared<UIView>(screen);
      auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, w, screen.size.height));
      view->addSubview(scroll);
      // The page's content follows the page's size.
      UIViewConstraints::makeConstraints(scroll, [&](ConstraintMaker& make) { make.edges().equalTo(view); });

      // The frames are absolute and stacked by hand: the table ends at 10 + 5 * 48 = 250, the text
      // view runs from 262 to 372, the contact field from 384 to 424 and the button from 440 to
      // 484. The 5 must match the size of tipArr, since viewDidLoad turns off the table's own
      // scrolling; another reason means moving everything below it.
      auto table = std::make_shared<UITableView>(CGRectMake(0, 10, w, 5 * kReasonRowHeight));
      auto textFrame = CGRectMake(12, 262, w - 24, 110);
      auto textView = std::make_shared<UITextView>(textFrame);
      textView->setFont(UIFont::systemFontOfSize(14));
      textView->setReturnKeyType(UIReturnKeyDone);
      textView->layer()->setBorderWidth(1);
      textView->layer()->setBorderColor(UIColorX::color255WithRedGreenBlue(216, 216, 216));
      // A label laid over the text view, inset 5 points across and 6 down from its corner. It has
      // to be added after the text view to be drawn above it.
      auto placeholder = std::make_shared<UILabel>(CGRectMake(17, 268, w - 34, 20));
      placeholder->setText("其他问题或建议");
      placeholder->setFont(UIFont::systemFontOfSize(14));
      placeholder->setTextColor(UIColorX::color255WithRedGreenBlue(216, 216, 216));
      auto contact = std::make_shared<UITextField>(CGRectMake(12, 384, w - 24, 40));
      contact->setFont(UIFont::systemFontOfSize(14));
      contact->setBorderStyle(UITextBorderStyleLine);
      contact->setReturnKeyType(UIReturnKeyDone);
      auto send = UIButton::buttonWithType(UIButtonTypeCustom);
      send->setFrame(CGRectMake(12, 440, w - 24, 44));
      send->setTitleForState("发送", UIControlStateNormal);
      for (const std::shared_ptr<UIView>& v :
           std::initializer_list<std::shared_ptr<UIView>>{table, textView, placeholder, contact, send})
        scroll->addSubview(v);

      // With an owner of another type the views are still returned, but no outlet, delegate or
      // button action is set.
      if (auto page = cast<FeedBackViewController>(owner)) {
        page->setView(view);
        page->scrollView = scroll;
        page->tableview = table;
        page->otherTextView = textView;
        page->contactTF = contact;
        page->summitButton = send;
        page->otherLable = placeholder;
        std::shared_ptr<UITableViewDelegate> tableDelegate = page;
        table->setDataSource(page);
        table->setDelegate(tableDelegate);
        textView->setDelegate(page);
        contact->setDelegate(page);
        // The page has two routes to the scroll-view callbacks, through the table's delegate
        // interface and the text view's; the cast names the one used here.
        scroll->setDelegate(std::static_pointer_cast<UITextViewDelegate>(page));
        // The action is looked up by name, so this string must match the entry in registerMethods,
        // the colon included.
        send->addTargetActionForControlEvents(owner, "onPressSummitBT:", UIControlEventTouchUpInside);
      }
      return std::vector<Id>{view};
    });
  });
}

FeedBackViewController::FeedBackViewController()
    : tipArr{"突然不支持加速（曾经加速成功）", "提示可以加速，从未成功过", "加速成功，但无效果", "希望支持我所在宽带",
             "不稳定，经常断线"},
      selectedIndex(kNoReason) {
  // Registration comes before the nib name is set, so the name has a builder behind it by the time
  // the view is loaded.
  registerNib();
  setNibNameBundle("FeedBackViewController", nullptr);
  UserFeedback::setLogEnabled(true);
  umFeedback = UserFeedback::sharedInstance();
  umFeedback->setServiceURL(promotions::settings::feedbackURL());
  // The client is shared by the whole process and is handed a plain pointer to this page. The
  // destructor therefore has to withdraw it, or the client would keep a dangling delegate.
  umFeedback->setAppkeyDelegate(service::settings::value(service::settings::kStatsAppKey), this);
  // Taken once here; raiseContent later compares it with kTallScreen to choose the growth.
  screenHeight = UIScreen::mainScreen()->bounds().size.height;
}

FeedBackViewController::~FeedBackViewController() {
  // Only this page's own registration: a newer page may have taken the client since.
  if (umFeedback && umFeedback->delegate() == this) umFeedback->setAppkeyDelegate(umFeedback->appKey(), nullptr);
}

void FeedBackViewController::viewDidLoad() {
  platform::assertMainThread();
  JVViewController::viewDidLoad();
  const auto blue = pageBlue();
  const CGFloat screenWidth = UIScreen::mainScreen()->bounds().size.width;
  view()->setBackgroundColor(blue);
  setTitle(kTitle);
  setEdgesForExtendedLayout(UIRectEdgeNone);
  // Sits in the 64 points above the view's own top edge, giving the navigation bar a blue backing.
  // The view starts below the bar because its extended edges are switched off.
  auto barBacking = std::make_shared<UIView>(CGRectMake(0, -64, screenWidth, 64));
  barBacking->setBackgroundColor(blue);
  view()->addSubview(barBacking);
  addNavigationBackButton();

  if (auto table = tableview.lock()) {
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    table->setScrollEnabled(false);
  }
  if (auto scroll = scrollView.lock()) {
    scroll->setScrollEnabled(true);
    scroll->setBackgroundColor(UIColor::whiteColor());
    // The plain content size: as large as the page. scrollViewDidEndScrollingAnimation returns to
    // this same value.
    scroll->setContentSize(view()->frame().size);
  }
  if (auto contact = contactTF.lock()) {
    contact->setPlaceholder("电话/邮箱/QQ/微信");
    contact->setPlaceholderColor(UIColorX::color255WithRedGreenBlue(216, 216, 216));
  }
  if (auto send = summitButton.lock()) {
    send->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
    UIButtonX::setBackgroundColorForState(*send, blue, UIControlStateNormal);
    send->setTitleColorForState(blue, UIControlStateHighlighted);
    UIButtonX::setBackgroundColorForState(*send, UIColor::whiteColor(), UIControlStateHighlighted);
  }
  // A tap outside the inputs ends editing through onBackgroudTapped, which asks both inputs
  // because it doesn't know which one has the keyboard.
  UIViewX::addTapGestureRecognizerForAction(*view(), self(), "onBackgroudTapped:");
}

// ---------------------------------------------------------------- actions

void FeedBackViewController::onBackgroudTapped(const Id&) {
  if (auto textView = otherTextView.lock()) textView->resignFirstResponder();
  if (auto contact = contactTF.lock()) contact->resignFirstResponder();
}

// Gives the marks radio-button behaviour: one pass sets the pressed mark's image and resets the
// others. Pressing the chosen mark again keeps it chosen, so a choice can be changed but not
// withdrawn.
void FeedBackViewController::onSelect(const Id& sender) {
  platform::assertMainThread();
  auto pressed = cast<UIButton>(sender);
  auto table = tableview.lock();
  if (!pressed || !table) return;
  for (std::int64_t row = 0; row < static_cast<std::int64_t>(tipArr.size()); ++row) {
    // Marks are found by tag, 10000 + row, as tableViewCellForRowAtIndexPath assigns them: row 2
    // is tag 10002. A row without a button in the table is skipped.
    auto button = cast<UIButton>(table->viewWithTag(kReasonButtonTag + row));
    if (!button) continue;
    if (button == pressed) {
      button->setImageForState(UIImage::imageNamed(kSelectedImage), UIControlStateNormal);
      selectedIndex = static_cast<std::uint64_t>(row);
    } else {
      button->setImageForState(UIImage::imageNamed(kUnselectedImage), UIControlStateNormal);
    }
  }
}

std::shared_ptr<NSMutableDictionary> FeedBackViewController::feedbackMessage() {
  auto textView = otherTextView.lock();
  auto contactField = contactTF.lock();
  const std::string freeText = textView ? textView->text() : std::string();
  std::optional<std::string> content = freeText;
  // kNoReason is the largest 64-bit value, so this one range check also covers "nothing chosen".
  // With row 4 chosen and "abc" typed, the content is "不稳定，经常断线", a line break, then "abc"; with
  // no choice it is just "abc".
  if (selectedIndex < tipArr.size()) content = tipArr[selectedIndex] + "\n" + freeText;

  auto contact = NSMutableDictionary::make();
  safeSetObjectForKey(*contact, contactField ? Id(NSString::make(contactField->text())) : nullptr, "联系方式");
  auto member = ZjMemberIosAdapter::instance();
  // The account name is added for a logged-in member only; otherwise the contact holds just what
  // the field supplies.
  if (member->isLogined()) safeSetObjectForKey(*contact, text(member->userName()), "用户帐号");

  auto remark = NSMutableDictionary::make();
  safeSetObjectForKey(*remark, NSString::make(GetPeerID::peerID()), "peerID");
  safeSetObjectForKey(*remark, NSString::make(UIDeviceX::hardwareType()), "终端类型");
  safeSetObjectForKey(*remark, NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"),
                      "软件版本");

  auto message = NSMutableDictionary::make();
  safeSetObjectForKey(*message, text(content), "content");
  message->setObjectForKey(contact, "contact");
  safeSetObjectForKey(*message, remark, "remark");
  return message;
}

void FeedBackViewController::onPressSummitBT(const Id&) {
  platform::assertMainThread();
  // Ending the edit first runs the end-of-editing callbacks, so the placeholder and scroll content
  // are updated before the message is built.
  if (auto textView = otherTextView.lock(); textView && textView->isEditing()) textView->resignFirstResponder();
  if (auto contact = contactTF.lock(); contact && contact->isEditing()) contact->resignFirstResponder();
  auto message = feedbackMessage();
  auto client = umFeedback;
  // The form has already been read on the main thread. The task's lambda owns the client and the
  // finished message and captures no page or view.
  NSObjectX::syncTask(this, [client, message] { client->post(message); });
}

// A null error means the message was sent.
void FeedBackViewController::postFinishedWithError(const std::shared_ptr<NSError>& error) {
  platform::assertMainThread();
  YJPrivateTools::showPromptBox(error ? "发送失败" : "发送成功");
}

void FeedBackViewController::backaction() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---------------------------------------------------------------- the reason table

std::int64_t FeedBackViewController::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  return static_cast<std::int64_t>(tipArr.size());
}

CGFloat FeedBackViewController::tableViewHeightForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) {
  return kReasonRowHeight;
}

std::shared_ptr<UITableViewCell> FeedBackViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  const std::int64_t row = ip->row();
  const CGFloat screenWidth = UIScreen::mainScreen()->bounds().size.width;
  auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault);
  cell->setBackgroundColor(UIColor::whiteColor());
  cell->setSelectionStyle(UITableViewCellSelectionStyleNone);

  auto mark = UIButton::buttonWithType(UIButtonTypeCustom);
  // The mark and the label are 46 points high in a 48-point row, which leaves a 2-point gap below
  // each. The label starts at x = 48, where the mark ends.
  mark->setFrame(CGRectMake(0, 0, kReasonMarkSize, kReasonCellHeight));
  mark->setImageForState(UIImage::imageNamed(kUnselectedImage), UIControlStateNormal);
  mark->setTag(kReasonButtonTag + row);
  mark->addTargetActionForControlEvents(self(), "onSelect:", UIControlEventTouchUpInside);
  cell->contentView()->addSubview(mark);

  auto label = std::make_shared<UILabel>(CGRectMake(kReasonMarkSize, 0, screenWidth - kReasonMarkSize, kReasonCellHeight));
  // The row is checked before the cast to an unsigned index; one outside the list gives an empty
  // label instead of a read past the end.
  label->setText(row >= 0 && row < static_cast<std::int64_t>(tipArr.size()) ? tipArr[static_cast<std::size_t>(row)] : "");
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(UIColorX::color255WithRedGreenBlue(49, 49, 49));
  label->setTextAlignment(NSTextAlignmentLeft);
  cell->contentView()->addSubview(label);
  return cell;
}

// ---------------------------------------------------------------- the inputs

void FeedBackViewController::raiseContent(const KeyboardExtra& extra) {
  auto scroll = scrollView.lock();
  if (!scroll) return;
  // A height of exactly 667 counts as tall.
  const CGFloat amount = screenHeight < kTallScreen ? extra.shortScreen : extra.tallScreen;
  const CGSize page = view()->frame().size;
  // The size is computed from the page, not from the current content, so repeated calls don't add
  // up. For a page 600 high and an amount of 210 the content becomes 810 high and the strip from
  // 600 to 810 is scrolled into view. The content must grow first, or that strip would lie outside
  // it.
  scroll->setContentSize(CGSizeMake(page.width, page.height + amount));
  scroll->scrollRectToVisibleAnimated(CGRectMake(0, page.height, page.width, amount), true);
}

void FeedBackViewController::showPlaceholderFor(const UITextView& textView) {
  // The placeholder depends on the text alone, not on focus: it stays visible in an empty view
  // while the keyboard is up.
  if (auto placeholder = otherLable.lock()) placeholder->setHidden(!textView.text().empty());
}

void FeedBackViewController::textViewDidBeginEditing(UITextView&) { raiseContent(kTextBeginExtra); }

void FeedBackViewController::textViewDidEndEditing(UITextView& textView) { showPlaceholderFor(textView); }

bool FeedBackViewController::textViewShouldChangeTextInRangeReplacementText(UITextView& textView, NSRange,
                                                                           const std::string& text) {
  // The return key arrives as a lone line break and serves as "done": the keyboard closes and the
  // break is not inserted. Pasted text such as "a\nb" is not equal to it and goes in unchanged.
  if (text != "\n") return true;
  textView.resignFirstResponder();
  return false;
}

void FeedBackViewController::textViewDidChange(UITextView& textView) { showPlaceholderFor(textView); }

void FeedBackViewController::textFieldDidBeginEditing(UITextField&) { raiseContent(kContactBeginExtra); }

// Leaving the field applies a smaller growth, 100 instead of 260 on a short screen, rather than
// the plain size.
void FeedBackViewController::textFieldDidEndEditing(UITextField&) { raiseContent(kContactEndExtra); }

bool FeedBackViewController::textFieldShouldReturn(UITextField& textField) {
  textField.resignFirstResponder();
  return true;
}

void FeedBackViewController::scrollViewDidEndScrollingAnimation(UIScrollView& scroll) {
  // The table and the text view can report their scrolling here too, so the sender is compared
  // with the page's scroll view. Content is cut back only at offset 0, where removing the extra
  // space below moves nothing on screen.
  if (&scroll != scrollView.lock().get() || scroll.contentOffset().y != 0) return;
  scroll.setContentSize(view()->frame().size);
}
