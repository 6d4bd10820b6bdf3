// The promotion pop-up over a main screen in a navigation controller: where it goes, its fade on
// the mock clock, its content by the layout factors, the taps with their events and screens, and
// its dismissal; and the activity page it opens, loading the sandbox's page through the web
// engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "main/FirstGuideView.h"
#include "main/RootViewController.h"
#include "platform/net/CurlEngine.h"
#include "platform/web/WebPageEngine.h"
#include "promotions/ActivityInfoViewController.h"
#include "promotions/AdvertisementView.h"
#include "promotions/ShichangKaViewController.h"
#include "promotions/SocailViewController.h"
#include "tests/main/MainScreenTestSupport.h"
#include "tests/promotions/InfoPagesTestSupport.h"

namespace {

// Records whether each screen the navigation controller shows came with an animation.
class PushLog : public UINavigationControllerDelegate {
 public:
  // One entry for each showing, so a test clears the list just before the tap it looks at.
  std::vector<bool> animated;
  void navigationControllerWillShowViewControllerAnimated(UINavigationController&,
                                                          const std::shared_ptr<UIViewController>&,
                                                          bool isAnimated) override {
    animated.push_back(isAnimated);
  }
};

std::vector<std::string> events() {
  std::vector<std::string> out;
  for (const auto& c : UsageStatistics::recordedCalls())
    if (c.description().rfind("event ", 0) == 0) out.push_back(c.description());
  return out;
}

std::shared_ptr<ActivityInfoMode> activity(const std::string& type, const std::optional<std::string>& link) {
  auto a = std::make_shared<ActivityInfoMode>();
  a->setPromoteType(type);
  a->setPromoteLink(link);
  return a;
}

bool sameColor(const std::shared_ptr<UIColor>& a, const std::shared_ptr<UIColor>& b) {
  // Two missing colours count as different, so a view without a colour fails the check.
  return a && b && a->isEqual(b.get());
}

::testing::AssertionResult frameIs(const std::shared_ptr<UIView>& v, CGRect expected) {
  if (!v) return ::testing::AssertionFailure() << "no view";
  const CGRect f = v->frame();
  // Scaled sizes such as 27 * 0.85 = 22.95 are not exact in floating point, hence the tolerance of
  // a hundredth of a point.
  auto near = [](CGFloat a, CGFloat b) { return std::abs(a - b) < 0.01; };
  if (near(f.origin.x, expected.origin.x) && near(f.origin.y, expected.origin.y) &&
      near(f.size.width, expected.size.width) && near(f.size.height, expected.size.height))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << v->description() << " is not at (" << expected.origin.x << " "
                                       << expected.origin.y << "; " << expected.size.width << " "
                                       << expected.size.height << ")";
}

// The main screen for the pop-up's tests. The host is the application's delegate and holds the
// root, which the pop-up must report as its rootVc(); the pop-up itself is one shared object, so a
// test that shows it again dismisses it first.
struct PromotionPopup : promotionstest::InfoPageFixture {
  std::shared_ptr<maintest::MainScreenHost> host = std::make_shared<maintest::MainScreenHost>();
  std::shared_ptr<PushLog> pushes = std::make_shared<PushLog>();

