// The console's touches on the main screen and on what opens over it, the clock moving as each
// touch asks: what an animation block still brings in is waited for before the finger lands (the
// side bar sliding in, the picture code prompt springing in, the rules of the duration cards page
// sliding up over their dim), and what animates beside a touch's path (the dial's standby cycle,
// its breath and its needle) keeps no touch waiting.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/SliderUserCenterView.h"
#include "accounts/ZJVerifyCodeAlert.h"
#include "main/RemindMemberRenewView.h"
#include "main/RootViewController.h"
#include "main/ZJDialView.h"
#include "main/console/TouchCommands.h"
#include "platform/net/CurlEngine.h"
#include "promotions/AboutViewController.h"
#include "promotions/FeedBackViewController.h"
#include "promotions/ShichangKaViewController.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/main/MainScreenTestSupport.h"
#include "tests/support/ClientSettings.h"

namespace {

struct MainScreenTouches : maintest::ScreenFixture {
  sandbox::OperatorSandbox portal;
  std::shared_ptr<RootViewController> root;
  double waited = 0;  // the seconds the last command moved the clock

  void SetUp() override {
    ScreenFixture::SetUp();
    testsupport::applyClientSettings(portal);
    NSUserDefaults::standardUserDefaults()->setBoolForKey(true, kAppHasInstalled);
    root = RootViewController::init();
    showInWindow(root);
    net();
    env.fastForwardBy(4);  // the launch overlay goes
    net();
  }
  void TearDown() override {
    env.fastForwardBy(2);
    root.reset();
    ScreenFixture::TearDown();
  }
  // Every request sent answered and handled, and what that sends too.
  void net() {
    auto& engine = platform::net::CurlEngine::instance();
    for (int round = 0; round < 100; ++round) {
      ASSERT_TRUE(env.runUntil([&] { return engine.activeCount() == 0; }, 20));
      env.runUntilIdle();
      if (engine.activeCount() == 0) return;
    }
    FAIL() << "the requests never settled";
  }
  // The number `screen` gives the view, or 0 where it numbers none.
  static std::size_t numberOf(const std::shared_ptr<UIView>& view) {
    const auto targets = velnoria::touchTargets();
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (targets[i].view == view && !targets[i].point) return i + 1;
    return 0;
  }
  // The duration cards page, opened from the side bar as a finger does; null where it did not open.
  std::shared_ptr<ShichangKaViewController> openDurationCards() {
    EXPECT_TRUE(run("tap root_default_avator").ok);
    EXPECT_TRUE(run("tap 时长卡").ok);
    env.fastForwardBy(1);
    net();
    return cast<ShichangKaViewController>(top());
  }
  // Runs a touch command as the console does, the clock moving as it asks.
  velnoria::TouchReply run(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      words.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    waited = 0;
    for (const auto& c : velnoria::touchCommands())
      if (c.name == words[0])
        return c.run(words, words.size() > 1 ? line.substr(words[0].size() + 1) : "", [this](double seconds) {
          waited += seconds;
          env.fastForwardBy(seconds);
        });
    ADD_FAILURE() << "no command " << line;
    return {};
  }
};

// One step of a touch's wait, at most, beyond what it waits for.
constexpr double kStep = 0.05 + 1e-9;

// Right after the side bar was asked for, a row of it is touched once the bar has slid in, and its
// page is pushed; on the duration cards page, a finger on the rules sliding up lands once they
// stand.
TEST_F(MainScreenTouches, ATouchOnWhatSlidesInLandsOnceTheSlideHasEnded) {
  const velnoria::TouchReply avatar = run("tap root_default_avator");
  ASSERT_TRUE(avatar.ok) << avatar.text;
  EXPECT_EQ(waited, 0);
  const velnoria::TouchReply about = run("tap 关于墨桥");
  EXPECT_TRUE(about.ok) << about.text;
  EXPECT_GE(waited, SliderUserCenterView::kSlideDuration);
  EXPECT_LE(waited, SliderUserCenterView::kSlideDuration + kStep);
  env.fastForwardBy(1);
  EXPECT_TRUE(cast<AboutViewController>(top()));
  nav->popViewControllerAnimated(false);
  env.fastForwardBy(1);

  auto cards = openDurationCards();
  ASSERT_TRUE(cards);
  // The rules slide up for a second over a dim shown whole at once: a finger on the dim lands at
  // once, one on the rules' own title once they stand.
  ASSERT_TRUE(run("tap 活动细则").ok);
  ASSERT_TRUE(cards->isShow);
  const velnoria::TouchReply dim = run("tap 187,100");
  EXPECT_EQ(dim.text, "tapped UIButton at 187,100");
  EXPECT_EQ(waited, 0);
  EXPECT_FALSE(cards->isShow) << "the dim closed the rules";
  env.fastForwardBy(2);
  ASSERT_TRUE(run("tap 活动细则").ok);
  ASSERT_TRUE(cards->isShow);
  const velnoria::TouchReply title = run("tap 活动细则");
  EXPECT_TRUE(title.ok) << title.text;
  EXPECT_GE(waited, 1.0);
  EXPECT_LE(waited, 1.0 + kStep);
  EXPECT_FALSE(cards->isShow) << "the rules' title closed them";
}

// The picture code prompt fades and springs in: its Cancel is touched once it stands, and closes it.
TEST_F(MainScreenTouches, ATouchOnAPromptSpringingInLandsOnceItStands) {
  auto prompt = ZJVerifyCodeAlert::instanceFromNib();
  ASSERT_TRUE(prompt);
  prompt->showInView(nullptr);
  const velnoria::TouchReply cancelled = run("tap 取消");
  EXPECT_TRUE(cancelled.ok) << cancelled.text;
  // Its spring lasts 0.3 s, and then it rises with the keyboard its field calls up.
  EXPECT_GE(waited, 0.3);
  EXPECT_LT(waited, 1.4);
  env.fastForwardBy(1);
  EXPECT_EQ(prompt->superview(), nullptr);
}

// In each state of the dial, its standby cycle included, a tap, a swipe and a drag on the main
// screen answer at once and as in every other state: the dial's own animations run beside their
// path (and a swipe or a drag after which only the standby cycle's pictures faded moved nothing;
// a drag on the dial or off the bottom bar's button took nothing).
TEST_F(MainScreenTouches, TheDialsAnimationsKeepNoTouchWaitingInAnyState) {
  using enum ZJDialViewState;
  const std::vector<std::pair<std::string, std::string>> touches = {
      {"tap 187,300", "nothing to tap matches \"187,300\" (the finger lands on QYCircleView, which answers no tap)"},
      {"swipe up", "the swipe up at 187.5,333.5 moved nothing"},
      {"drag 187,300 187,100", "the drag from 187,300 to 187,100 moved nothing (it landed on QYCircleView)"},
      {"drag 187,637 187,400", "the drag from 187,637 to 187,400 moved nothing (it landed on UIButton)"},
  };
  for (const ZJDialViewState state : {standby, unaccelerate, accelerating, accelerated, disable, standby}) {
    SCOPED_TRACE(static_cast<int>(state));
    root->dialView->setToState(state);
    env.fastForwardBy(3);
    ASSERT_EQ(root->dialView->state(), state);
    for (const auto& [line, says] : touches) {
      SCOPED_TRACE(line);
      const velnoria::TouchReply reply = run(line);
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.text, says);
      // Only what the gesture itself takes: a tap none, a swipe or a drag the glide it lets settle.
      EXPECT_EQ(waited, line == "tap 187,300" ? 0 : platform::ui::kDecelerationSeconds);
    }
    const velnoria::TouchReply avatar = run("tap root_default_avator");
    EXPECT_TRUE(avatar.ok) << avatar.text;
    EXPECT_EQ(waited, 0);
    env.fastForwardBy(1);
    ASSERT_TRUE(run("tap 360,300").ok) << "the side bar's backdrop closes it";
    env.fastForwardBy(1);
  }
}

