// The picture-code prompt: where it shows, its statuses, its closing (by itself, the cancel
// button, the backdrop), its messages to the delegate and its moves with the keyboard.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/UIColor+X.h"
#include "foundation/UIView+X.h"
#include "accounts/ZJVerifyCodeAlert.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

namespace {

using Delegate = ZJVerifyCodeAlertDelegate;

// Drives ZJVerifyCodeAlert through its own controls and checks its views and the messages it
// sends. SetUp builds one window and one card whose delegate is AlertRecorder, which turns each
// message into a string so that order and number can be compared. Most tests call show, act on a
// button, the backdrop or the text field, and then move the mock clock to just before and just
// after an animation's end. No real time passes, so the entrance, the delay after success and the
// closing fade can be checked to a hundredth of a second.
class AlertRecorder : public NSObject {
  VELNORIA_OBJECT(AlertRecorder, NSObject)
 public:
  std::vector<std::string> heard;
  void confirm(std::shared_ptr<ZJVerifyCodeAlert> card, std::string code) {
    // A missing card gives a different string, so the comparisons also check that the card passes
    // itself along. The code follows unchanged, spaces included.
    heard.push_back(std::string(card ? "confirm " : "confirm without card ") + code);
  }
  void changeImage(std::shared_ptr<ZJVerifyCodeAlert>) { heard.push_back("change image"); }
  void dismissed(std::shared_ptr<ZJVerifyCodeAlert> card) { heard.push_back(card ? "dismissed" : "dismissed nil"); }
  // The table decides which messages this delegate answers, the optional dismissal among them.
  static void registerMethods(platform::MethodTable<AlertRecorder>& t) {
    t.method(Delegate::verifyCodeAlertClickConfirmButtonWithText, &AlertRecorder::confirm);
    t.method(Delegate::verifyCodeAlertShouldChangeImage, &AlertRecorder::changeImage);
    t.method(Delegate::verifyCodeAlertDidDismiss, &AlertRecorder::dismissed);
  }
};

// Answers only the required messages.
class RequiredOnly : public NSObject {
  VELNORIA_OBJECT(RequiredOnly, NSObject)
 public:
  int confirms = 0;
  void confirm(std::shared_ptr<ZJVerifyCodeAlert>, std::string) { ++confirms; }
  void changeImage(std::shared_ptr<ZJVerifyCodeAlert>) {}
  // The dismissal message is left out on purpose: its absence is what the last part of the
  // backdrop test needs.
  static void registerMethods(platform::MethodTable<RequiredOnly>& t) {
    t.method(Delegate::verifyCodeAlertClickConfirmButtonWithText, &RequiredOnly::confirm);
    t.method(Delegate::verifyCodeAlertShouldChangeImage, &RequiredOnly::changeImage);
  }
};

// Longer than the card's longest animation.
constexpr double kAnimationsOver = 2;

struct VerifyCodeAlertFixture : ::testing::Test {
  // Declared first and therefore destroyed last, so the environment outlives the window, the card
  // and the recorder.
  platform::testkit::TestEnvironment env;
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<ZJVerifyCodeAlert> card;
  std::shared_ptr<AlertRecorder> recorder = std::make_shared<AlertRecorder>();

