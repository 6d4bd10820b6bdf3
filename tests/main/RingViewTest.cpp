/*
 * Drives a ring view on a mock clock and checks the arc it draws, the animations that sweep it in
 * and out, and what it reports to its delegate. One test reads the defaults of an untouched ring;
 * the others share a fixture that sets the radii, start angle and share, then choose a mode and
 * call stroke before looking at the layers. Timed effects are checked by moving the clock to just
 * before and just after they are due. The delegate is a recorder that logs the end of a sweep with
 * its time, so order, outcome and timing can be read afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "main/QYCircleView.h"
#include "platform/testing/TestEnvironment.h"

using platform::testkit::TestEnvironment;

namespace {

// Both callbacks write to one log, so the log's order is the order of the reports. Times are the
// clock's own, and tests subtract the start time from them.
class SweepRecorder : public NSObject, public QYCircleViewAnimationDelegate {
  VELNORIA_OBJECT(SweepRecorder, NSObject)
 public:
  explicit SweepRecorder(TestEnvironment* env) : env_(env) {}
  void strokeStopWithFinished(bool finished) override { log.push_back({"forward", finished, env_->now()}); }
  void strokeBackStopWithFinished(bool finished) override { log.push_back({"back", finished, env_->now()}); }
  struct Call {
    std::string which;
    bool finished;
    double at;
  };
  std::vector<Call> log;

 private:
  TestEnvironment* env_;
};

struct RingFixture : ::testing::Test {
  // The environment is declared first because the members below depend on it: t0 reads its clock,
  // and the recorder keeps a bare pointer to it. Members are destroyed in reverse order, so it
  // also outlives them.
  TestEnvironment env;
  double t0 = env.now();
  std::shared_ptr<QYCircleView> ring = std::make_shared<QYCircleView>(CGRectMake(10, 20, 200, 90));
  std::shared_ptr<SweepRecorder> recorder = std::make_shared<SweepRecorder>(&env);

  void SetUp() override {
    ring->setInnerCircleRadius(40);
    ring->setOuterCircleRadius(70);
    ring->setStartAngle(-5 * M_PI / 6);
    ring->setPercentage(0.5);
    ring->setDelegate(recorder);
  }
  // The value on screen at this moment, which during an animation differs from the layer's own
  // strokeEnd().
  double strokeEnd() { return ring->circleLayer()->presentationDoubleForKeyPath("strokeEnd"); }
};

}  // namespace

// The height of 90 is given up for the width, so the 200 × 200 ring has an outer radius of 100.
// With an inner radius of 0 there is no hole.
TEST(RingView, ANewRingIsASquareFilledWholeFromThreeOClock) {
  TestEnvironment env;
  QYCircleView ring(CGRectMake(10, 20, 200, 90));
  EXPECT_EQ(ring.frame(), CGRectMake(10, 20, 200, 200));
  EXPECT_EQ(ring.outerCircleRadius(), 100);
  EXPECT_EQ(ring.innerCircleRadius(), 0);
  EXPECT_EQ(ring.startAngle(), 0);
  EXPECT_EQ(ring.percentage(), 1);
  EXPECT_TRUE(ring.animated());
  EXPECT_EQ(ring.duration(), 1);
  EXPECT_EQ(ring.fromValue(), 0);
  EXPECT_EQ(ring.toValue(), 1);
  EXPECT_TRUE(ring.color()->isEqual(UIColor::lightGrayColor().get()));
  EXPECT_EQ(ring.mediaTimeFunction(), kCAMediaTimingFunctionEaseInEaseOut);
  EXPECT_EQ(ring.gradientLayer(), nullptr);
}

TEST_F(RingFixture, APlainArcCoversTheUpperHalfAndSweepsInOverItsDuration) {
  ring->setColor(UIColor::redColor());
  ring->stroke();
  const auto& arc = ring->circleLayer();
  ASSERT_EQ(ring->layer()->sublayers().size(), 1u);
  EXPECT_EQ(ring->layer()->sublayers()[0], arc);
  // In plain mode the arc is itself a sublayer and is seen directly; the gradient and mask modes
  // use it as the mask instead.
  EXPECT_EQ(ring->layer()->mask(), nullptr);
  EXPECT_EQ(arc->lineWidth(), 30);
  EXPECT_TRUE(arc->strokeColor()->isEqual(UIColor::redColor().get()));
  EXPECT_TRUE(arc->fillColor()->isEqual(UIColor::clearColor().get()));

  const auto& elements = arc->path()->elements();
  ASSERT_EQ(elements.size(), 1u);
  const auto& a = elements[0];
  EXPECT_EQ(a.kind, UIBezierPath::Element::ArcTo);
  EXPECT_EQ(a.center, CGPointMake(100, 100));
  EXPECT_EQ(a.radius, 55);
  EXPECT_DOUBLE_EQ(a.startAngle, -5 * M_PI / 6);
  // −5π/6 + 0.5 · 2π = π/6.
  EXPECT_DOUBLE_EQ(a.endAngle, M_PI / 6);
  EXPECT_TRUE(a.clockwise);
  // From 10 o'clock over the top to 4 o'clock: it reaches the ring's top, not its bottom.
  const CGRect box = arc->path()->bounds();
  // y grows downwards, so the top is 100 − 55 = 45 and the lowest point is the arc's end, 100 + 55
  // · 0.5 = 127.5. Half the other way round would reach down to 155. The box is that of the path,
  // without the line's width.
  EXPECT_NEAR(CGRectGetMinY(box), 45, 1e-9);
  EXPECT_NEAR(CGRectGetMaxY(box), 100 + 55 * std::sin(M_PI / 6), 1e-9);

  // animationNum tells which sweep is running and isn't a count: 1 for forward, 2 for backward, 0
  // once it has ended.
  EXPECT_EQ(ring->animationNum(), 1);
  EXPECT_NE(arc->animationForKey("circleAnimationToEnd"), nullptr);
  env.fastForwardBy(0.5);
  EXPECT_NEAR(strokeEnd(), 0.5, 1e-6) << "half way on the ease-in-ease-out curve";
  EXPECT_TRUE(recorder->log.empty());
  env.fastForwardBy(0.51);
  ASSERT_EQ(recorder->log.size(), 1u);
  EXPECT_EQ(recorder->log[0].which, "forward");
  EXPECT_TRUE(recorder->log[0].finished);
  // The clock was moved to 1.01 s, but the report carries the time at which the sweep ended, 1.0
  // s.
  EXPECT_NEAR(recorder->log[0].at - t0, 1.0, 1e-6);
  EXPECT_EQ(ring->animationNum(), 0);
  EXPECT_TRUE(arc->animationKeys().empty());
}

TEST_F(RingFixture, SetPercentShowsItsShareAtOnceOrOverTheDuration) {
  ring->setAnimated(false);
  ring->stroke();
  EXPECT_TRUE(ring->circleLayer()->animationKeys().empty()) << "no sweep when not animated";

  // The first argument is a percentage and strokeEnd a fraction, so 0.01 becomes 0.0001. A
  // duration of 0 changes the screen at once.
  ring->setPercentDuration(0.01, 0);
  EXPECT_DOUBLE_EQ(ring->circleLayer()->strokeEnd(), 0.0001);
  EXPECT_DOUBLE_EQ(strokeEnd(), 0.0001);

  // A float third widened to double isn't the double 100.0 / 3, so the expected values below are
  // worked out from this same variable.
  const double third = static_cast<double>(100.0f / 3.0f);
  ring->setPercentDuration(third, 1.0);
  EXPECT_DOUBLE_EQ(ring->circleLayer()->strokeEnd(), third / 100) << "the model value at once";
  EXPECT_DOUBLE_EQ(strokeEnd(), 0.0001) << "the screen still shows the old share";
  env.fastForwardBy(0.5);
  EXPECT_GT(strokeEnd(), 0.0001);
  EXPECT_LT(strokeEnd(), third / 100);
  env.fastForwardBy(0.51);
  EXPECT_DOUBLE_EQ(strokeEnd(), third / 100) << "its first third after one second";
  EXPECT_TRUE(recorder->log.empty()) << "a share change is no sweep";
}

TEST_F(RingFixture, GradientModeShowsOneGradientThroughTheArcAtEveryStroke) {
  // The alpha of 0.6 is there to be found again: the gradient's last colour must keep it, while
  // the ones before fade down to 0.
  auto green = UIColor::greenColor()->colorWithAlphaComponent(0.6);
  ring->setIsGradient(true);
  ring->setIsMask(true);  // gradient mode wins
  ring->setColor(green);
  ring->setAnimated(false);
  auto other = CALayer::layer();
  ring->stroke();
  // A copy of the pointer and not a reference, so that after the second stroke it still names the
  // first gradient.
  const auto gradient = ring->gradientLayer();
  ASSERT_NE(gradient, nullptr);
  EXPECT_EQ(gradient->frame(), ring->bounds());
  EXPECT_EQ(gradient->startPoint(), CGPointMake(0, 0));
  EXPECT_EQ(gradient->endPoint(), CGPointMake(1, 1));
  ASSERT_EQ(gradient->colors()->count(), 4u);
  const double alphas[] = {0, 0.1, 0.3, 0.6};
  for (std::size_t i = 0; i < 4; ++i) {
    auto c = cast<UIColor>(gradient->colors()->objectAtIndex(i));
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->alphaComponent(), alphas[i], 1e-9) << i;
  }
  EXPECT_EQ(platform::doubleValue(gradient->locations()->objectAtIndex(1)), 0.3);
  EXPECT_EQ(ring->layer()->mask(), ring->circleLayer());

  // Added after the first stroke, this layer lies above the gradient. Only a stroke that moves the
  // gradient can bring it back to the top.
  ring->layer()->addSublayer(other);
  ring->stroke();
  EXPECT_EQ(ring->gradientLayer(), gradient) << "the first gradient is kept";
  ASSERT_EQ(ring->layer()->sublayers().size(), 2u);
  EXPECT_EQ(ring->layer()->sublayers().back(), gradient) << "and brought on top";
  EXPECT_EQ(ring->circleLayer()->superlayer(), nullptr) << "the arc only masks";
}

TEST_F(RingFixture, MaskModeShowsTheViewsOwnLayersUnderTheArcAndBackwardSweepClearsThem) {
  auto content = CALayer::layer();
  ring->layer()->addSublayer(content);
  ring->setIsMask(true);
  ring->stroke();
  EXPECT_EQ(ring->layer()->mask(), ring->circleLayer());
  EXPECT_EQ(ring->layer()->sublayers(), std::vector<std::shared_ptr<CALayer>>{content});
  // Lets the forward sweep end and report, which makes the backward report the second entry of the
  // log.
  env.fastForwardBy(1.01);

  ring->strokeBack();
  EXPECT_EQ(ring->animationNum(), 2);
  auto back = cast<CABasicAnimation>(ring->circleLayer()->animationForKey("circleAnimationBack"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->duration(), 0.6);
  EXPECT_EQ(platform::doubleValue(back->fromValue()), 1);
  EXPECT_EQ(platform::doubleValue(back->toValue()), 0);
  // 0.53 s and then 0.55 s lie on either side of the clean-up at 0.54 s. The layers thus go 0.06 s
  // before the 0.6 s sweep ends, and the report comes after that.
  env.fastForwardBy(0.53);
  EXPECT_EQ(ring->layer()->sublayers().size(), 1u);
  env.fastForwardBy(0.02);
  EXPECT_TRUE(ring->layer()->sublayers().empty()) << "cleared 0.54 s after the backward sweep began";
  env.fastForwardBy(0.1);
  ASSERT_EQ(recorder->log.size(), 2u);
  EXPECT_EQ(recorder->log[1].which, "back");
  EXPECT_NEAR(recorder->log[1].at - t0, 1.01 + 0.6, 1e-6);
  EXPECT_EQ(ring->animationNum(), 0);
}

TEST_F(RingFixture, StopCutsTheSweepShortAndAGoneRingIsNotCleanedUp) {
  ring->stroke();
  ring->stop();
  // Lets the report of the cut sweep arrive without moving on to the sweep's natural end;
  // `finished` is false because stop() ended it.
  env.runUntilIdle();
  ASSERT_EQ(recorder->log.size(), 1u);
  EXPECT_FALSE(recorder->log[0].finished);

  ring->strokeBack();
  // The ring is let go while its clean-up is still to come. One second passes both the 0.54 s
  // clean-up and the 0.6 s sweep, and the task count of 0 shows that nothing stays queued.
  ring.reset();
  env.fastForwardBy(1);  // the delayed clean-up finds no ring
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}
