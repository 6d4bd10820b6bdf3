/*
 * Drives a ZJDialView on a simulated clock and checks what it shows at chosen moments: needle
 * angle, ring strokes, label values, layer opacities and the queue of waiting states. Tests send
 * states with setToState, move time with fastForwardBy, then read presented layer values, so they
 * can look into the middle of an animation. DialFixture shares one environment, dial and delegate
 * recorder per test; table-driven tests build a fresh environment and dial for each case, so each
 * starts at the beginning of the standby cycle. Speeds are set before the states that should show
 * them, since state 1 without speeds leaves the labels hidden.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "foundation/UIColor+X.h"
#include "main/ZJDialView.h"
#include "platform/testing/TestEnvironment.h"

using platform::testkit::TestEnvironment;

namespace {

// Stamps each delegate call with the simulated time, so a test can check when the needle finished
// as well as which state was reported. The state is the argument passed, which can differ from the
// state the dial holds a moment later.
class NeedleRecorder : public NSObject, public ZJDialViewAnimationDelegate {
  VELNORIA_OBJECT(NeedleRecorder, NSObject)
 public:
  explicit NeedleRecorder(TestEnvironment* env) : env_(env) {}
  void dialViewEndAnimationWithState(ZJDialView&, ZJDialViewState state) override {
    calls.push_back({env_->now(), state});
  }
  std::vector<std::pair<double, ZJDialViewState>> calls;

 private:
  // Borrowed, not owned: the environment has to outlive the recorder.
  TestEnvironment* env_;
};

// Member order matters: env is built before the dial and destroyed after it. The dial is never
// handed the environment, yet its animations run on that clock.
struct DialFixture : ::testing::Test {
  TestEnvironment env;
  std::shared_ptr<ZJDialView> dial = std::make_shared<ZJDialView>(CGRectMake(0, 0, 320, 320));
  std::shared_ptr<NeedleRecorder> recorder = std::make_shared<NeedleRecorder>(&env);

  void SetUp() override { dial->setDelegate(recorder); }

  // Reads the presented rotation, the angle on screen at this instant. That is what lets a test
  // see π/2 half way through a turn from π/3 to 2π/3.
  double needle() const { return dial->watchHand()->layer()->presentationDoubleForKeyPath("transform.rotation.z"); }
  // Stroked part of the ring at this instant, from 0 for nothing to 1 for the full arc.
  static double shownShare(QYCircleView& ring) { return ring.circleLayer()->presentationDoubleForKeyPath("strokeEnd"); }
  static double opacity(const UIView& v) { return v.layer()->presentationDoubleForKeyPath("opacity"); }
  std::vector<std::string> markTexts() const {
    std::vector<std::string> out;
    for (const auto& m : {dial->mark1(), dial->mark2(), dial->mark3(), dial->mark4(), dial->mark5()})
      out.push_back(m->text());
    return out;
  }
  // From standby to state 1 with the speeds given, every animation over.
  void settleInUnaccelerated(std::int64_t origin, std::int64_t max) {
    // Speeds go in first, so that state 1 has a mark to turn the needle to and labels to show.
    dial->setOriginSpeedMaxSpeed(origin, max);
    dial->setToState(ZJDialViewState::unaccelerate);
    // Two seconds cover the 0.2 s until face and glow are shown, which the request waits for, and
    // then the move into state 1.
    env.fastForwardBy(2);
    // ASSERT macros need a void function and leave only this helper, so the calling test still
    // runs on after a failure here.
    ASSERT_EQ(dial->state(), ZJDialViewState::unaccelerate);
    ASSERT_FALSE(dial->isAnimating());
    // Drops the call made on the way into state 1, so that tests count calls from zero.
    recorder->calls.clear();
  }
  bool breathing() const { return !dial->breathLayer()->layer()->animationKeys().empty(); }
  // A view that is not a subview gives subviews().size(), one past the last index, so the
  // comparisons that expect it below the needle fail instead of passing by accident.
  std::size_t indexOf(const std::shared_ptr<UIView>& v) const {
    const auto& subs = dial->subviews();
    return static_cast<std::size_t>(std::find(subs.begin(), subs.end(), v) - subs.begin());
  }
};

}  // namespace

TEST_F(DialFixture, ANewDialStandsByWithItsPartsInOrderAndHidden) {
  EXPECT_EQ(dial->state(), ZJDialViewState::standby);
  EXPECT_TRUE(dial->isStandby());
  EXPECT_TRUE(dial->isAnimating()) << "the standby cycle runs";
  // Later subviews draw over earlier ones, so this order is also the stacking: face and glow at
  // the back, then rings, marks, needle, and the two centre labels on top.
  const std::vector<std::shared_ptr<UIView>> order = {dial->base(),
                                                      dial->standBy(),
                                                      dial->scaleMarkUnacc(),
                                                      dial->scaleMarkAccIng(),
                                                      dial->acceleratingView(),
                                                      dial->mark1(),
                                                      dial->mark2(),
                                                      dial->mark3(),
                                                      dial->mark4(),
                                                      dial->mark5(),
                                                      dial->watchHand(),
                                                      dial->currentSpeedLabel(),
                                                      dial->operatorLabel()};
  EXPECT_EQ(dial->subviews(), order);
  EXPECT_EQ(dial->breathLayer()->superview(), nullptr) << "added when first shown";
  EXPECT_EQ(dial->unacc()->superview(), nullptr);
  for (const auto& v : {std::shared_ptr<UIView>(dial->watchHand()), std::shared_ptr<UIView>(dial->mark1()),
                        std::shared_ptr<UIView>(dial->mark5()), std::shared_ptr<UIView>(dial->currentSpeedLabel()),
                        std::shared_ptr<UIView>(dial->operatorLabel())})
    EXPECT_TRUE(v->isHidden()) << v->description();
  EXPECT_EQ(dial->currentSpeedLabel()->text(), "0M");
  EXPECT_DOUBLE_EQ(dial->scaleMarkAccIng()->circleLayer()->strokeEnd(), 0.0001);
  EXPECT_DOUBLE_EQ(dial->acceleratingView()->circleLayer()->strokeEnd(), 0.0001);
  EXPECT_EQ(dial->scaleMarkAccIng()->layer()->sublayers().size(), 1u) << "the accelerator artwork under its arc";
  EXPECT_EQ(dial->scaleMarkUnacc()->layer()->mask(), nullptr) << "not stroked before state 1";

  // Rectangles are compared exactly, so the factors have to be rounded to float and widened again;
  // 0.65 as a plain double times 320 would differ in the last digits.
  EXPECT_EQ(dial->mark1()->frame(), CGRectMake(56, static_cast<double>(0.65f) * 320, 50, 12.5));
  EXPECT_EQ(dial->mark2()->frame(),
            CGRectMake(static_cast<double>(1.0f / 6.0f) * 320, static_cast<double>(0.3f) * 320, 50, 12.5));
  // Centred: (320 - 50) / 2 = 135. The speed and operator labels follow the same rule with widths
  // 80 and 60, giving 120 and 130.
  EXPECT_EQ(dial->mark3()->frame(), CGRectMake(135, 37.5, 50, 12.5));
  // Placed from the right edge: 320 less an inset of about 52.27 less the label's width of 50 puts
  // x near 217.73.
  EXPECT_EQ(dial->mark4()->frame(),
            CGRectMake(320 - static_cast<double>(0.16333333f) * 320 - 50, 7.0 / 24 * 320, 50, 12.5));
  EXPECT_EQ(dial->mark5()->frame(), CGRectMake(214, 79.0 / 120 * 320, 50, 20));
  EXPECT_EQ(dial->mark5()->textAlignment(), NSTextAlignmentRight);
  EXPECT_EQ(dial->currentSpeedLabel()->frame(), CGRectMake(120, 140, 80, 20));
  EXPECT_EQ(dial->operatorLabel()->frame(), CGRectMake(130, 160, 60, 20));

  // The cycle: glow in over 0.1 s, face in over 0.1 s, both out over 0.6 s, again.
  env.fastForwardBy(0.1);
  EXPECT_NEAR(opacity(*dial->standBy()), 1, 1e-9);
  EXPECT_NEAR(opacity(*dial->base()), 0, 1e-9);
  env.fastForwardBy(0.1);
  EXPECT_NEAR(opacity(*dial->base()), 1, 1e-9);
  env.fastForwardBy(0.6);
  EXPECT_NEAR(opacity(*dial->standBy()), 0, 1e-9);
  // 0.95 s in all, so 0.15 s into the second round of 0.8 s: the glow has finished its 0.1 s fade
  // in and has not begun to fade out.
  env.fastForwardBy(0.15);
  EXPECT_NEAR(opacity(*dial->standBy()), 1, 1e-9);
}

TEST(DialView, ScaleMarksAndTheAcceleratingTargetFollowTheSpeeds) {
  struct Case {
    std::int64_t origin, max;
    std::vector<std::string> marks;
    double stateTwoTarget;
  };
  // The marks fit whole-number steps. From 40 to 100 the step is 60 / 3 = 20; from 10 to 15 it is
  // 5 / 3 = 1, giving 10, 11, 12, and the last mark is the maximum 15, not 13. With origin 0 the
  // range is cut in four, 30 / 4 = 7. The target of state 2 is the third mark.
  const Case cases[] = {
      {40, 100, {"0M", "40M", "60M", "80M", "100M"}, 60},
      {0, 30, {"0M", "7M", "14M", "21M", "30M"}, 14},
      {10, 15, {"0M", "10M", "11M", "12M", "15M"}, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.origin) + " to " + std::to_string(c.max));
    TestEnvironment env;
    auto dial = std::make_shared<ZJDialView>(CGRectMake(0, 0, 320, 320));
    dial->setOriginSpeedMaxSpeed(c.origin, c.max);
    std::vector<std::string> texts;
    for (const auto& m : {dial->mark1(), dial->mark2(), dial->mark3(), dial->mark4(), dial->mark5()})
      texts.push_back(m->text());
    EXPECT_EQ(texts, c.marks);

    // 1 then 2 while the dial stands by, as the main screen sends them. With origin 0 the move to
    // 1 turns no needle, and the waiting 2 must still run.
    dial->setToState(ZJDialViewState::unaccelerate);
    dial->setToState(ZJDialViewState::accelerating);
    // Just past the 0.2 s at which face and glow are both shown and the waiting state 1 may start.
    env.fastForwardBy(0.21);
    EXPECT_FALSE(dial->mark1()->isHidden()) << "state 1 shows the labels";
    env.fastForwardBy(3);
    EXPECT_EQ(dial->state(), ZJDialViewState::accelerating);
    EXPECT_EQ(dial->currentSpeedLabel()->currentNum(), c.stateTwoTarget);
    EXPECT_TRUE(dial->animationQueue().empty());
    // The angle belongs to the mark, not to its value: the third mark sits at 2π/3 whether it
    // reads 60, 14 or 11.
    EXPECT_NEAR(dial->watchHand()->layer()->presentationDoubleForKeyPath("transform.rotation.z"), 2 * M_PI / 3, 1e-9);
  }
}

TEST_F(DialFixture, MarkTextsAreLargeDigitsWithASmallUnitAndOriginZeroSwapsTheGreenRing) {
  const auto oldRing = dial->acceleratingView();
  dial->setOriginSpeedMaxSpeed(40, 100);
  EXPECT_EQ(dial->acceleratingView(), oldRing);
  // Gives the point size at one character. A missing font is recorded as a failure and returned as
  // 0, so the test goes on without touching a null pointer.
  auto font = [](const std::shared_ptr<UILabel>& l, std::size_t i) {
    auto f = cast<UIFont>(l->attributedText()->attributeAtIndexEffectiveRange(NSFontAttributeName, i, nullptr));
    if (!f) ADD_FAILURE() << "no font at " << i;
    return f ? f->pointSize() : 0;
  };
  auto colour = [](const std::shared_ptr<UILabel>& l) {
    return cast<UIColor>(
        l->attributedText()->attributeAtIndexEffectiveRange(NSForegroundColorAttributeName, 0, nullptr));
  };
  EXPECT_EQ(font(dial->mark2(), 0), 15);
  EXPECT_EQ(font(dial->mark2(), 1), 15);
  // Index 2 is the unit in "40M"; for "100M" below it is index 3.
  EXPECT_EQ(font(dial->mark2(), 2), 10) << "the M";
  ASSERT_TRUE(colour(dial->mark2()));
  EXPECT_TRUE(colour(dial->mark2())->isEqual(UIColor::whiteColor()->colorWithAlphaComponent(0.8).get()));
  EXPECT_EQ(font(dial->mark5(), 0), 21);
  EXPECT_EQ(font(dial->mark5(), 3), 12);
  ASSERT_TRUE(colour(dial->mark5()));
  EXPECT_TRUE(colour(dial->mark5())->isEqual(UIColorX::colorWithHexString("#79d73c").get()));

  // A maximum of 0 still stores the new origin, but the mark texts keep the values of the previous
  // call.
  dial->setOriginSpeedMaxSpeed(5, 0);
  EXPECT_EQ(dial->mark5()->text(), "100M") << "max 0 leaves the marks";
  EXPECT_EQ(dial->origin(), 5);

  dial->setOriginSpeedMaxSpeed(0, 30);
  // Has to be fetched again: origin 0 puts a new ring in place, and a pointer taken earlier refers
  // to one that has left the view tree.
  const auto ring = dial->acceleratingView();
  ASSERT_NE(ring, oldRing);
  EXPECT_EQ(oldRing->superview(), nullptr);
  EXPECT_EQ(indexOf(ring) + 1, indexOf(dial->watchHand())) << "just below the needle";
  EXPECT_TRUE(ring->isGradient());
  EXPECT_DOUBLE_EQ(ring->startAngle(), -7 * M_PI / 6);
  // Two thirds of a full turn is 4π/3, the angle the needle reaches in state 3.
  EXPECT_DOUBLE_EQ(ring->percentage(), 2.0 / 3);
  EXPECT_DOUBLE_EQ(ring->innerCircleRadius(), 0.26 * 320);
  EXPECT_EQ(ring->layer()->mask(), nullptr) << "never stroked";
  EXPECT_EQ(ring->gradientLayer(), nullptr);
}

TEST_F(DialFixture, TwoRequestsFromStateOneRunInOrderWithTheNeedleOnTheMarks) {
  dial->setOperator("Telecom");
  settleInUnaccelerated(40, 100);
  EXPECT_NEAR(needle(), M_PI / 3, 1e-9);
  EXPECT_EQ(dial->currentSpeedLabel()->currentNum(), 40);
  EXPECT_EQ(dial->operatorLabel()->text(), "Telecom");
  EXPECT_FALSE(dial->operatorLabel()->isHidden());
  EXPECT_TRUE(breathing()) << "the glow breathes in state 1";
  EXPECT_EQ(indexOf(dial->breathLayer()) + 1, indexOf(dial->watchHand()));
  EXPECT_EQ(dial->scaleMarkUnacc()->layer()->sublayers().size(), 1u) << "the unaccelerated artwork shows";
  const double start = env.now();

  dial->setToState(ZJDialViewState::accelerating);
  dial->setToState(ZJDialViewState::accelerated);
  // The first request starts at once and changes the state immediately; the second waits in the
  // queue because the needle is now moving.
  EXPECT_EQ(dial->state(), ZJDialViewState::accelerating);
  EXPECT_EQ(dial->animationQueue(), std::deque<ZJDialViewState>{ZJDialViewState::accelerated});
  EXPECT_FALSE(breathing()) << "the glow stops as the state leaves 1";
  EXPECT_EQ(dial->breathLayer()->alpha(), 0);

  env.fastForwardBy(0.5);
  EXPECT_NEAR(needle(), M_PI / 2, 1e-6) << "half way to the third mark";
  // 0.99 s after the request, just before the turn ends: the label already reads its final value
  // while the delegate has not been called.
  env.fastForwardBy(0.49);
  EXPECT_EQ(dial->currentSpeedLabel()->currentNum(), 60) << "the third mark's value";
  EXPECT_TRUE(recorder->calls.empty());
  env.fastForwardBy(0.02);
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_NEAR(recorder->calls[0].first - start, 1.0, 1e-6);
  EXPECT_EQ(recorder->calls[0].second, ZJDialViewState::accelerating);
  EXPECT_EQ(dial->state(), ZJDialViewState::accelerated) << "3 starts once the needle reached the third mark";
  // State 3 is already 0.01 s old here, hence the wide tolerance. A steady sweep of 2π/3 in one
  // second would be 0.021 off by now, so the check also relies on a slow start.
  EXPECT_NEAR(needle(), 2 * M_PI / 3, 0.01);
  // State 2 strokes this ring to one third, 33.3 out of 100, worked out in float.
  EXPECT_NEAR(shownShare(*dial->scaleMarkAccIng()), static_cast<double>(100.0f / 3.0f) / 100, 0.01);

  env.fastForwardBy(1.0);
  ASSERT_EQ(recorder->calls.size(), 2u);
  EXPECT_NEAR(recorder->calls[1].first - start, 2.0, 1e-6);
  EXPECT_EQ(recorder->calls[1].second, ZJDialViewState::accelerated);
  EXPECT_NEAR(needle(), 4 * M_PI / 3, 1e-9);
  EXPECT_NEAR(shownShare(*dial->acceleratingView()), 1, 1e-9);
  env.fastForwardBy(0.1);
  EXPECT_EQ(dial->currentSpeedLabel()->currentNum(), 100);
  EXPECT_FALSE(dial->isAnimating());

  // And back to 1: needle, rings and label return over 0.6 s, and the glow breathes again.
  dial->setToState(ZJDialViewState::unaccelerate);
  env.fastForwardBy(0.7);
  EXPECT_NEAR(needle(), M_PI / 3, 1e-9);
  EXPECT_NEAR(shownShare(*dial->scaleMarkAccIng()), 0, 1e-9);
  EXPECT_EQ(dial->currentSpeedLabel()->currentNum(), 40);
  EXPECT_TRUE(breathing());
}

TEST_F(DialFixture, ARequestDuringStandbyWaitsUntilFaceAndGlowAreFullyShown) {
  dial->setOriginSpeedMaxSpeed(40, 100);
  // The fade out began at 0.2 s, so the requests arrive 0.05 s into it, when the face is no longer
  // fully shown.
  env.fastForwardBy(0.25);  // fading out
  dial->setToState(ZJDialViewState::unaccelerate);
  dial->setToState(ZJDialViewState::standby);
  EXPECT_EQ(dial->animationQueue(), std::deque<ZJDialViewState>{ZJDialViewState::unaccelerate})
      << "0 while in 0 does nothing at all";
  // isStandby() turns false as soon as a request waits, although state() still reads standby until
  // the round is done.
  EXPECT_FALSE(dial->isStandby());
  // Now at 0.99 s. The next moment with face and glow fully shown is 0.8 + 0.2 = 1.0 s, so the
  // change must fall between this check and the one at 1.01 s.
  env.fastForwardBy(0.74);
  EXPECT_EQ(dial->state(), ZJDialViewState::standby) << "the cycle finishes its round first";
  env.fastForwardBy(0.02);
  EXPECT_EQ(dial->state(), ZJDialViewState::unaccelerate);
  EXPECT_TRUE(dial->animationQueue().empty());
  env.fastForwardBy(2);
  EXPECT_NEAR(opacity(*dial->base()), 1, 1e-9);
  EXPECT_NEAR(opacity(*dial->standBy()), 1, 1e-9) << "the glow stays once standby ends";
  EXPECT_NEAR(needle(), M_PI / 3, 1e-9);
}

TEST(DialView, AStandbyQueuedBehindAMovingNeedleGivesWayToTheRequestsAfterIt) {
  using enum ZJDialViewState;
  struct Case {
    std::vector<ZJDialViewState> requests;  // sent while the needle moves from 1 to 2
    ZJDialViewState end;
    double angle;
  };
  // A queued standby is passed over when something follows it, even if it was sent twice or
  // another comes later. In the last case both standbys give way and the dial ends in 3, with the
  // needle at 4π/3.
  const Case cases[] = {
      {{standby, unaccelerate}, unaccelerate, M_PI / 3},
      {{standby, accelerated}, accelerated, 4 * M_PI / 3},
      {{standby, standby, unaccelerate}, unaccelerate, M_PI / 3},
      {{standby, unaccelerate, standby, accelerated}, accelerated, 4 * M_PI / 3},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (ZJDialViewState r : c.requests) trace += std::to_string(static_cast<int>(r)) + " ";
    SCOPED_TRACE(trace);
    TestEnvironment env;
    auto dial = std::make_shared<ZJDialView>(CGRectMake(0, 0, 320, 320));
    dial->setOriginSpeedMaxSpeed(40, 100);
    dial->setToState(unaccelerate);
    env.fastForwardBy(2);
    dial->setToState(accelerating);
    // The requests must meet a moving needle; otherwise the first would run at once instead of
    // being queued.
    ASSERT_TRUE(dial->isAnimating());
    for (ZJDialViewState r : c.requests) dial->setToState(r);
    // Far longer than the queued moves take, so a dial stuck in the standby cycle would show up as
    // still animating.
    env.fastForwardBy(20);
    EXPECT_EQ(dial->state(), c.end);
    EXPECT_TRUE(dial->animationQueue().empty());
    EXPECT_FALSE(dial->isAnimating());
    EXPECT_FALSE(dial->isStandby());
    EXPECT_FALSE(dial->watchHand()->isHidden());
    EXPECT_NEAR(dial->watchHand()->layer()->presentationDoubleForKeyPath("transform.rotation.z"), c.angle, 1e-9);
  }
}

TEST_F(DialFixture, StandbyQueuedTwiceKeepsCycling) {
  settleInUnaccelerated(40, 100);
  dial->setToState(ZJDialViewState::accelerating);
  dial->setToState(ZJDialViewState::standby);
  dial->setToState(ZJDialViewState::standby);
  // With nothing queued after them, the standbys do take effect, and the repeated one must not
  // stop the cycle that the first one starts.
  env.fastForwardBy(20);
  EXPECT_EQ(dial->state(), ZJDialViewState::standby);
  EXPECT_TRUE(dial->animationQueue().empty());
  EXPECT_TRUE(dial->isStandby());
  EXPECT_TRUE(dial->isAnimating()) << "the standby cycle goes on";
}

TEST_F(DialFixture, BeforeAnySpeedsStateOneShowsFaceAndNeedleAtZeroWithoutLabels) {
  dial->setToState(ZJDialViewState::unaccelerate);
  env.fastForwardBy(1);
  EXPECT_EQ(dial->state(), ZJDialViewState::unaccelerate);
  EXPECT_FALSE(dial->base()->isHidden());
  EXPECT_FALSE(dial->watchHand()->isHidden());
  // With no speeds set there is no mark to turn to, so the needle appears but stays at angle zero.
  EXPECT_NEAR(needle(), 0, 1e-9);
  EXPECT_TRUE(dial->mark1()->isHidden());
  EXPECT_TRUE(dial->currentSpeedLabel()->isHidden());
  EXPECT_TRUE(breathing());

  // 9 is none of the named states. The dial takes the value without a transition, yet the glow
  // still stops because the state is no longer 1.
  dial->setToState(static_cast<ZJDialViewState>(9));
  EXPECT_EQ(static_cast<int>(dial->state()), 9) << "an unknown state is only stored";
  EXPECT_FALSE(breathing());
}

TEST_F(DialFixture, FromDisabledThreeIsOnlyStored) {
  settleInUnaccelerated(40, 100);
  dial->setToState(ZJDialViewState::disable);
  EXPECT_FALSE(breathing());
  // Read after the move to the disabled state, when the overlay is among the subviews and its
  // place in the stacking can be checked.
  const auto overlay = dial->disable();
  EXPECT_LT(indexOf(overlay), indexOf(dial->watchHand())) << "under the needle";
  EXPECT_GT(indexOf(overlay), indexOf(dial->acceleratingView())) << "over the rings";
  env.fastForwardBy(1.1);
  EXPECT_EQ(dial->state(), ZJDialViewState::disable);
  EXPECT_NEAR(opacity(*overlay), 1, 1e-9);
  EXPECT_NEAR(needle(), 0, 1e-9);
  for (const auto& v :
       {std::shared_ptr<UIView>(dial->mark1()), std::shared_ptr<UIView>(dial->currentSpeedLabel()),
        std::shared_ptr<UIView>(dial->operatorLabel()), std::shared_ptr<UIView>(dial->acceleratingView()),
        std::shared_ptr<UIView>(dial->scaleMarkAccIng())})
    EXPECT_TRUE(v->isHidden()) << v->description();
  EXPECT_TRUE(dial->scaleMarkUnacc()->layer()->sublayers().empty()) << "the unaccelerated artwork is detached";
  ASSERT_EQ(recorder->calls.size(), 1u);
  recorder->calls.clear();

  // From disabled, 3 changes the stored state and nothing else: no animation, no queue, no
  // delegate call, and the overlay stays up.
  dial->setToState(ZJDialViewState::accelerated);
  EXPECT_EQ(dial->state(), ZJDialViewState::accelerated);
  EXPECT_FALSE(dial->isAnimating());
  env.fastForwardBy(2);
  EXPECT_EQ(overlay->superview(), dial) << "still disabled to look at";
  EXPECT_NEAR(needle(), 0, 1e-9);
  EXPECT_TRUE(dial->mark5()->isHidden());
  EXPECT_TRUE(recorder->calls.empty());
}

TEST(DialView, FromDisabledOneAndTwoReplayStandbyFirst) {
  // The needle angle expected at the end: second mark for state 1, third mark for state 2.
  const std::pair<ZJDialViewState, double> cases[] = {{ZJDialViewState::unaccelerate, M_PI / 3},
                                                      {ZJDialViewState::accelerating, 2 * M_PI / 3}};
  for (const auto& [target, angle] : cases) {
    SCOPED_TRACE(static_cast<int>(target));
    TestEnvironment env;
    auto dial = std::make_shared<ZJDialView>(CGRectMake(0, 0, 320, 320));
    dial->setOriginSpeedMaxSpeed(40, 100);
    dial->setToState(ZJDialViewState::disable);
    env.fastForwardBy(2);
    ASSERT_EQ(dial->state(), ZJDialViewState::disable);

    dial->setToState(target);
    EXPECT_EQ(dial->state(), ZJDialViewState::standby) << "standby at once";
    EXPECT_EQ(dial->disable()->superview(), nullptr);
    EXPECT_EQ(dial->base()->alpha(), 0);
    // The length equals the state's number: one waiting entry when the target is 1, two when it is
    // 2, since the dial passes through 1 on the way.
    EXPECT_EQ(dial->animationQueue().size(), static_cast<std::size_t>(target));
    // The face starts again from alpha 0, so the full 0.2 s of fading in has to pass before a
    // waiting state can start.
    env.fastForwardBy(0.19);
    EXPECT_EQ(dial->state(), ZJDialViewState::standby);
    env.fastForwardBy(3);
    EXPECT_EQ(dial->state(), target);
    EXPECT_NEAR(dial->watchHand()->layer()->presentationDoubleForKeyPath("transform.rotation.z"), angle, 1e-9);
    EXPECT_FALSE(dial->mark3()->isHidden());
    EXPECT_TRUE(dial->animationQueue().empty());
  }
}

TEST_F(DialFixture, BackToStandbyHidesTheNeedleAndCountsDown) {
  settleInUnaccelerated(40, 100);
  dial->setToState(ZJDialViewState::standby);
  // The recorder was emptied by the helper and no time has passed since, so this one call came
  // from inside setToState.
  ASSERT_EQ(recorder->calls.size(), 1u) << "the needle is set to zero at once";
  EXPECT_EQ(recorder->calls[0].second, ZJDialViewState::unaccelerate) << "told while the state is still the old one";
  EXPECT_EQ(dial->state(), ZJDialViewState::standby);
  EXPECT_TRUE(dial->watchHand()->isHidden());
  EXPECT_NEAR(needle(), 0, 1e-9);
  EXPECT_FALSE(breathing());
  EXPECT_TRUE(dial->isStandby());
  EXPECT_TRUE(dial->scaleMarkUnacc()->layer()->sublayers().empty());
  // The state and the hidden needle change at once, but the label needs time to count from 40 down
  // to 0.
  env.fastForwardBy(1.1);
  EXPECT_EQ(dial->currentSpeedLabel()->currentNum(), 0);
  EXPECT_TRUE(dial->mark1()->isHidden());
  EXPECT_TRUE(dial->isAnimating()) << "cycling again";
}

TEST(DialView, ADialThatGoesMidAnimationLeavesNothingBehind) {
  TestEnvironment env;
  auto dial = std::make_shared<ZJDialView>(CGRectMake(0, 0, 320, 320));
  dial->setOriginSpeedMaxSpeed(40, 100);
  dial->setToState(ZJDialViewState::unaccelerate);
  // State 1 began at 0.2 s, so the dial is 0.1 s into its move.
  env.fastForwardBy(0.3);  // the needle turns, the label counts, the glow breathes
  std::weak_ptr<NSObject> weak = dial;
  dial.reset();
  // Running animations and timers must not own the dial: if one held a strong reference, it would
  // still be alive here.
  EXPECT_TRUE(weak.expired());
  // Lets whatever was scheduled come due with the dial gone; afterwards no task may remain, so
  // nothing reschedules itself.
  env.fastForwardBy(3);
  EXPECT_EQ(env.pendingTaskCount(), 0u);

  // The same for a dial that never left standby, dropped half way through the first 0.1 s fade in.
  // Its cycle repeats without end while the dial lives, so it has to stop with it.
  auto standing = std::make_shared<ZJDialView>(CGRectMake(0, 0, 320, 320));
  env.fastForwardBy(0.05);
  standing.reset();
  env.fastForwardBy(2);
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}