// A swipe or a drag is credited only with what it did itself: while the dial makes a move of its
// own out of standby (its marks and needle put up and turned on its own clock), a swipe or a drag
// that no recogniser, control or scroll view took is refused, as at rest.
TEST_F(MainScreenTouches, ASwipeOrDragIsNotCreditedWithWhatTheDialDoesMeanwhile) {
  using enum ZJDialViewState;
  const std::vector<std::pair<std::string, std::string>> touches = {
      {"swipe up 187,300", "the swipe up at 187,300 moved nothing"},
      {"drag 187,300 187,100", "the drag from 187,300 to 187,100 moved nothing (it landed on QYCircleView)"},
      {"swipe up 20,600", "the swipe up at 20,600 moved nothing"},
  };
  for (const ZJDialViewState move : {unaccelerate, accelerated}) {
    SCOPED_TRACE(static_cast<int>(move));
    for (const auto& [line, says] : touches) {
      SCOPED_TRACE(line);
      root->dialView->setToState(standby);
      env.fastForwardBy(3);
      root->dialView->setToState(move);
      const velnoria::TouchReply reply = run(line);
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.text, says);
      env.fastForwardBy(3);
      ASSERT_EQ(root->dialView->state(), move);
    }
  }
}

// A finger aimed at what a view on its way out still covers or holds waits until that view has
// gone, then lands as the screen then stands: right after the side bar's backdrop closed it, the
// main button under it is tapped once the bar has slid out and gone; right after the duration
// cards' rules were closed by their title, "活动细则" is found on the page once the rules have slid
// down and gone, and opens them again.
TEST_F(MainScreenTouches, ATouchOnWhatAViewOnItsWayOutCoversLandsOnceItHasGone) {
  ASSERT_TRUE(run("tap root_default_avator").ok);
  env.fastForwardBy(1);
  const std::string button = root->updateButton->titleForState(UIControlStateNormal);
  ASSERT_EQ(run("tap 340,300").text, "tapped UIButton at 340,300");
  const velnoria::TouchReply main = run("tap " + button);
  EXPECT_EQ(main.text, "tapped " + button);
  EXPECT_GE(waited, SliderUserCenterView::kSlideDuration);
  EXPECT_LE(waited, SliderUserCenterView::kSlideDuration + kStep);
  env.fastForwardBy(1);
  net();

  auto cards = openDurationCards();
  ASSERT_TRUE(cards);
  ASSERT_TRUE(run("tap 活动细则").ok);
  env.fastForwardBy(2);
  ASSERT_TRUE(run("tap 活动细则").ok) << "the rules' title closes them";
  ASSERT_FALSE(cards->isShow);
  const velnoria::TouchReply again = run("tap 活动细则");
  EXPECT_EQ(again.text, "tapped 活动细则");
  EXPECT_GE(waited, 1.0);
  EXPECT_LE(waited, 1.0 + kStep);
  EXPECT_TRUE(cards->isShow) << "the page's own 活动细则 opened the rules again";
}