  void SetUp() override {
    // The positions expected below rest on this size: half of 320 by 568 is the centre (160, 284).
    UIScreen::mainScreen()->setSize(CGSizeMake(320, 568));
    window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    card = ZJVerifyCodeAlert::instanceFromNib();
    ASSERT_TRUE(card);
    card->setDelegate(recorder);
  }
  void TearDown() override {
    // Animations still under way hold their views through their completions: let them end.
    env.fastForwardBy(kAnimationsOver);
    card.reset();
    window.reset();
    env.runUntilIdle();
  }
  // Shown on the window, its entrance over.
  void show() {
    // A null view makes the card choose the first window by itself.
    card->showInView(nullptr);
    // Just past the 0.3 s entrance, after which the text field has become first responder and the
    // keyboard is up.
    env.fastForwardBy(0.31);
  }
  // The outlets are weak references, so lock gives null if the view is gone. The first test
  // asserts that they are all wired.
  std::shared_ptr<UITextField> field() const { return card->codeTextField.lock(); }
  std::shared_ptr<UILabel> notice() const { return card->noticeLabel.lock(); }
  bool buttonsEnabled() const {
    return card->cancelButton.lock()->isEnabled() && card->confirmButton.lock()->isEnabled();
  }
  // Not the same as negating buttonsEnabled, which would also accept one button disabled and the
  // other enabled.
  bool buttonsDisabled() const {
    return !card->cancelButton.lock()->isEnabled() && !card->confirmButton.lock()->isEnabled();
  }
};

TEST_F(VerifyCodeAlertFixture, TheInterfaceDescriptionWiresOutletsActionsAndTheFieldsDelegate) {
  ASSERT_TRUE(field() && card->codeImageView.lock() && notice() && card->cancelButton.lock() &&
              card->confirmButton.lock());
  // The card has several base classes, so its address is converted to the UITextFieldDelegate part
  // before the two pointers are compared.
  EXPECT_EQ(field()->delegate().get(), static_cast<UITextFieldDelegate*>(card.get()));
  EXPECT_TRUE(card->codeImageView.lock()->isUserInteractionEnabled());
  EXPECT_EQ(card->layer()->cornerRadius(), 7);
  EXPECT_TRUE(card->clipsToBounds());
  // Compares the colours by value; two separately made colour objects would differ as pointers.
  EXPECT_TRUE(NSObjectEqual(card->textAttributes.at(NSForegroundColorAttributeName),
                            UIColorX::colorWithHexString("#333333")));
  ASSERT_TRUE(cast<UIFont>(card->textAttributes.at(NSFontAttributeName)));
  EXPECT_EQ(cast<UIFont>(card->textAttributes.at(NSFontAttributeName))->pointSize(), 13);

  // The picture takes taps and asks for a new one; it never asks by itself.
  EXPECT_TRUE(recorder->heard.empty());
  // The recognizer is taken from the picture itself, so the tap takes the same road as a user's
  // and reaches the delegate through the card.
  auto tap = cast<UITapGestureRecognizer>(card->codeImageView.lock()->gestureRecognizers().at(0));
  ASSERT_TRUE(tap);
  EXPECT_TRUE(tap->simulateTap());
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"change image"});
  auto picture = UIImage::imageWithSize(CGSizeMake(100, 40));
  card->setVerifyImage(picture);
  EXPECT_EQ(card->codeImageView.lock()->image(), picture);
}

// The values are read once right after showInView, when the end state is already set, and again
// after the entrance, when the keyboard may come.
TEST_F(VerifyCodeAlertFixture, ShowingPutsTheCardOnTheFirstWindowOverItsBackdropAndBringsTheKeyboard) {
  auto second = std::make_shared<UIWindow>();
  // With this window key, a card that looked for the key window would land here and fail the
  // superview check.
  second->makeKeyAndVisible();  // the key window is not the first one
  card->showInView(nullptr);
  ASSERT_EQ(card->superview(), window);
  ASSERT_TRUE(card->backdrop);
  // Subviews are listed from back to front, so index 0 lies behind index 1.
  ASSERT_EQ(window->subviews().size(), 2u);
  EXPECT_EQ(window->subviews()[0], card->backdrop) << "the backdrop is behind the card";
  EXPECT_EQ(window->subviews()[1], card);
  EXPECT_EQ(card->backdrop->frame(), window->bounds());
  EXPECT_TRUE(NSObjectEqual(card->backdrop->backgroundColor(), UIColor::blackColor()));
  // The animations' end values at once: the dimmed backdrop, the card whole, centred.
  EXPECT_FLOAT_EQ(card->backdrop->alpha(), 0.3f);
  EXPECT_FLOAT_EQ(card->alpha(), 1.0f);
  EXPECT_TRUE(CGAffineTransformIsIdentity(card->transform()));
  // The middle of the 320 by 568 window.
  EXPECT_EQ(card->center(), CGPointMake(160, 284));
  EXPECT_FALSE(field()->isFirstResponder()) << "the keyboard waits for the spring";
  env.fastForwardBy(0.31);
  EXPECT_TRUE(field()->isFirstResponder());

  // Over a given view instead.
  auto other = ZJVerifyCodeAlert::instanceFromNib();
  auto host = std::make_shared<UIView>(CGRectMake(0, 0, 200, 300));
  window->addSubview(host);
  other->showInView(host);
  EXPECT_EQ(other->superview(), host);
  // The middle of the 200 by 300 host, so the card is centred in the view given and not on the
  // screen.
  EXPECT_EQ(other->center(), CGPointMake(100, 150));
  EXPECT_EQ(other->backdrop->superview(), host);
}

