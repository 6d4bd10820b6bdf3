/*
 * Builds the renewal pop-up in two phases. The constructor creates the subviews in initView and
 * stores a closure that holds their constraints. Once a shared_ptr owns the view, show runs that
 * closure, binds the taps by method name, reports the display and fades the view in over the
 * navigation controller's view. A tap on close or renew takes the view out of its superview; renew
 * then opens the purchase screen with the pay source given at construction. Both string helpers
 * serve reminderText, which turns marked text into a coloured range.
 */
#include "main/RemindMemberRenewView.h"

#include "foundation/UIColor+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/core/Text.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/LayoutConstraints.h"
#include "purchase/PurchaseScreenSupport.h"
#include "service/ReportManager.h"
#include "service/YJPrivateTools.h"

namespace {

// show sends the first id before it looks for a navigation controller, so a reminder that finds
// nowhere to attach is still reported. The two tap handlers send the others.
constexpr ReportEventId kShown = 150;
constexpr ReportEventId kRenewTapped = 151;
constexpr ReportEventId kClosed = 152;

// Length in UTF-16 units of the text without its markers.
std::size_t strippedLength(std::string text) {
  // The search resumes where the last marker was erased, so markers that follow each other
  // directly are all removed.
  for (const char* marker : {"{{", "}}"}) {
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) text.erase(at, 2);
  }
  // NSRange counts UTF-16 units while std::string holds UTF-8 bytes: "天" is three bytes but one
  // unit, so byte offsets would colour the wrong characters.
  return platform::text::utf16Length(text);
}

// Must remove the markers just as strippedLength does: reminderText measures a range with one and
// applies it to text made by the other.
std::string stripped(std::string text) {
  for (const char* marker : {"{{", "}}"}) {
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) text.erase(at, 2);
  }
  return text;
}

// Finds the main screen through the delegate's "rootVC" method. The result may be null, so callers
// test it before asking for the navigation controller.
std::shared_ptr<UIViewController> mainScreen() {
  auto delegate = UIApplication::sharedApplication()->delegate();
  return delegate ? cast<UIViewController>(delegate->performSelector("rootVC")) : nullptr;
}

std::shared_ptr<UILabel> caption(const std::string& text) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(UIFont::systemFontOfSize(12));
  label->setTextColor(UIColorX::colorWithHexString("#666666"));
  label->setTextAlignment(NSTextAlignmentCenter);
  label->sizeToFit();
  return label;
}

}  // namespace

// No shared_ptr owns the object during construction, so constraints against the view itself and
// target actions have to wait for show.
RemindMemberRenewView::RemindMemberRenewView(const std::optional<std::string>& paysource, const std::string& tipMessage)
    : payfromsorce_(paysource), messsage_(tipMessage) {
  initView();
}

// Turns the marked span into a coloured range. For "剩余{{7}}天" the opening marker is at byte 6 and
// the closing one at byte 9; the prefix "剩余" measures 2 units and the span 1, so range {2, 1}
// colours the 7 in "剩余7天".
std::shared_ptr<NSAttributedString> RemindMemberRenewView::reminderText(const std::string& message) {
  auto paragraph = NSMutableParagraphStyle::make();
  paragraph->setLineSpacing(5);
  paragraph->setAlignment(NSTextAlignmentCenter);
  NSAttributedString::Attributes base{{NSFontAttributeName, UIFont::systemFontOfSize(14)},
                                      {NSForegroundColorAttributeName, UIColorX::colorWithHexString("#333333")},
                                      {NSParagraphStyleAttributeName, paragraph}};
  const auto open = message.find("{{");
  // Without an opening marker the message is shown exactly as given; a lone "}}" stays in it.
  if (open == std::string::npos) return NSAttributedString::make(message, base);
  auto text = NSMutableAttributedString::make(stripped(message), base);
  // The span between the first "{{" and the next "}}" after it; without one nothing is marked.
  const auto close = message.find("}}", open + 2);
  if (close != std::string::npos) {
    // The prefix is measured without markers because a stray "}}" before the span is missing from
    // the shown text too: "}}a{{b}}" gives start 1.
    const std::size_t start = strippedLength(message.substr(0, open));
    const std::size_t length = strippedLength(message.substr(open + 2, close - open - 2));
    text->addAttributeValueRange(NSForegroundColorAttributeName, UIColorX::colorWithHexString("#ff6262"),
                                 NSRange{start, length});
  }
  return text;
}