// A backdrop beside a drawer or around a card is numbered where a tap reaches it, and `tap @N`
// there does what a tap at a point of it does: it closes what it backs. The main button under the
// side bar's backdrop is reached nowhere and stays unnumbered.
TEST_F(MainScreenTouches, ABackdropIsNumberedWhereATapReachesItAndTappedThere) {
  auto host = std::make_shared<maintest::MainScreenHost>();
  host->root = root;
  UIApplication::sharedApplication()->setDelegate(host);
  struct Case {
    const char* what;
    std::function<std::shared_ptr<UIView>()> bringUp;  // gives the backdrop
    std::function<bool()> shown;
    std::string point;  // a point of the backdrop a tap reaches
  };
  std::shared_ptr<RemindMemberRenewView> reminder;
  const std::vector<Case> cases = {
      {"the side bar",
       [&]() -> std::shared_ptr<UIView> {
         EXPECT_TRUE(run("tap root_default_avator").ok);
         env.fastForwardBy(1);
         EXPECT_EQ(numberOf(root->updateButton), 0u) << "under the backdrop";
         return root->sliderView->overlay();
       },
       [&] { return root->sliderView && root->sliderView->superview(); }, "340,300"},
      {"the renewal reminder",
       [&]() -> std::shared_ptr<UIView> {
         reminder = std::make_shared<RemindMemberRenewView>("zbqs_ios_xf_super_006", "续费立享{{8折}}优惠");
         reminder->show();
         env.fastForwardBy(3.5);  // its backdrop takes taps once the close button has faded in
         return reminder->backBT();
       },
       [&] { return reminder->superview() != nullptr; }, "187,600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool numbered : {true, false}) {
      auto backdrop = c.bringUp();
      ASSERT_TRUE(c.shown());
      const std::size_t n = numberOf(backdrop);
      ASSERT_NE(n, 0u);
      const std::string line = numbered ? "tap @" + std::to_string(n) : "tap " + c.point;
      const velnoria::TouchReply reply = run(line);
      EXPECT_EQ(reply.text, numbered ? "tapped @" + std::to_string(n) : "tapped UIButton at " + c.point);
      env.fastForwardBy(1);
      EXPECT_FALSE(c.shown()) << line;
    }
  }
  UIApplication::sharedApplication()->setDelegate(nullptr);
}

// On the feedback page, whose content is taller than the page, a drag or a swipe up that starts on
// the text box scrolls the page as one anywhere else on it does: the box, whose text fits, takes
// none. Once the box holds more lines than it shows, the drag scrolls the box and not the page.
TEST_F(MainScreenTouches, ADragFromTheFeedbackBoxScrollsThePageUntilTheBoxHoldsMoreThanItShows) {
  ASSERT_TRUE(run("tap root_default_avator").ok);
  ASSERT_TRUE(run("tap 我要吐槽").ok);
  env.fastForwardBy(1);
  auto page = cast<FeedBackViewController>(top());
  ASSERT_TRUE(page);
  const auto scroll = page->scrollView.lock();
  const auto box = page->otherTextView.lock();
  ASSERT_TRUE(scroll && box);
  for (const char* line : {"drag 187,380 187,250", "swipe up 其他问题或建议", "drag 187,100 187,20"}) {
    SCOPED_TRACE(line);
    scroll->setContentOffset(CGPointZero);
    const velnoria::TouchReply reply = run(line);
    EXPECT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, 64));
    EXPECT_EQ(box->contentOffset(), CGPointZero);
  }

  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += "第" + std::to_string(i) + "行\n";
  box->setText(lines);
  scroll->setContentOffset(CGPointZero);
  const velnoria::TouchReply reply = run("drag 187,380 187,250");
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_EQ(reply.text.rfind("dragged UITextView to offset 0,", 0), 0u) << reply.text;
  EXPECT_GT(box->contentOffset().y, 0);
  EXPECT_EQ(scroll->contentOffset(), CGPointZero);
}

}  // namespace