TEST_F(VerifyCodeAlertFixture, StatusesShowTheirNoticeAndSetTheButtons) {
  show();
  struct Expect {
    std::int32_t status;
    std::string text;   // the notice's text; the attachment character stands for an image
    std::string image;  // the attachment's image, empty for none
    bool enabled;
  };
  const std::string attachment = NSTextAttachment::kAttachmentCharacter;
  // The steps run in order on one card, and some depend on the step before. Status 0 keeps the
  // text and disabled buttons left by status 1, and status 2 finds the buttons disabled for the
  // same reason. Reordering the rows changes what is expected.
  const std::vector<Expect> steps = {
      {1, "正在验证中...", "", false},
      {0, "正在验证中...", "", false},  // unknown statuses change nothing
      {3, attachment + "  验证不成功", "verify_failed", true},
      {4, attachment + "  验证不成功", "verify_failed", true},
      {1, "正在验证中...", "", false},
      {2, attachment + "  验证成功", "verify_success", false},  // the buttons stay as they are
  };
  for (const auto& step : steps) {
    SCOPED_TRACE("status " + std::to_string(step.status));
    card->setStatus(step.status);
    EXPECT_EQ(notice()->text(), step.text);
    EXPECT_EQ(step.enabled ? buttonsEnabled() : buttonsDisabled(), true);
    auto text = notice()->attributedText();
    // The image sits in the text as one attachment character at index 0; a notice of plain words
    // has no attachment there.
    auto image = cast<NSTextAttachment>(text->attributeAtIndexEffectiveRange(NSAttachmentAttributeName, 0, nullptr));
    if (step.image.empty()) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image()->name(), step.image);
    // The image keeps its own size and is only moved by -2 vertically against the text.
    EXPECT_EQ(image->bounds(), CGRectMake(0, -2, image->image()->size().width, image->image()->size().height));
    // Index 1 is the first character after the attachment, where the words' colour and font begin.
    auto words = text->attributesAtIndexEffectiveRange(1, nullptr);
    EXPECT_TRUE(NSObjectEqual(words->objectForKey(NSForegroundColorAttributeName),
                              UIColorX::colorWithHexString("#333333")));
    ASSERT_TRUE(cast<UIFont>(words->objectForKey(NSFontAttributeName)));
    EXPECT_EQ(cast<UIFont>(words->objectForKey(NSFontAttributeName))->pointSize(), 13);
  }
}

// The times add up from the status change: at 0.99 s the card is whole, at 1.01 s the fade has
// begun, and at 1.21 s the 0.2 s fade is over and the card is gone.
TEST_F(VerifyCodeAlertFixture, VerifiedClosesAfterOneSecondAndTellsTheDelegateOnce) {
  show();
  card->setStatus(ZJVerifyCodeAlert::kStatusVerified);
  // The success status starts the closing by itself; no button is pressed in this test.
  auto keep = card;
  card.reset();  // its owner lets go at once; the card stays until it has closed
  env.fastForwardBy(0.99);
  EXPECT_EQ(keep->superview(), window);
  EXPECT_FLOAT_EQ(keep->alpha(), 1.0f);
  env.fastForwardBy(0.02);
  EXPECT_FLOAT_EQ(keep->alpha(), 0.0f) << "fading out";
  EXPECT_EQ(keep->superview(), window);
  EXPECT_TRUE(recorder->heard.empty());
  // The backdrop touched while it fades closes nothing twice.
  keep->backdrop->sendActionsForControlEvents(UIControlEventTouchUpInside);
  env.fastForwardBy(0.2);
  EXPECT_FALSE(keep->superview());
  EXPECT_TRUE(window->subviews().empty()) << "the backdrop is gone too";
  EXPECT_FALSE(keep->backdrop);
  // Leaves ample time for a second closing to report itself; the recorder must still hold just one
  // "dismissed".
  env.fastForwardBy(5);
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"dismissed"});
  // Handed back to the fixture, so that TearDown releases the card in its usual order.
  card = keep;
}