  void SetUp() override {
    InfoPageFixture::SetUp();
    platform::web::WebPageEngine::install();
    UIApplication::sharedApplication()->setDelegate(host);
  }
  void TearDown() override {
    // A page still loading ends before the sandbox goes.
    ASSERT_TRUE(env.runUntil([] { return platform::net::CurlEngine::instance().activeCount() == 0; }));
    InfoPageFixture::TearDown();
  }
  // A main screen (a plain screen unless given) as the root of a navigation controller.
  void openMainScreen(std::shared_ptr<UIViewController> root = nullptr) {
    // Set before the main screen is shown, because the pop-up's frames are computed from the
    // screen's size.
    UIScreen::mainScreen()->setSize(CGSizeMake(320, 480));
    host->root = root ? root : std::make_shared<UIViewController>();
    showInWindow(host->root);
    // The delegate comes after the root is shown, so the root's own appearance is not logged.
    nav->setDelegate(pushes);
  }
  std::shared_ptr<AdvertisementView> ad() const { return AdvertisementView::sharedInstance(); }
  // Goes into the navigation controller's view, not the root's, so it covers the navigation bar as
  // well.
  void show(bool firstInstall) { ad()->showInSupviewWithFirstInstall(nav->view(), firstInstall); }
  // The pop-up gone and emptied, its showing's state cleared.
  ::testing::AssertionResult dismissed() const {
    // The picture set with setImage() is not part of this check: it outlives a dismissal.
    auto a = ad();
    if (a->superview()) return ::testing::AssertionFailure() << "still in a view";
    if (!a->subviews().empty()) return ::testing::AssertionFailure() << "content left";
    if (a->isShow() || a->isFirstInstall() || a->rootVc())
      return ::testing::AssertionFailure() << "isShow " << a->isShow() << ", isFirstInstall " << a->isFirstInstall()
                                           << ", rootVc " << (a->rootVc() != nullptr);
    return ::testing::AssertionSuccess();
  }
};

TEST_F(PromotionPopup, GoesBeneathTheGuideOrOnTopAndFadesInOverHalfASecond) {
  openMainScreen();
  auto navView = nav->view();
  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  navView->addSubview(other);

  show(false);
  EXPECT_EQ(navView->subviews().back(), ad()) << "without the guide the pop-up is the topmost view";
  EXPECT_EQ(ad()->tag(), 12001);
  EXPECT_EQ(navView->viewWithTag(AdvertisementView::kTag), ad());
  EXPECT_TRUE(frameIs(ad(), navView->bounds()));
  EXPECT_TRUE(ad()->isShow());
  EXPECT_EQ(ad()->rootVc(), host->root);

  // The fade reads the platform clock.
  auto opacity = [&] { return ad()->layer()->presentationDoubleForKeyPath("opacity"); };
  // The presentation value moves with the clock: 0 at the start, about 0.5 after 0.25 s, and 1
  // after 0.25 + 0.3 = 0.55 s, which is past the half second.
  EXPECT_NEAR(opacity(), 0, 1e-6);
  env.fastForwardBy(0.25);
  EXPECT_NEAR(opacity(), 0.5, 0.05);
  env.fastForwardBy(0.3);
  EXPECT_NEAR(opacity(), 1, 1e-6);
  EXPECT_EQ(ad()->alpha(), 1);
  ad()->dismiss();

  // With the first-launch guide on screen the pop-up lies just beneath it.
  auto guide = std::make_shared<FirstGuideView>();
  navView->addSubview(guide);
  // The view is already in navView; adding it again moves it to the front, so the order before the
  // showing is guide, other. The pop-up must then land directly below the guide and not on top.
  navView->addSubview(other);  // above the guide
  show(true);
  const auto& subviews = navView->subviews();
  auto at = std::find(subviews.begin(), subviews.end(), ad());
  ASSERT_NE(at, subviews.end());
  ASSERT_NE(at + 1, subviews.end());
  EXPECT_EQ(*(at + 1), guide);
  EXPECT_EQ(subviews.back(), other);
  EXPECT_TRUE(frameIs(ad(), navView->bounds()));
  EXPECT_TRUE(ad()->isFirstInstall());
}

TEST_F(PromotionPopup, ContentFollowsTheLayoutFactorsAndIsBuiltAnewAtEachShowing) {
  openMainScreen();  // 320 × 480: width factor 0.85, height factor 0.72
  const CGFloat w = 0.85f, h = 0.72f;
  auto picture = UIImage::imageNamed("promotion_banner");
  ad()->setImage(picture);
  show(false);

  EXPECT_TRUE(sameColor(ad()->backgroundColor(), UIColor::clearColor()));
  EXPECT_TRUE(frameIs(ad()->dimmingView(), CGRectMake(0, 0, 320, 480)));
  EXPECT_TRUE(sameColor(ad()->dimmingView()->backgroundColor(), UIColor::darkTextColor()));
  EXPECT_NEAR(ad()->dimmingView()->alpha(), 0.3, 1e-6);
  EXPECT_TRUE(frameIs(ad()->closeButton(), CGRectMake(320 - 17 - 41, 22, 41, 41)));
  EXPECT_EQ(ad()->closeButton()->imageForState(UIControlStateNormal)->name(), "activity_delete");
  // With the factors: x 22.95, y 77.04, width 320 - 45.9 = 274.1 and height 350.64. The side
  // margins scale with the width factor, the top and the height with the height factor.
  const CGRect area = CGRectMake(27 * w, 107 * h, 320 - 2 * 27 * w, 487 * h);
  EXPECT_TRUE(frameIs(ad()->pictureView(), area));
  EXPECT_TRUE(ad()->pictureView()->isUserInteractionEnabled());
  EXPECT_EQ(ad()->pictureView()->image(), picture);
  EXPECT_TRUE(frameIs(ad()->pictureButton(), area));
  // The line hangs from 10 above the close button's bottom to the picture's top, on its centre.
  EXPECT_TRUE(frameIs(ad()->lineView(), CGRectMake(262 + 20.5 - 0.5, 22 + 41 - 10, 1, 107 * h - (22 + 41 - 10))));
  EXPECT_EQ(ad()->lineView()->image()->name(), "activity_line");
  // The picture's button lies over the picture, where a tap lands once the fade-in has ended
  // (while it runs, the pop-up takes no touch).
  EXPECT_EQ(ad()->hitTestWithEvent(CGPointMake(160, 200), nullptr), nullptr);
  env.fastForwardBy(0.5);
  EXPECT_EQ(ad()->hitTestWithEvent(CGPointMake(160, 200), nullptr), ad()->pictureButton());

  // Holding the old button keeps its address in use, so the inequality below proves that a new one
  // was made.
  auto firstClose = ad()->closeButton();
  ad()->dismiss();
  EXPECT_TRUE(dismissed());
  EXPECT_FALSE(ad()->closeButton());

  // A first installation shows the new-user picture, in new content; the picture stays set.
  show(true);
  EXPECT_EQ(ad()->pictureView()->image()->name(), "activity_newuser");
  ASSERT_TRUE(ad()->closeButton());
  EXPECT_NE(ad()->closeButton(), firstClose);
  // The dimming view, the picture, its button, the line and the close button; content left from
  // the first showing would raise the count.
  EXPECT_EQ(ad()->subviews().size(), 5u);
  EXPECT_EQ(ad()->image(), picture);

  // Without a picture the area is empty and still takes taps.
  ad()->dismiss();
  ad()->setImage(nullptr);
  show(false);
  EXPECT_FALSE(ad()->pictureView()->image());
  EXPECT_TRUE(ad()->pictureButton()->simulateTap());
  EXPECT_TRUE(dismissed());
}

TEST_F(PromotionPopup, TapsOpenTheirScreenReportTheirEventsAndDismiss) {
  openMainScreen();
  const std::string link = operatorSandbox.secureBaseURL() + "/pages/activity.html";
  struct Case {
    const char* name;
    bool firstInstall;
    std::shared_ptr<ActivityInfoMode> activity;
    bool closeButton;
    const char* screen;  // the class pushed, none for the close button
    std::vector<std::string> events;
    std::optional<std::string> activityLink;
  };
  // The first-install flag is weighed before the activity's type: the same new_year_gift activity
  // opens ShichangKaViewController with it and SocailViewController without it. The type is
  // compared with its letter case, so New_Year_Gift counts as another activity. Each picture tap
  // ends with event 120; the close button reports a single event, 127 on a first installation and
  // 126 otherwise.
  const std::vector<Case> cases = {
      {"first installation", true, activity("new_year_gift", link), false, "ShichangKaViewController",
       {"event 128", "event 120"}, std::nullopt},
      {"new-year activity", false, activity("new_year_gift", link), false, "SocailViewController",
       {"event 126", "event 120"}, std::nullopt},
      {"another activity", false, activity("banner", link), false, "ActivityInfoViewController", {"event 120"}, link},
      {"the type in other letter case", false, activity("New_Year_Gift", link), false,
       "ActivityInfoViewController", {"event 120"}, link},
      {"no activity", false, nullptr, false, "ActivityInfoViewController", {"event 120"}, std::nullopt},
      {"close on a first installation", true, activity("new_year_gift", link), true, nullptr, {"event 127"},
       std::nullopt},
      {"close otherwise", false, activity("banner", link), true, nullptr, {"event 126"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left a page on the stack. It is popped and its transfers are
    // awaited first, so that whatever this records is gone once the two logs are cleared below.
    nav->popToRootViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(env.runUntil([] { return platform::net::CurlEngine::instance().activeCount() == 0; }));
    UsageStatistics::clearRecordedCalls();
    pushes->animated.clear();
    // Set in every case, the null one included, because the shared pop-up could otherwise still
    // hold the activity of the case before.
    ad()->setActivity(c.activity);
    show(c.firstInstall);
    settle();

    auto button = c.closeButton ? ad()->closeButton() : ad()->pictureButton();
    ASSERT_TRUE(button->simulateTap());
    EXPECT_EQ(events(), c.events);
    EXPECT_TRUE(dismissed());
    if (!c.screen) {
      EXPECT_EQ(nav->topViewController(), host->root);
      EXPECT_TRUE(pushes->animated.empty());
      continue;
    }
    auto top = nav->topViewController();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_STREQ(top->className(), c.screen);
    // Exactly one push, and without animation.
    EXPECT_EQ(pushes->animated, std::vector<bool>{false});
    // The cast yields null for the other screens, which have no link to compare.
    if (auto page = cast<ActivityInfoViewController>(top)) {
      EXPECT_EQ(page->activityLink(), c.activityLink);
    }
  }
}

TEST_F(PromotionPopup, DismissActsOnceAndTheMainScreensClearingLeavesItShown) {
  auto root = std::make_shared<RootViewController>();
  openMainScreen(root);
  settle();

  // The main screen's entry shows it without the first-install flag.
  root->onPressAdverBT();
  ASSERT_EQ(nav->view()->viewWithTag(AdvertisementView::kTag), ad());
  EXPECT_FALSE(ad()->isFirstInstall());
  EXPECT_EQ(ad()->rootVc(), root);

  // Clearing its pop-ups before a purchase takes the view away and nothing else.
  root->dismissSupernatantView();
  EXPECT_FALSE(nav->view()->viewWithTag(AdvertisementView::kTag));
  EXPECT_TRUE(ad()->isShow());
  EXPECT_TRUE(ad()->closeButton());
  EXPECT_EQ(ad()->rootVc(), root);

  // The view has left the window but isShow() still holds, so this dismissal still clears the
  // content and the state.
  ad()->dismiss();
  EXPECT_TRUE(dismissed());
  // A second dismissal does nothing: a pop-up put back by hand stays where it is.
  auto holder = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
  auto inside = std::make_shared<UIView>();
  holder->addSubview(ad());
  ad()->addSubview(inside);
  // isShow() is false by now, so nothing is removed and the inner view stays within the pop-up.
  ad()->dismiss();
  EXPECT_EQ(ad()->superview(), holder);
  EXPECT_EQ(ad()->subviews().size(), 1u);
  // Showing and dismissing from code report no event; the ones in the table above come from taps.
  EXPECT_TRUE(events().empty());
  // Undone by hand, since dismiss() does nothing here and the pop-up is shared.
  ad()->removeFromSuperview();
  inside->removeFromSuperview();
}

// The activity page on its own, pushed without the pop-up; the base supplies the navigation
// controller and the web engine.
struct ActivityPage : PromotionPopup {
  std::shared_ptr<ActivityInfoViewController> page;
  void open(const std::optional<std::string>& link) {
    // A test may call open() many times: the main screen is made once, and the stack is popped
    // back to it before a new page goes on.
    if (!nav) openMainScreen();
    nav->popToRootViewControllerAnimated(false);
    page = std::make_shared<ActivityInfoViewController>();
    // Set before the push, so that the link is there when the page's view loads.
    page->setActivityLink(link);
    nav->pushViewControllerAnimated(page, false);
    settle();
    ASSERT_EQ(top(), page);
  }
};

TEST_F(ActivityPage, ShowsItsTitleBackButtonAndAWebViewFillingAWhiteScrollView) {
  // Without a link no request is made, so the layout is checked apart from any loading.
  open(std::nullopt);
  EXPECT_EQ(page->title(), "活动详情");
  auto back = page->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(back);
  auto button = cast<UIButton>(back->customView());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->imageForState(UIControlStateNormal)->name(), "navigaion_back_normal");

  EXPECT_EQ(page->scrollView()->superview(), page->view());
  EXPECT_TRUE(frameIs(page->scrollView(), page->view()->bounds()));
  EXPECT_TRUE(sameColor(page->scrollView()->backgroundColor(), UIColor::whiteColor()));
  EXPECT_EQ(page->webView()->superview(), page->scrollView());
  EXPECT_TRUE(frameIs(page->webView(), CGRect{{0, 0}, page->view()->bounds().size}));
  EXPECT_EQ(page->webView()->delegate(), page);

  // The back button pops the page.
  ASSERT_TRUE(button->simulateTap());
  settle();
  EXPECT_EQ(top(), host->root);
}

TEST_F(ActivityPage, LoadsOnlyWebAddresses) {
  const std::string secure = operatorSandbox.secureBaseURL() + "/pages/activity.html";
  open(secure);
  ASSERT_TRUE(env.runUntil([&] { return !page->webView()->isLoading(); }));
  EXPECT_EQ(page->webView()->currentURL(), secure);
  // The engine's page behind the view gives the document's title; the script below then reads an
  // element's text, so the document was parsed and not merely fetched.
  auto loaded = platform::web::WebPage::pageOf(*page->webView());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->title(), "宽带提速体验");
  EXPECT_EQ(page->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('period').textContent"),
            "活动进行中");
  EXPECT_EQ(operatorSandbox.secureServer().requestCount("/pages/activity.html"), 1u);

  // An empty link, one that is no address and any other scheme leave the view empty.
  const std::vector<std::optional<std::string>> refused = {
      std::nullopt, "", "javascript:alert(document.cookie)", "file:///etc/passwd", "not an address", "data:text/html,x",
      "https://"};
  for (const auto& link : refused) {
    SCOPED_TRACE(link.value_or("(none)"));
    open(link);
    EXPECT_FALSE(page->webView()->request());
    // The page is new on each pass, so 0 means that no load was ever begun; isLoading() alone
    // would also be false after a finished one.
    EXPECT_EQ(page->webView()->loadIdentifier(), 0u);
    EXPECT_FALSE(page->webView()->isLoading());
  }
  // Still the one request of the first load: none of the refused links led to another.
  EXPECT_EQ(operatorSandbox.secureServer().requestCount("/pages/activity.html"), 1u);
}

}  // namespace