void RemindMemberRenewView::initView() {
  setBackgroundColor(UIColor::clearColor());
  const CGFloat fw = fitWidthRatio(), fh = fitHeightRatio();

  // Added first so that it lies beneath the close button and the card; on top it would take their
  // taps.
  backBT_ = UIButton::buttonWithType(UIButtonTypeCustom);
  backBT_->setBackgroundColor(UIColor::darkTextColor()->colorWithAlphaComponent(0.3));
  backBT_->setEnabled(false);
  addSubview(backBT_);

  deletImage_ = UIButton::buttonWithType(UIButtonTypeCustom);
  deletImage_->setImageForState(UIImage::imageNamed("remindrenew_close"), UIControlStateNormal);
  // A hidden button takes no taps. The completion of show's second animation reveals it and
  // enables the backdrop together.
  deletImage_->setHidden(true);
  addSubview(deletImage_);

  card_ = std::make_shared<UIView>();
  card_->setBackgroundColor(UIColor::whiteColor());
  card_->layer()->setCornerRadius(6);
  card_->setClipsToBounds(true);
  addSubview(card_);

  messageLabel_ = std::make_shared<UILabel>();
  messageLabel_->setNumberOfLines(2);
  messageLabel_->setLineBreakMode(NSLineBreakByTruncatingTail);
  messageLabel_->setTextAlignment(NSTextAlignmentCenter);
  messageLabel_->setAttributedText(reminderText(messsage_));
  // Two lines at most, within the card's inner width.
  const CGFloat innerWidth = UIScreen::mainScreen()->bounds().size.width - 2 * 21 - 2 * 24;
  // The width is the screen less the card's 21-point margins and the label's 24-point insets: on a
  // 375-point screen 375 - 42 - 48 = 285. Change it together with the offsets in the closure
  // below.
  const CGSize fits = messageLabel_->sizeThatFits(CGSize{innerWidth, 1000});
  messageLabel_->setFrame(CGRect{{0, 0}, {innerWidth, fits.height}});
  card_->addSubview(messageLabel_);

  auto bandwidth = std::make_shared<UIImageView>(UIImage::imageNamed("remindrenew_bandwidth"));
  auto bandwidthCaption = caption("宽带提速");
  auto memberPicture = std::make_shared<UIImageView>(UIImage::imageNamed("remindrenew_member"));
  auto memberCaption = caption("会员加速");
  for (auto& v : std::initializer_list<std::shared_ptr<UIView>>{bandwidth, bandwidthCaption, memberPicture, memberCaption})
    card_->addSubview(v);

  renewButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
  renewButton_->setTitleForState("立即续费", UIControlStateNormal);
  renewButton_->titleLabel()->setFont(UIFont::systemFontOfSize(17));
  renewButton_->setTitleColorForState(UIColor::whiteColor(), UIControlStateNormal);
  renewButton_->setBackgroundColor(UIColorX::colorWithHexString("#ff7200"));
  // Half of the 48-point height set in the constraints, which makes the ends round.
  renewButton_->layer()->setCornerRadius(24);
  renewButton_->setClipsToBounds(true);
  card_->addSubview(renewButton_);

  auto me = selfAs<UIView>();
  // The placements: the view is shared only once made, so the constraints name views, not `this`.
  auto place = [this, fw, fh, bandwidth, bandwidthCaption, memberPicture, memberCaption](const std::shared_ptr<UIView>& popup) {
    UIViewConstraints::makeConstraints(backBT_, [&](ConstraintMaker& make) { make.edges().equalTo(popup); });
    UIViewConstraints::makeConstraints(deletImage_, [&](ConstraintMaker& make) {
      make.top().equalTo(popup).offset(49 * fh);
      make.right().equalTo(popup).offset(-21);
      make.width().equalTo(24);
      make.height().equalTo(128 * fh);
    });
    // The card hangs from the close button's lower edge, so its top is at 49 * fh + 128 * fh = 177
    // * fh.
    UIViewConstraints::makeConstraints(card_, [&](ConstraintMaker& make) {
      make.top().equalTo(deletImage_, LayoutAttribute::Bottom);
      make.left().equalTo(popup).offset(21);
      make.right().equalTo(popup).offset(-21);
      make.height().equalTo(299);
    });
    UIViewConstraints::makeConstraints(messageLabel_, [&](ConstraintMaker& make) {
      make.top().equalTo(card_).offset(35);
      make.left().equalTo(card_).offset(24);
      make.right().equalTo(card_).offset(-24);
    });
    UIViewConstraints::makeConstraints(bandwidth, [&](ConstraintMaker& make) {
      make.top().equalTo(messageLabel_, LayoutAttribute::Bottom).offset(33);
      make.left().equalTo(card_).offset(64 * fw);
    });
    UIViewConstraints::makeConstraints(bandwidthCaption, [&](ConstraintMaker& make) {
      make.top().equalTo(bandwidth, LayoutAttribute::Bottom).offset(15);
      make.centerX().equalTo(bandwidth);
    });
    UIViewConstraints::makeConstraints(memberPicture, [&](ConstraintMaker& make) {
      make.top().equalTo(messageLabel_, LayoutAttribute::Bottom).offset(33);
      make.right().equalTo(card_).offset(-64 * fw);
    });
    UIViewConstraints::makeConstraints(memberCaption, [&](ConstraintMaker& make) {
      make.top().equalTo(memberPicture, LayoutAttribute::Bottom).offset(15);
      make.centerX().equalTo(memberPicture);
    });
    UIViewConstraints::makeConstraints(renewButton_, [&](ConstraintMaker& make) {
      make.bottom().equalTo(card_).offset(-29);
      make.centerX().equalTo(card_);
      make.size().equalToSize(CGSize{203, 48});
    });
  };
  // The closure captures a raw `this`, which holds because the object itself stores it and show is
  // its one caller.
  placeSubviews_ = place;
}

