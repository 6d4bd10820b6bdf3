/*
 * Drives buttons, text fields and gesture recognisers by simulated taps, keys and strokes, and
 * checks what reaches the receivers. An action travels by name: a control or recogniser holds a
 * target and a string, and the target's method table turns the string into a member function that
 * writes to the target's log. Text input goes first to the delegate, which logs the question and
 * may refuse it. The tests compare whole logs, so the order of lines matters, and logs are cleared
 * between steps to keep their lines apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
// A screen view that answers its buttons' and recognisers' actions by name.
class Screen : public UIView {
  VELNORIA_OBJECT(Screen, UIView)
 public:
  using UIView::UIView;
  std::vector<std::string> log;
  void onPay() { log.push_back("onPay"); }
  // A missing sender logs as -1, which cannot be mistaken for the tag 101 the button is given.
  void onUpdate(std::shared_ptr<UIButton> sender) { log.push_back("onUpdate:" + std::to_string(sender ? sender->tag() : -1)); }
  void onSwipe(std::shared_ptr<UIGestureRecognizer> r) { log.push_back("swipe " + std::to_string(r->state())); }
  void onPan(std::shared_ptr<UIPanGestureRecognizer> r) {
    CGPoint t = r->translationInView(nullptr);
    log.push_back("pan " + std::to_string(r->state()) + " " + CGFloatDescription(t.x));
  }
  // These strings are what the tests pass as actions, so they must match letter for letter; the
  // C++ names on the right may differ, as with "onSwipLeft:" and onSwipe. A trailing colon marks a
  // method that takes the sender.
  static void registerMethods(platform::MethodTable<Screen>& t) {
    t.method("onPay", &Screen::onPay);
    t.method("onUpdate:", &Screen::onUpdate);
    t.method("onSwipLeft:", &Screen::onSwipe);
    t.method("onPanGestureRecognizer:", &Screen::onPan);
  }
};
}  // namespace

TEST(UIButtonActions, ATapFiresTheActionUnlessTheButtonIsDisabledOrUnreachable) {
  auto screen = std::make_shared<Screen>(CGRectMake(0, 0, 320, 480));
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setTag(101);
  screen->addSubview(button);
  button->addTargetActionForControlEvents(screen, "onUpdate:", UIControlEventTouchUpInside);
  // Registered second but expected first in the log: a tap sends touch-down before
  // touch-up-inside, so the order follows the touch and not the registration.
  button->addTargetActionForControlEvents(screen, "onPay", UIControlEventTouchDown);
  EXPECT_TRUE(button->simulateTap());
  EXPECT_EQ(screen->log, (std::vector<std::string>{"onPay", "onUpdate:101"}));
  EXPECT_FALSE(button->isHighlighted()) << "the touch has ended";

  screen->log.clear();
  // Each obstacle is tried alone: the button is disabled, then its superview stops taking touches,
  // then the button is hidden, with the earlier one undone each time.
  button->setEnabled(false);
  EXPECT_FALSE(button->simulateTap());
  button->setEnabled(true);
  screen->setUserInteractionEnabled(false);
  EXPECT_FALSE(button->simulateTap());
  screen->setUserInteractionEnabled(true);
  button->setHidden(true);
  EXPECT_FALSE(button->simulateTap());
  EXPECT_TRUE(screen->log.empty());

  // Sending the events directly ignores the state, as the platform's does.
  button->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // The button is still hidden here, yet its action runs. "onPay" is absent because it is
  // registered for touch-down, and only touch-up-inside was sent.
  EXPECT_EQ(screen->log, (std::vector<std::string>{"onUpdate:101"}));

  // Targets are not kept, and a removed target-action is not sent.
  button->setHidden(false);
  button->removeTargetActionForControlEvents(screen, "onPay", UIControlEventAllEvents);
  screen->log.clear();
  button->simulateTap();
  EXPECT_EQ(screen->log, (std::vector<std::string>{"onUpdate:101"}));
  // The screen holds the button as its subview, and the button has the screen as target and
  // superview. If either link back owned the screen, this pointer would not expire after the
  // reset.
  std::weak_ptr<Screen> weak = screen;
  auto keepButton = button;
  screen.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(keepButton->simulateTap()) << "a gone target is skipped";
}

TEST(UIButtonActions, ANullTargetSendsTheActionUpTheResponderChain) {
  auto screen = std::make_shared<Screen>(CGRectMake(0, 0, 320, 480));
  auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 320, 60));
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 320, 60));
  screen->addSubview(bar);
  bar->addSubview(button);
  // With no target the action is offered along button, bar and screen. The bar is a plain view
  // without "onPay", so the search has to pass over it to reach the screen, which has the method
  // in its table.
  button->addTargetActionForControlEvents(nullptr, "onPay", UIControlEventTouchUpInside);
  int blocks = 0;
  button->addBlockForControlEvents([&](UIControl&) { ++blocks; }, UIControlEventTouchUpInside);
  button->simulateTap();
  EXPECT_EQ(screen->log, (std::vector<std::string>{"onPay"}));
  EXPECT_EQ(blocks, 1);
}

TEST(UIButtonStates, PerStateValuesFallBackToTheNormalState) {
  auto b = UIButton::buttonWithType(UIButtonTypeCustom);
  b->setTitleForState("开通墨桥会员", UIControlStateNormal);
  b->setTitleColorForState(UIColor::colorWithRedGreenBlueAlpha(0.7, 0.2, 0, 1), UIControlStateNormal);
  b->setBackgroundImageForState(UIImage::imageNamed("guideview_unpressbutton"), UIControlStateNormal);
  b->setBackgroundImageForState(UIImage::imageNamed("guideview_Pressbutton"), UIControlStateSelected);
  // No title was set for the highlighted or disabled state, so both questions are answered from
  // the normal one, hasTitleForState included.
  EXPECT_EQ(b->titleForState(UIControlStateHighlighted), "开通墨桥会员");
  EXPECT_TRUE(b->hasTitleForState(UIControlStateDisabled));
  EXPECT_EQ(b->currentBackgroundImage()->name(), "guideview_unpressbutton");
  b->setSelected(true);
  EXPECT_EQ(b->currentBackgroundImage()->name(), "guideview_Pressbutton");
  EXPECT_EQ(b->state(), UIControlStateSelected);
  b->setSelected(false);
  b->setTitleForState("续费", UIControlStateDisabled);
  b->setEnabled(false);
  // The disabled title set just before wins over the normal one, while the colour, which has no
  // disabled value, still falls back to normal.
  EXPECT_EQ(b->currentTitle(), "续费");
  EXPECT_EQ(b->titleLabel()->text(), "续费") << "the title label shows the current title";
  EXPECT_EQ(b->currentTitleColor(), b->titleColorForState(UIControlStateNormal));
  EXPECT_EQ(UIButton::buttonWithType(UIButtonTypeCustom)->titleForState(UIControlStateNormal), "");
  EXPECT_FALSE(UIButton::buttonWithType(UIButtonTypeCustom)->hasTitleForState(UIControlStateSelected));

  // The size that fits: title and image with the content insets.
  auto sized = UIButton::buttonWithType(UIButtonTypeCustom);
  sized->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  sized->setTitleForState("忘记密码", UIControlStateNormal);
  sized->setContentEdgeInsets(UIEdgeInsetsMake(2, 5, 2, 5));
  sized->sizeToFit();
  // Four Han characters at 14 points are each one em wide, 56 in total; the left and right insets
  // of 5 add 10, giving 66.
  EXPECT_DOUBLE_EQ(sized->frame().size.width, 4 * 14 + 10);
  sized->setImageEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 10));
  EXPECT_EQ(sized->imageEdgeInsets(), UIEdgeInsetsMake(0, 0, 0, 10));
}

namespace {
// Logs each question and notice in the order it comes, and answers yes except where
// allowDigitsOnly narrows what may be typed.
class FieldDelegate : public NSObject, public UITextFieldDelegate {
  VELNORIA_OBJECT(FieldDelegate, NSObject)
 public:
  std::vector<std::string> log;
  bool allowDigitsOnly = false;
  bool textFieldShouldBeginEditing(UITextField&) override {
    log.push_back("shouldBegin");
    return true;
  }
  void textFieldDidBeginEditing(UITextField&) override { log.push_back("didBegin"); }
  void textFieldDidEndEditing(UITextField&) override { log.push_back("didEnd"); }
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField&, NSRange range,
                                                              const std::string& s) override {
    // Logged before the answer is worked out, so refused keys leave a line too. The form is
    // location+length and the new text: "change 0+10 'f'" means ten characters from the start give
    // way to an f.
    log.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '" + s + "'");
    // An empty replacement is a deletion and passes even in digits-only mode. Just the first byte
    // is looked at, which suffices for text that arrives one key at a time.
    return !allowDigitsOnly || s.empty() || (s[0] >= '0' && s[0] <= '9');
  }
  bool textFieldShouldClear(UITextField&) override {
    log.push_back("shouldClear");
    return true;
  }
  bool textFieldShouldReturn(UITextField& f) override {
    log.push_back("shouldReturn");
    // Giving up the focus inside the answer ends the editing, which is why "didEnd" follows
    // "shouldReturn" in the log.
    f.resignFirstResponder();
    return true;
  }
};
}  // namespace

// Selecting all and typing over it: the first key the delegate allows replaces the whole text,
// the rest go at its end; no text deletes the selection. Every change goes through the delegate
// and the editing-changed actions.
TEST(UITextFieldEditing, TypingOverTheSelectedTextReplacesItThroughTheDelegate) {
  TestEnvironment env;
  struct Case {
    const char* before;
    const char* typed;
    bool digitsOnly;
    const char* after;
    std::vector<std::string> asked;
    int changes;  // the changes made (the delegate allowed)
  };
  // In the first case ten characters are selected, so the f asks for 0+10; after that nothing is
  // selected and each key asks for a zero-length range at the end, 1+0, 2+0 and so on. The Han
  // case shows that ranges count characters and not bytes: 门禁 is 0+2 though it takes six bytes in
  // UTF-8.
  const std::vector<Case> cases = {
      {"vip_member", "free_user", false, "free_user",
       {"change 0+10 'f'", "change 1+0 'r'", "change 2+0 'e'", "change 3+0 'e'", "change 4+0 '_'", "change 5+0 'u'",
        "change 6+0 's'", "change 7+0 'e'", "change 8+0 'r'"},
       9},
      {"vip_member", "", false, "", {"change 0+10 ''"}, 1},
      {"", "ab", false, "ab", {"change 0+0 'a'", "change 1+0 'b'"}, 2},
      // Refused keys leave the selection standing; the first allowed one replaces it.
      {"123", "x45", true, "45", {"change 0+3 'x'", "change 0+3 '4'", "change 1+0 '5'"}, 2},
      {"门禁", "卡号", false, "卡号", {"change 0+2 '卡'", "change 1+0 '号'"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " <- " + c.typed);
    auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 200, 30));
    auto delegate = std::make_shared<FieldDelegate>();
    field->setText(c.before);
    field->setDelegate(delegate);
    int changed = 0;
    field->addBlockForControlEvents([&](UIControl&) { ++changed; }, UIControlEventEditingChanged);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Becoming first responder logged "shouldBegin" and "didBegin"; they are dropped here so that
    // the log holds just the changes asked for.
    delegate->log.clear();
    delegate->allowDigitsOnly = c.digitsOnly;
    EXPECT_TRUE(field->simulateSelectAllAndType(c.typed));
    EXPECT_EQ(field->text(), c.after);
    EXPECT_EQ(delegate->log, c.asked);
    EXPECT_EQ(changed, c.changes);
    field->resignFirstResponder();
  }
}

TEST(UITextFieldEditing, TypingAsksTheDelegateAndTheKeyboardComesAndGoes) {
  TestEnvironment env;
  std::vector<std::string> keyboard;
  auto center = NSNotificationCenter::defaultCenter();
  auto observe = [&](const char* name) {
    // The block outlives this call, so it copies the name pointer and refers to the vector, which
    // belongs to the test.
    return center->addObserverForNameObjectQueueUsingBlock(name, nullptr, nullptr, [&keyboard, name](const auto& n) {
      auto frame = cast<NSValue>(n->userInfo()->objectForKey(UIKeyboardFrameEndUserInfoKey));
      ASSERT_TRUE(frame) << name;
      keyboard.push_back(std::string(name) + " " + NSStringFromCGRect(frame->CGRectValue()));
    });
  };
  auto t1 = observe(UIKeyboardWillShowNotification);
  auto t2 = observe(UIKeyboardDidShowNotification);
  auto t3 = observe(UIKeyboardWillHideNotification);
  auto t4 = observe(UIKeyboardDidHideNotification);

  auto name = std::make_shared<UITextField>(CGRectMake(0, 0, 200, 30));
  auto password = std::make_shared<UITextField>(CGRectMake(0, 40, 200, 30));
  password->setSecureTextEntry(true);
  auto delegate = std::make_shared<FieldDelegate>();
  name->setDelegate(delegate);
  name->setClearButtonMode(UITextFieldViewModeWhileEditing);
  int changed = 0;
  name->addBlockForControlEvents([&](UIControl&) { ++changed; }, UIControlEventEditingChanged);

  // Typing starts the editing by itself, so the two begin lines come before the first change.
  EXPECT_TRUE(name->simulateTyping("ab"));
  EXPECT_TRUE(name->isEditing());
  EXPECT_EQ(name->text(), "ab");
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldBegin", "didBegin", "change 0+0 'a'", "change 1+0 'b'"}));
  delegate->allowDigitsOnly = true;
  name->simulateTyping("x1");
  EXPECT_EQ(name->text(), "ab1") << "the delegate refused the x";
  delegate->log.clear();
  EXPECT_TRUE(name->simulateClearButton());
  EXPECT_EQ(name->text(), "");
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldClear"})) << "clearing is not typing";

  // Focus passes to the password field: the keyboard stays up.
  EXPECT_TRUE(password->becomeFirstResponder());
  EXPECT_FALSE(name->isEditing());
  password->simulateTyping("pw");
  EXPECT_NE(password->description().find("text = '\u2022\u2022'"), std::string::npos) << "secure text is not shown";
  // Lets a second of test time pass so that the did-show notification has come. One show pair and
  // no hide prove that the keyboard stayed up over the change of focus; its top edge is 667 - 216
  // = 451.
  env.fastForwardBy(1);
  EXPECT_EQ(keyboard, (std::vector<std::string>{"UIKeyboardWillShowNotification {{0, 451}, {375, 216}}",
                                                 "UIKeyboardDidShowNotification {{0, 451}, {375, 216}}"}));
  keyboard.clear();
  // Typing takes the focus back to the name field, and the 9 passes because the delegate still
  // allows digits only. The log is cleared afterwards to leave the return key's lines alone.
  name->simulateTyping("9");
  delegate->log.clear();
  EXPECT_TRUE(name->simulateReturnKey());
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldReturn", "didEnd"}));
  EXPECT_FALSE(UIKeyboard::isVisible());
  env.fastForwardBy(1);
  EXPECT_EQ(keyboard, (std::vector<std::string>{"UIKeyboardWillHideNotification {{0, 667}, {375, 216}}",
                                                 "UIKeyboardDidHideNotification {{0, 667}, {375, 216}}"}));
  // The default centre is shared and the blocks refer to the local vector, so they must be removed
  // before it goes out of scope.
  for (const Id& t : std::vector<Id>{t1, t2, t3, t4}) center->removeObserver(t.get());
}

TEST(UIGestures, TapSwipePanAndLongPressReachTheirTargets) {
  auto screen = std::make_shared<Screen>(CGRectMake(0, 0, 320, 480));
  auto page = std::make_shared<UIImageView>(CGRectMake(0, 0, 320, 480));
  // Image views ignore touches by default, unlike plain views, so the recognisers on the page need
  // this switched on.
  page->setUserInteractionEnabled(true);
  screen->addSubview(page);
  auto swipe = std::make_shared<UISwipeGestureRecognizer>(screen, "onSwipLeft:");
  swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
  page->addGestureRecognizer(swipe);
  EXPECT_FALSE(swipe->simulateSwipe(UISwipeGestureRecognizerDirectionRight)) << "it watches left swipes only";
  EXPECT_TRUE(swipe->simulateSwipe(UISwipeGestureRecognizerDirectionLeft));
  EXPECT_EQ(screen->log, (std::vector<std::string>{"swipe 3"}));

  screen->log.clear();
  auto pan = std::make_shared<UIPanGestureRecognizer>(screen, "onPanGestureRecognizer:");
  pan->setMaximumNumberOfTouches(1);
  screen->addGestureRecognizer(pan);
  // Three points give four calls. The first starts the pan with no translation, the next two
  // report the distance from the start, 150 - 200 = -50 and 120 - 200 = -80, and lifting the
  // finger repeats the last with state 3.
  EXPECT_TRUE(pan->simulatePan({{200, 100}, {150, 100}, {120, 100}}));
  EXPECT_EQ(screen->log, (std::vector<std::string>{"pan 1 0", "pan 2 -50", "pan 2 -80", "pan 3 -80"}));
  EXPECT_EQ(pan->locationInView(screen.get()), CGPointMake(120, 100));

  int taps = 0, presses = 0;
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addActionBlock([&](UIGestureRecognizer& r) {
    ++taps;
    // A simulated tap without a point lands in the middle of the view: 320 / 2 = 160 and 480 / 2 =
    // 240.
    EXPECT_EQ(r.locationInView(nullptr), CGPointMake(160, 240));
  });
  page->addGestureRecognizer(tap);
  EXPECT_TRUE(tap->simulateTap());
  tap->setEnabled(false);
  EXPECT_FALSE(tap->simulateTap());
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->addActionBlock([&](UIGestureRecognizer&) { ++presses; });
  page->addGestureRecognizer(press);
  EXPECT_TRUE(press->simulateLongPress());
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(presses, 2) << "began, then ended";
  // Removal clears the recogniser's view, and without a view a press has nothing to land on.
  page->removeGestureRecognizer(press);
  EXPECT_EQ(press->view(), nullptr);
  EXPECT_FALSE(press->simulateLongPress());
}