TEST_F(VerifyCodeAlertFixture, TheBackdropClosesInEveryStatusAsTheCancelButtonDoes) {
  struct Case {
    const char* name;
    std::int32_t status;  // 0: none set
    bool byBackdrop;
  };
  // There is no row for the cancel button while verifying, because status 1 disables it. The
  // backdrop is then the way out.
  const std::vector<Case> cases = {
      {"cancel button", 0, false},      {"backdrop", 0, true},
      {"backdrop while verifying", 1, true}, {"backdrop after a failure", 3, true},
      {"cancel after a failure", 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One recorder serves all the cases, so each starts with an empty list.
    recorder->heard.clear();
    // A closed card is not shown again; each case takes a new one in place of the card from SetUp
    // or the case before.
    card = ZJVerifyCodeAlert::instanceFromNib();
    card->setDelegate(recorder);
    show();
    if (c.status) card->setStatus(c.status);
    // Kept separately because the card drops its backdrop when it has closed, and the checks below
    // still need it.
    auto backdrop = card->backdrop;
    if (c.byBackdrop) {
      backdrop->sendActionsForControlEvents(UIControlEventTouchUpInside);
    } else {
      card->cancelButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }
    // The same fade of both over 0.2 s, then both go and the delegate hears it.
    EXPECT_FLOAT_EQ(card->alpha(), 0.0f);
    EXPECT_FLOAT_EQ(backdrop->alpha(), 0.0f);
    // The alpha values jump to 0 at once, so the running opacity animation is what shows that the
    // card fades instead of vanishing.
    EXPECT_TRUE(card->layer()->animationForKey("opacity"));
    // 0.19 s and then 0.02 s more fall on either side of the 0.2 s fade: the card is still there
    // before its end, and gone with the delegate told after it.
    env.fastForwardBy(0.19);
    EXPECT_EQ(card->superview(), window);
    EXPECT_TRUE(recorder->heard.empty());
    env.fastForwardBy(0.02);
    EXPECT_FALSE(card->superview());
    EXPECT_FALSE(backdrop->superview());
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"dismissed"});
  }

  // A delegate without the optional message is simply not told.
  auto plain = std::make_shared<RequiredOnly>();
  card = ZJVerifyCodeAlert::instanceFromNib();
  card->setDelegate(plain);
  show();
  // Closes by a direct call without a sender; the card must finish its fade and leave even though
  // this delegate has no dismissal method.
  card->hide(nullptr);
  env.fastForwardBy(0.21);
  EXPECT_FALSE(card->superview());
}

TEST_F(VerifyCodeAlertFixture, ConfirmingSendsAnyNonEmptyCodeAndRefusesAnEmptyOne) {
  show();
  auto confirm = card->confirmButton.lock();
  ASSERT_TRUE(confirm);
  // Nothing has been typed, so the code is empty: the delegate hears nothing and the notice
  // explains why.
  confirm->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(recorder->heard.empty());
  EXPECT_EQ(notice()->text(), "验证码不能为空");
  auto font = cast<UIFont>(notice()->attributedText()->attributeAtIndexEffectiveRange(NSFontAttributeName, 0, nullptr));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->pointSize(), 13);

  // Blanks count as a code, since only the empty string is refused.
  ASSERT_TRUE(field()->simulateTyping("   "));
  confirm->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // Replaces the three blanks; typing would have added to them.
  field()->setText("a7K2");
  EXPECT_TRUE(field()->simulateReturnKey()) << "the return key confirms too";
  // The first entry is the word "confirm", the recorder's own space and then the three blanks
  // typed, which shows that the code is not trimmed.
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"confirm    ", "confirm a7K2"}));
  EXPECT_EQ(card->superview(), window) << "confirming does not close the card";
}

TEST_F(VerifyCodeAlertFixture, TheKeyboardLiftsTheCardTwentyPointsAboveItAndBack) {
  show();
  ASSERT_TRUE(field()->isFirstResponder());
  // The keyboard's upper edge on the 568-point screen; the card's bottom is expected 20 points
  // above it.
  const CGFloat keyboardTop = 568 - UIKeyboard::kHeight;
  EXPECT_FLOAT_EQ(UIViewX::bottom(*card), keyboardTop - 20);
  field()->resignFirstResponder();
  EXPECT_EQ(card->center(), CGPointMake(160, 284));
  // Called by hand here, it lifts the card to the same place as when it is shown, from the centre
  // to which it had gone back.
  card->activeKeyboard();
  EXPECT_FLOAT_EQ(UIViewX::bottom(*card), keyboardTop - 20);

  // A card that is not shown stays where it is.
  auto idle = ZJVerifyCodeAlert::instanceFromNib();
  const CGRect before = idle->frame();
  // Puts the first field out of focus, so that the other field brings the keyboard up anew and the
  // idle card has a movement to ignore.
  field()->resignFirstResponder();
  auto other = std::make_shared<UITextField>(CGRectMake(0, 0, 100, 30));
  window->addSubview(other);
  other->becomeFirstResponder();
  EXPECT_EQ(idle->frame(), before);
}

}  // namespace