void RemindMemberRenewView::show() {
  platform::assertMainThread();
  auto me = selfAs<RemindMemberRenewView>();
  if (!me) return;
  // Runs once: clearing the closure keeps a second show from adding the same constraints again and
  // releases the pictures and captions it captured.
  if (placeSubviews_) {
    placeSubviews_(me);
    placeSubviews_ = nullptr;
  }
  backBT_->addTargetActionForControlEvents(me, "onPressDeletBT", UIControlEventTouchUpInside);
  deletImage_->addTargetActionForControlEvents(me, "onPressDeletBT", UIControlEventTouchUpInside);
  renewButton_->addTargetActionForControlEvents(me, "onpressRenewBT", UIControlEventTouchUpInside);

  setTag(kTag);
  ReportManager::sharedInstance()->report(kShown);
  auto root = mainScreen();
  auto nav = root ? root->navigationController() : nullptr;
  if (!nav) return;
  auto host = nav->view();
  setAlpha(0);
  host->addSubview(me);
  UIViewConstraints::makeConstraints(me, [&](ConstraintMaker& make) { make.edges().equalTo(host); });
  // Lays the pop-up out at full size before the animation, so that the fade changes its opacity
  // and not its frame.
  host->layoutIfNeeded();
  UIView::animateWithDurationAnimations(0.5, [me] { me->setAlpha(1); });
  deletImage_->setAlpha(0);
  // The completion may run after the pop-up has been removed; the weak pointer then makes it do
  // nothing.
  std::weak_ptr<RemindMemberRenewView> weak = me;
  UIView::animateWithDurationAnimationsCompletion(
      3.0, [me] { me->deletImage_->setAlpha(1); },
      [weak](bool) {
        if (auto view = weak.lock()) {
          view->deletImage_->setHidden(false);
          view->backBT_->setEnabled(true);
        }
      });
}

void RemindMemberRenewView::onPressDeletBT() {
  // Leaving the superview may release the last reference, so no field is used after this line.
  removeFromSuperview();
  ReportManager::sharedInstance()->report(kClosed);
}

void RemindMemberRenewView::onpressRenewBT() {
  // Keeps the object alive past removeFromSuperview, because payfromsorce_ is still read when the
  // purchase screen is made.
  auto keep = self();
  ReportManager::sharedInstance()->report(kRenewTapped);
  removeFromSuperview();
  auto member = ZjMemberIosAdapter::instance();
  if (member->isSubAccount()) {
    YJPrivateTools::showPromptBox("子账户不支持购买会员");
    return;
  }
  // The pop-up is already closed here, so a result of None ends the tap with no further screen.
  const auto kind = PurchaseScreenSupport::purchaseScreenFor(*member, "您是暂停会员，请到网页激活会员后再付费");
  if (kind == PurchaseScreenSupport::PurchaseScreen::None) return;
  auto screen = PurchaseScreenSupport::makePurchaseScreen(kind, payfromsorce_.value_or(""));
  auto root = mainScreen();
  auto nav = root ? root->navigationController() : nullptr;
  auto top = nav ? nav->topViewController() : nullptr;
  auto topNav = top ? top->navigationController() : nullptr;
  if (topNav) topNav->pushViewControllerAnimated(screen, true);
}
