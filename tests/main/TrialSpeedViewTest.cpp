/*
 * Checks a speed view built from a width alone: the text of its five labels, its layout around the
 * background artwork, and the animated reveal of its line. Layout follows the artwork's listed
 * size, so the fixture writes that size into a resource folder before a view is built. The
 * animation test moves the environment's clock by hand and reads presentation values at chosen
 * moments.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/ZJTrialSpeedView.h"
#include "platform/testing/TestEnvironment.h"

using platform::testkit::TestEnvironment;

namespace {

// A package whose background artwork is listed as 300 × 150 points.
struct TrialFixture : ::testing::Test {
  TestEnvironment env;
  // Must stay declared after env, since members initialize in declaration order and this one calls
  // env.
  std::string res = env.homeFolder() + "/resources";
  void SetUp() override {
    std::filesystem::create_directories(res);
    std::ofstream(res + "/ArtworkSizes.strings") << "\"trail_speed_back\" = \"{300, 150}\";\n";
    NSBundle::mainBundle()->setResourcePathForTesting(res);
  }

};

// Order matters for the expected lists: the three side marks from top to bottom, then the max and
// min end labels.
std::vector<std::string> texts(const ZJTrialSpeedView& v) {
  return {v.mark1()->text(), v.mark2()->text(), v.mark3()->text(), v.mark_max()->text(), v.mark_min()->text()};
}

}  // namespace

TEST(TrialSpeedView, WritesTheSpeedsDownTheSideAndAtTheEnds) {
  TestEnvironment env;
  struct Case {
    std::int64_t max, min;
    std::vector<std::string> texts;
  };
  // The middle mark is the mean of the two speeds: (50 + 4) / 2 gives 27.0M, and (1 + 0) / 2 falls
  // below 1M, so it reads 500k. End labels stay in whole M, even at zero.
  const Case cases[] = {
      {50, 4, {"50.0M", "27.0M", "4.0M", "50M", "4M"}}, {0, 0, {"0k", "0k", "0k", "0M", "0M"}},
      {20, 0, {"20.0M", "10.0M", "0k", "20M", "0M"}},   {1, 0, {"1.0M", "500k", "0k", "1M", "0M"}},
      {3, 0, {"3.0M", "1.5M", "0k", "3M", "0M"}},
  };
  // One view serves all cases, so each call must overwrite the texts left by the one before.
  ZJTrialSpeedView view(260);
  for (const auto& c : cases) {
    view.setMaxSpeedMinSpeed(c.max, c.min);
    EXPECT_EQ(texts(view), c.texts) << c.max << ", " << c.min;
  }
}

TEST_F(TrialFixture, KeepsTheArtworksAspectWithRoomAboveAndBelow) {
  ZJTrialSpeedView own(0);
  EXPECT_EQ(own.frame(), CGRectMake(0, 0, 300, 192)) << "the artwork's own width";

  ZJTrialSpeedView view(320);
  // 320 wide scales the artwork to 160 high; 21 free points above and 21 below make 202.
  const double H = 320 * 150.0 / 300 + 42;
  EXPECT_EQ(view.frame(), CGRectMake(0, 0, 320, H));
  ASSERT_FALSE(view.subviews().empty());
  auto background = cast<UIImageView>(view.subviews()[0]);
  ASSERT_TRUE(background);
  EXPECT_EQ(background->frame(), CGRectMake(0, 21, 320, H - 42));
  EXPECT_EQ(background->image()->name(), "trail_speed_back");
  EXPECT_EQ(view.mark1()->frame(), CGRectMake(0, 15, 90, 12));
  EXPECT_EQ(view.mark2()->frame(), CGRectMake(0, H / 2 - 15, 90, 12));
  EXPECT_EQ(view.mark3()->frame(), CGRectMake(0, H - 48, 90, 12));
  EXPECT_EQ(view.mark_max()->center(), CGPointMake(113, 10));
  EXPECT_EQ(view.mark_min()->center(), CGPointMake(305, H - 10));
  EXPECT_EQ(view.mark_max()->frame().size, CGSizeMake(50, 15));
  EXPECT_EQ(view.mark_max()->alpha(), 0);
}

TEST(TrialSpeedView, ArtworkWithoutASizeLeavesOnlyTheFreeStrips) {
  TestEnvironment env;
  NSBundle::mainBundle()->setResourcePathForTesting(env.homeFolder());  // a package without the artwork or its size
  ZJTrialSpeedView view(260);
  EXPECT_EQ(view.frame(), CGRectMake(0, 0, 260, 42));
  ZJTrialSpeedView none(0);
  EXPECT_EQ(none.frame(), CGRectMake(0, 0, 0, 42));
}

TEST_F(TrialFixture, TheLineIsRevealedLeftToRightThenTheEndLabelsFadeIn) {
  auto view = std::make_shared<ZJTrialSpeedView>(300);
  view->setMaxSpeedMinSpeed(50, 4);
  const std::size_t before = view->layer()->sublayers().size();
  view->stroke();
  ASSERT_EQ(view->layer()->sublayers().size(), before + 1);
  const auto holder = view->layer()->sublayers().back();
  auto band = cast<CAShapeLayer>(holder->mask());
  ASSERT_TRUE(band);
  // The mask's stroke is as thick as the view is high (150 + 42) and runs along its middle, so
  // advancing strokeEnd uncovers the full height from left to right.
  EXPECT_EQ(band->lineWidth(), 192);
  EXPECT_EQ(band->path()->description(), "M(0, 96) L(300, 96)");
  ASSERT_EQ(holder->sublayers().size(), 1u);
  EXPECT_EQ(holder->sublayers()[0]->frame(), CGRectMake(0, 21, 300, 150));

  env.fastForwardBy(0.5);
  EXPECT_NEAR(band->presentationDoubleForKeyPath("strokeEnd"), 0.5, 1e-6);
  // 1.01 s in total, just after the reveal ends, so the fade has barely begun.
  env.fastForwardBy(0.51);
  EXPECT_NEAR(view->mark_max()->layer()->presentationDoubleForKeyPath("opacity"), 0, 0.05) << "fading in now";
  env.fastForwardBy(0.3);
  EXPECT_EQ(view->mark_max()->layer()->presentationDoubleForKeyPath("opacity"), 1);
  EXPECT_EQ(view->mark_min()->alpha(), 1);

  view->stroke();
  EXPECT_EQ(view->layer()->sublayers().size(), before + 2) << "every reveal adds a new line on top";
  EXPECT_EQ(view->mark_min()->alpha(), 1) << "the end labels stay shown";
}
