/*
 * Drives the feedback page through its own controls and checks what reaches the sandbox, what the
 * user is shown and what stays in the form. Most tests open the page, then choose a reason and
 * send; sending types the texts, taps the button and waits for both a request and a toast, after
 * which the newest accepted message can be read back. The sandbox keeps its messages for the
 * length of a test, so counts run on over repeated sends. The page holds its views weakly, so they
 * are reached through lock() while the page is alive.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/UIDevice+X.h"
#include "platform/core/NSBundle.h"
#include "platform/core/StandInJournal.h"
#include "platform/services/UserFeedback.h"
#include "promotions/FeedBackViewController.h"
#include "service/GetPeerID.h"
#include "service/log/ZJSystemLogger.h"
#include "tests/promotions/InfoPagesTestSupport.h"
#include "tests/support/MemberTestAccounts.h"

namespace {

using sandbox::OperatorSandbox;

// Adds the page and the steps of filling in and sending its form to the shared fixture. open()
// must come before the other helpers that touch the page, as they use its views unchecked.
struct FeedbackPage : promotionstest::InfoPageFixture {
  std::shared_ptr<FeedBackViewController> page;

  // Signs out and releases the page while the base fixture's environment still stands.
  void TearDown() override {
    signOutForTest();
    page.reset();
    InfoPageFixture::TearDown();
  }

  // The page pushed over a first screen, as the side bar's user centre pushes it.
  void open(CGSize screen = CGSizeMake(375, 667)) {
    // The size has to be set before the page exists, because its scroll view takes the content
    // size from the screen while loading.
    UIScreen::mainScreen()->setSize(screen);
    showInWindow(std::make_shared<UIViewController>());
    page = std::make_shared<FeedBackViewController>();
    nav->pushViewControllerAnimated(page, false);
    settle();
    page->view()->layoutIfNeeded();
    // The table makes its cells during layout; without this the reason buttons could not be found
    // by tag.
    page->tableview.lock()->layoutIfNeeded();
  }
  // The buttons are tagged in sequence, so row 3 has the tag kReasonButtonTag + 3.
  std::shared_ptr<UIButton> reasonButton(std::int64_t row) const {
    return cast<UIButton>(page->tableview.lock()->viewWithTag(FeedBackViewController::kReasonButtonTag + row));
  }
  void chooseReason(std::int64_t row) {
    // Fires the button's action directly, so the row need not be in view.
    reasonButton(row)->sendActionsForControlEvents(UIControlEventTouchUpInside);
  }
  std::vector<std::string> reasonImages() const {
    std::vector<std::string> names;
    for (std::int64_t row = 0; row < 5; ++row) names.push_back(reasonButton(row)->imageForState(UIControlStateNormal)->name());
    return names;
  }
  // Fills the form by typing, sends it and waits until the sandbox has it and the toast shows.
  void send(const std::string& text, const std::string& contact) {
    auto textView = page->otherTextView.lock();
    auto contactField = page->contactTF.lock();
    // An empty argument types nothing and does not clear the field. send("", "") thus sends the
    // form as it stands, which the retry test relies on.
    if (!text.empty()) {
      ASSERT_TRUE(textView->simulateTyping(text));
    }
    if (!contact.empty()) {
      ASSERT_TRUE(contactField->simulateTyping(contact));
    }
    // A toast left from an earlier send would satisfy the wait below too soon.
    YJPrivateTools::removeNotify();
    // Taken before the tap, to show first that the tap itself posts nothing and then that a new
    // request has arrived.
    const std::size_t before = operatorSandbox.server().requests().size();
    page->summitButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(operatorSandbox.server().requests().size() == before) << "posted inside the tap";
    // The request reaches the sandbox before the page has handled the reply, so the wait also asks
    // for the toast that reports the outcome.
    ASSERT_TRUE(env.runUntil([&] {
      return operatorSandbox.server().requests().size() > before && !promotionstest::toastText().empty();
    }));
  }
  // Gives a null value when no message has been accepted; a refused post adds none.
  Json::Value lastMessage() {
    auto messages = operatorSandbox.feedbackMessages();
    return messages.empty() ? Json::Value() : messages.back().feedback;
  }
};

// The content is the chosen reason, a line break and the free text; without a reason it is the
// free text alone. The account is part of the contact only for a signed-in user.
TEST_F(FeedbackPage, TheMessageAsTheServiceReceivesIt) {
  struct Case {
    const char* name;
    bool signedIn;
    std::optional<std::int64_t> reason;
    std::string text, contact, content;
  };
  // Reason 4 with "每晚九点" gives "不稳定，经常断线\n每晚九点". Reason 1 without text still ends in the line
  // break.
  const std::vector<Case> cases = {
      {"no reason: the free text alone", false, std::nullopt, "晚上经常断", "13800000000", "晚上经常断"},
      {"a reason and no text", false, 1, "", "a@b.cn", "提示可以加速，从未成功过\n"},
      {"a reason and text, signed in", true, 4, "每晚九点", "", "不稳定，经常断线\n每晚九点"},
      {"an empty form is sent too", false, std::nullopt, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Signing in comes before open(), so the page is made with the account already there.
    if (c.signedIn) {
      MemberTestAccount user;
      user.signedIn = true;
      user.userId = 10001;
      signInForTest(user);
    }
    open();
    if (c.reason) chooseReason(*c.reason);
    send(c.text, c.contact);
    EXPECT_EQ(promotionstest::toastText(), "发送成功");
    const Json::Value m = lastMessage();
    EXPECT_EQ(m["content"].asString(), c.content);
    EXPECT_EQ(m["contact"]["联系方式"].asString(), c.contact);
    // For a signed-out user the key itself must be missing, not merely empty.
    EXPECT_EQ(m["contact"].isMember("用户帐号"), c.signedIn);
    if (c.signedIn) {
      EXPECT_EQ(m["contact"]["用户帐号"].asString(), ZjMemberIosAdapter::instance()->userName().value_or("?"));
    }
    EXPECT_EQ(m["remark"]["peerID"].asString(), GetPeerID::peerID());
    EXPECT_EQ(m["remark"]["终端类型"].asString(), UIDeviceX::hardwareType());
    EXPECT_EQ(m["remark"]["软件版本"].asString(), "3.2.0");
    ASSERT_FALSE(operatorSandbox.feedbackMessages().empty());
    EXPECT_EQ(operatorSandbox.feedbackMessages().back().appKey, "0123456789abcdef01234567");
    // The next case starts signed out unless it asks for an account.
    signOutForTest();
  }
  // One accepted message for each case, the empty form included.
  EXPECT_EQ(operatorSandbox.feedbackMessages().size(), cases.size());

  // An absent value is left out of its dictionary.
  NSBundle::mainBundle()->setInfoValueForTesting("CFBundleShortVersionString", nullptr);
  // The last case's page is still open with its empty form, so the missing version is the only
  // difference from the message before.
  send("", "");
  EXPECT_FALSE(lastMessage()["remark"].isMember("软件版本"));
  EXPECT_TRUE(lastMessage()["remark"].isMember("peerID"));
}

TEST_F(FeedbackPage, ARefusedPostKeepsTheFormForAnotherTry) {
  open();
  chooseReason(2);
  // The queued reply answers the next post alone, so the second send gets the sandbox's normal
  // answer.
  operatorSandbox.server().enqueue(OperatorSandbox::kFeedbackPath, sandbox::reply(500, ""));
  send("没效果", "qq 12345");
  EXPECT_EQ(promotionstest::toastText(), "发送失败");
  EXPECT_TRUE(operatorSandbox.feedbackMessages().empty());
  EXPECT_EQ(top(), page) << "the page stays open";
  EXPECT_EQ(page->otherTextView.lock()->text(), "没效果");
  EXPECT_EQ(page->contactTF.lock()->text(), "qq 12345");
  EXPECT_EQ(page->selectedIndex, 2u);

  // Types nothing: the reason and text that arrive are those kept from the refused try.
  send("", "");
  EXPECT_EQ(promotionstest::toastText(), "发送成功");
  ASSERT_EQ(operatorSandbox.feedbackMessages().size(), 1u);
  EXPECT_EQ(lastMessage()["content"].asString(), "加速成功，但无效果\n没效果");
}

// The reasons work as a radio group: choosing one clears the mark of the one before, and choosing
// it again does not clear it.
TEST_F(FeedbackPage, ChoosingAReasonMarksItAlone) {
  open();
  EXPECT_EQ(page->title(), "吐槽");
  ASSERT_EQ(page->tableview.lock()->numberOfRowsInSection(0), 5);
  // Until a reason is chosen, selectedIndex holds a special value that is no row, so row 0 can be
  // told from no choice.
  EXPECT_EQ(page->selectedIndex, FeedBackViewController::kNoReason);
  const std::string off = "feedback_unselect", on = "feedback_selected";
  EXPECT_EQ(reasonImages(), std::vector<std::string>(5, off));
  chooseReason(1);
  EXPECT_EQ(reasonImages(), (std::vector<std::string>{off, on, off, off, off}));
  chooseReason(3);
  EXPECT_EQ(reasonImages(), (std::vector<std::string>{off, off, off, on, off}));
  EXPECT_EQ(page->selectedIndex, 3u);
  chooseReason(3);
  EXPECT_EQ(reasonImages(), (std::vector<std::string>{off, off, off, on, off})) << "chosen again stays chosen";
  EXPECT_EQ(page->selectedIndex, 3u);
}

// Goes through the ways the inputs change or lose the focus, and what each does to the
// placeholder, which is a separate label over the text view.
TEST_F(FeedbackPage, TypingReturnAndTaps) {
  open();
  auto textView = page->otherTextView.lock();
  auto contact = page->contactTF.lock();
  auto placeholder = page->otherLable.lock();
  ASSERT_TRUE(textView && contact && placeholder);
  EXPECT_FALSE(placeholder->isHidden());

  // The placeholder hides with text and shows again when the text is emptied.
  ASSERT_TRUE(textView->simulateTyping("ab"));
  EXPECT_TRUE(placeholder->isHidden());
  // Two characters were typed, so the first deletion leaves one and the placeholder must stay
  // hidden.
  ASSERT_TRUE(textView->simulateDeleteBackward());
  EXPECT_TRUE(placeholder->isHidden());
  ASSERT_TRUE(textView->simulateDeleteBackward());
  EXPECT_FALSE(placeholder->isHidden());

  // Return ends editing and leaves the text as it was.
  ASSERT_TRUE(textView->simulateTyping("断线"));
  // The return key is taken as the end of input, so no line break gets into the text.
  textView->simulateReturnKey();
  EXPECT_FALSE(textView->isEditing());
  EXPECT_EQ(textView->text(), "断线");

  // Emptied without the keyboard: shown again when editing ends.
  ASSERT_TRUE(textView->becomeFirstResponder());
  // Setting the text from code does not report a change as typing does, so the placeholder is
  // corrected only when editing ends.
  textView->setText("");
  EXPECT_TRUE(placeholder->isHidden());
  ASSERT_TRUE(textView->resignFirstResponder());
  EXPECT_FALSE(placeholder->isHidden());

  ASSERT_TRUE(contact->simulateTyping("a@b.cn"));
  contact->simulateReturnKey();
  EXPECT_FALSE(contact->isEditing());
  EXPECT_EQ(contact->placeholder(), "电话/邮箱/QQ/微信");

  // A tap on the page ends either input's editing.
  std::shared_ptr<UITapGestureRecognizer> tap;
  // The recognizer is looked up on the page's own view, where taps outside the inputs arrive.
  for (const auto& g : page->view()->gestureRecognizers())
    if (auto t = cast<UITapGestureRecognizer>(g)) tap = t;
  ASSERT_TRUE(tap);
  // The list is spelled out with the common base type because a text view and a text field have
  // different types.
  for (const std::shared_ptr<UIResponder>& input : std::initializer_list<std::shared_ptr<UIResponder>>{textView, contact}) {
    ASSERT_TRUE(input->becomeFirstResponder());
    ASSERT_TRUE(tap->simulateTap());
    EXPECT_FALSE(input->isFirstResponder());
  }
}

// While an input is edited, the content grows by a fixed amount and scrolls up by the same amount.
// The amount depends on the screen height and on the input.
TEST_F(FeedbackPage, TheInputsStayAboveTheKeyboard) {
  struct Case {
    CGFloat screenHeight;
    CGFloat textBegins, contactBegins, contactEnds;
  };
  // On the 568 screen the text view raises the page by 210 and the contact field by 260; leaving
  // the contact field keeps it raised by 100. The amounts replace one another: going from text to
  // contact gives 260, not 470.
  for (const Case& c : {Case{568, 210, 260, 100}, Case{667, 35, 120, 30}}) {
    SCOPED_TRACE(c.screenHeight);
    open(CGSizeMake(c.screenHeight < 667 ? 320 : 375, c.screenHeight));
    auto scroll = page->scrollView.lock();
    const CGSize pageSize = page->view()->frame().size;
    ASSERT_EQ(scroll->frame().size, pageSize);
    // Set as the view loaded, at the screen's size, before the navigation controller placed it
    // below the bar.
    EXPECT_EQ(scroll->contentSize(), UIScreen::mainScreen()->bounds().size);
    // The growth in height and the offset must match, as the extra height is what makes room to
    // scroll that far.
    auto expectRaisedBy = [&](CGFloat extra) {
      env.runUntilIdle();  // the scrolling animation ends away from the top: the content stays
      EXPECT_EQ(scroll->contentSize().height, pageSize.height + extra);
      EXPECT_EQ(scroll->contentOffset().y, extra);
    };
    ASSERT_TRUE(page->otherTextView.lock()->becomeFirstResponder());
    expectRaisedBy(c.textBegins);
    ASSERT_TRUE(page->contactTF.lock()->becomeFirstResponder());
    expectRaisedBy(c.contactBegins);
    ASSERT_TRUE(page->contactTF.lock()->resignFirstResponder());
    expectRaisedBy(c.contactEnds);

    // Arriving back at the top ends the raised state: the content shrinks to the page's own size
    // once the animation is over.
    scroll->setContentOffsetAnimated(CGPointMake(0, 0), true);
    env.runUntilIdle();
    EXPECT_EQ(scroll->contentSize(), pageSize);
  }
}

TEST_F(FeedbackPage, NeitherTheTextNorTheContactReachesALog) {
  // Switched on before the page opens, so that the log files have the chance to record the whole
  // course.
  ZJSystemLogger::instance()->setEnabled(true);
  MemberTestAccount user;
  user.signedIn = true;
  user.userId = 10002;
  signInForTest(user);
  open();
  chooseReason(0);
  // Only the fragment "XR-77" of the text is searched for, so a log line with part of the message
  // would be found too.
  send("家里路由器型号XR-77", "13912345678");
  EXPECT_EQ(promotionstest::toastText(), "发送成功");
  const std::string account = ZjMemberIosAdapter::instance()->userName().value_or("?");
  const auto clientLog = UserFeedback::sharedInstance()->logLines();
  // With an empty log the search below would succeed without having looked at anything.
  EXPECT_FALSE(clientLog.empty()) << "the page switches the client's log on";

  std::vector<std::string> texts = clientLog;
  for (const auto& line : platform::standInCalls()) texts.push_back(line);
  // There may be no list of log files at all; then only the two other sources are searched.
  if (auto files = ZJSystemLogger::allLogFiles())
    for (const auto& file : *files)
      texts.push_back(ZJSystemLogger::contentsOfFile(platform::stringValue(file)).value_or(""));
  for (const auto& text : texts)
    for (const std::string& secret : {std::string("XR-77"), std::string("13912345678"), account, GetPeerID::peerID()})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
}

// The client is a shared object that outlives the page, so it must not keep a pointer to a page
// that is gone.
TEST_F(FeedbackPage, ThePageLetsGoOfTheClient) {
  open();
  auto client = UserFeedback::sharedInstance();
  // The cast gives the address of the delegate part of the page, which is what the client holds
  // and which can differ from the page's own address.
  EXPECT_EQ(client->delegate(), static_cast<UserFeedbackDelegate*>(page.get()));
  page->backaction();
  // The pop has to finish so that the navigation controller gives up the page; the reset below
  // then drops the test's own reference.
  settle();
  EXPECT_NE(top(), page);
  page.reset();
  EXPECT_EQ(client->delegate(), nullptr);
}

}  // namespace
