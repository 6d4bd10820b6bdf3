// The screens as a user meets them show their pictures: every image view and every button set up
// with a picture, on the screen shown, holds a picture of the package (not an empty stand-in) and
// has a place of its own; the back button and picture-only buttons take a finger where they are.
#include <sstream>

#include "accounts/SliderUserCenterView.h"
#include "main/FirstGuideView.h"
#include "main/ZJTrialSpeedView.h"
#include "purchase/MemberPayViewController.h"
#include "tests/e2e/ApplicationFixture.h"

namespace {

// The pictures of the views shown under `top` (hidden views and what they hold are not shown),
// one line for each that is empty or has no size; `seen` counts the pictures looked at.
std::string emptyPictures(const std::shared_ptr<UIView>& top, int* seen) {
  std::ostringstream faults;
  std::function<void(const std::shared_ptr<UIView>&)> walk = [&](const std::shared_ptr<UIView>& v) {
    if (!v || v->isHidden()) return;
    std::shared_ptr<UIImage> picture;
    bool holds = false;
    if (auto image = cast<UIImageView>(v)) {
      picture = image->image();
      holds = true;
    } else if (auto button = cast<UIButton>(v)) {
      picture = button->imageForState(UIControlStateNormal);
      if (!picture) picture = button->backgroundImageForState(UIControlStateNormal);
      holds = picture != nullptr;
    }
    if (holds) {
      ++*seen;
      const CGSize frame = v->frame().size;
      const CGSize size = picture ? picture->size() : CGSizeZero;
      if (!picture || !picture->CGImage() || size.width <= 0 || size.height <= 0 || frame.width <= 0 ||
          frame.height <= 0)
        faults << v->className() << " tag " << v->tag() << " \"" << (picture ? picture->name() : "") << "\" picture "
               << NSStringFromCGSize(size) << " frame " << NSStringFromCGRect(v->frame()) << "\n";
    }
    for (const auto& sub : v->subviews()) walk(sub);
  };
  walk(top);
  return faults.str();
}

// A tap at the middle of a control, as the console's "tap X,Y" makes it: the point, in the
// window, must reach the control (it has a size and nothing covers it), which is then tapped.
::testing::AssertionResult tapAtMiddle(const std::shared_ptr<UIView>& view) {
  auto window = view ? view->window() : nullptr;
  if (!window) return ::testing::AssertionFailure() << "not in a window";
  const CGRect b = view->bounds();
  const CGPoint p = view->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), window.get());
  auto hit = window->hitTestWithEvent(p, nullptr);
  for (auto v = hit; v != view; v = v->superview())
    if (!v) return ::testing::AssertionFailure() << NSStringFromCGPoint(p) << " reaches " << (hit ? hit->className() : "nothing");
  auto control = cast<UIControl>(view);
  if (!control || !control->simulateTap()) return ::testing::AssertionFailure() << "the tap was not taken";
  return ::testing::AssertionSuccess();
}

struct ScreenPictures : Application {
  // Every picture shown in the key window holds artwork and has a size; at least `least` shown.
  void expectPicturesShown(const std::string& screen, int least) {
    auto window = app->keyWindow();
    ASSERT_TRUE(window) << screen;
    int seen = 0;
    EXPECT_EQ(emptyPictures(window, &seen), "") << screen;
    EXPECT_GE(seen, least) << screen;
  }
  void openSideBar();
};

TEST_F(ScreenPictures, TheMainScreenShowsItsPicturesInEveryStateOfATrial) {
  launch();
  // The dial's face and scale, the avatar, the title and the speed-test bar.
  expectPicturesShown("ready", 6);
  for (const char* piece : {"dial_base", "dial_standby", "dial_watchHand"}) {
    bool found = false;
    for (const auto& v : root()->dialView->subviews())
      if (auto image = cast<UIImageView>(v); image && image->image() && image->image()->name() == piece) {
        found = true;
        EXPECT_EQ(image->image()->size(), root()->dialView->bounds().size) << piece;
      }
    EXPECT_TRUE(found) << piece;
  }
  tapMainButton("立即试用");
  expectPicturesShown("trial running", 6);
  wait(3);
  ASSERT_EQ(root()->dialView->state(), ZJDialViewState::accelerated);
  expectPicturesShown("sped up", 6);
  wait(300);
  ASSERT_TRUE(root()->readout().isShowFinishTryView);
  expectPicturesShown("trial over", 6);
  // The trial's chart keeps its artwork's proportions.
  auto chart = root()->finishTryView;
  ASSERT_TRUE(chart);
  EXPECT_GT(chart->frame().size.height, 42);
}

TEST_F(ScreenPictures, TheFirstRunGuideShowsItsPagesAndItsButtonCloses) {
  NSUserDefaults::standardUserDefaults()->removeObjectForKey(kAppHasInstalled);
  launch();
  std::shared_ptr<FirstGuideView> guide;
  std::function<void(const std::shared_ptr<UIView>&)> find = [&](const std::shared_ptr<UIView>& v) {
    if (auto g = cast<FirstGuideView>(v)) guide = g;
    for (const auto& s : v->subviews()) find(s);
  };
  find(app->keyWindow());
  ASSERT_TRUE(guide);
  int seen = 0;
  EXPECT_EQ(emptyPictures(guide, &seen), "");
  EXPECT_EQ(seen, 4);  // three pages and the last page's button
  // The button, picture only, takes a finger at its place and closes the guide.
  guide->scrollView()->setContentOffset(CGPointMake(2 * guide->frame().size.width, 0));
  ASSERT_TRUE(tapAtMiddle(guide->closeButton()));
  env.runUntilIdle();
  EXPECT_FALSE(guide->superview());
}

// The side bar, opened by its picture-only avatar button: the avatar, the entry's arrow, the
// three rows' icons and the sign-out's icon (signed out the pay entry shows too).
void ScreenPictures::openSideBar() {
  ASSERT_TRUE(tapAtMiddle(root()->avatarButton)) << "the avatar takes a finger where it is";
  wait(1);
  ASSERT_TRUE(root()->sliderView->isShown());
}

TEST_F(ScreenPictures, TheSideBarShowsItsPicturesSignedOut) {
  launch();
  openSideBar();
  expectPicturesShown("side bar, signed out", 5);
}

TEST_F(ScreenPictures, TheSideBarShowsItsPicturesToAMember) {
  launch(superMember());
  openSideBar();
  expectPicturesShown("side bar, member", 5);
}

TEST_F(ScreenPictures, TheSignInScreenShowsItsPicturesAndItsBackButtonTakesAFinger) {
  auto login = openSignInToBuy();
  ASSERT_TRUE(login);
  auto nav = root()->navigationController();
  expectPicturesShown("sign-in", 5);
  auto back = login->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(back && back->customView());
  EXPECT_GE(back->customView()->frame().size.height, 22) << "the back button has its picture's size";
  ASSERT_TRUE(tapAtMiddle(back->customView()));
  wait(1);
  EXPECT_EQ(nav->topViewController(), root());
}

TEST_F(ScreenPictures, TheStoreScreenShowsItsPictures) {
  launch(superMember());
  auto nav = root()->navigationController();
  ASSERT_TRUE(nav);
  root()->pushPayView(true);
  wait(1);
  auto store = cast<MemberPayViewController>(nav->topViewController());
  ASSERT_TRUE(store) << nav->topViewController()->className();
  // The super member's banner and the back button.
  expectPicturesShown("store", 2);
  auto banner = store->topImage.lock();
  ASSERT_TRUE(banner && banner->image());
  EXPECT_EQ(banner->image()->name(), "memberPay_TopImage_super");
}

}  // namespace
