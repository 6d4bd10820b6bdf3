/*
 * Checks view animations, explicit layer animations and transactions against a test clock that the
 * tests move by hand. A typical test starts an animation, steps the clock to just before and just
 * after the expected end, and compares the model value, which is new at once, with the
 * presentation value, which follows the clock. Completions and delegate calls write to a log or a
 * local variable, so their order, number and time can be checked. The last two tests need no
 * clock: they cover the layer tree with its key paths, and the geometry of Bézier paths.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
// Member order matters: t0 reads env while it is being initialised, so env has to be declared
// first. Members are destroyed in reverse, so the view goes before the environment does.
struct AnimationFixture : ::testing::Test {
  TestEnvironment env;
  double t0 = env.now();
  std::vector<std::string> log;
  std::shared_ptr<UIView> view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
  // Seconds on the test clock since the fixture was built; a completion that stores this records
  // the moment it ran.
  double elapsed() const { return env.now() - t0; }
};

// Turns delegate calls into text lines, so one comparison covers both their order and their
// outcome. It holds a bare pointer to the log and does not own it, so the log must outlive every
// animation that can still call the recorder.
class StopRecorder : public NSObject, public CAAnimationDelegate {
  VELNORIA_OBJECT(StopRecorder, NSObject)
 public:
  explicit StopRecorder(std::vector<std::string>* log) : log_(log) {}
  void animationDidStart(CAAnimation& a) override { log_->push_back("start " + keyOf(a)); }
  void animationDidStopFinished(CAAnimation& a, bool finished) override {
    // The flag becomes a word: "finished" for an animation that reached its end, "cut" for one
    // removed or replaced before it.
    log_->push_back("stop " + keyOf(a) + (finished ? " finished" : " cut"));
  }

 private:
  // Only property animations have a key path. For other kinds the cast gives null and the line
  // says "transition" instead.
  static std::string keyOf(CAAnimation& a) {
    auto p = dynamic_cast<CAPropertyAnimation*>(&a);
    return p ? p->keyPath() : "transition";
  }
  std::vector<std::string>* log_;
};
}  // namespace

TEST_F(AnimationFixture, AFadeCompletesOnlyWhenTheClockPassesItsDuration) {
  view->setAlpha(0);
  // No elapsed time can be negative, so -1 means the completion has not run yet.
  double doneAt = -1;
  UIView::animateWithDurationAnimationsCompletion(
      0.3, [&] { view->setAlpha(1); },
      [&](bool finished) {
        EXPECT_TRUE(finished);
        doneAt = elapsed();
      });
  EXPECT_EQ(view->alpha(), 1) << "the view has its new value at once";
  EXPECT_EQ(view->layer()->presentationDoubleForKeyPath("opacity"), 0) << "the screen still shows the old one";
  env.fastForwardBy(0.15);
  EXPECT_EQ(doneAt, -1);
  // The ease-in-ease-out curve is symmetric about its middle, so at 0.15 s of 0.3 s progress is
  // 0.5 whatever the slopes at its ends, and opacity is 0 + 0.5 * (1 - 0).
  const double mid = view->layer()->presentationDoubleForKeyPath("opacity");
  EXPECT_NEAR(mid, 0.5, 1e-5) << "half way on the ease-in-ease-out curve";
  // Now at 0.29 s, just short of the end; the next step, to 0.31 s, passes it.
  env.fastForwardBy(0.14);
  EXPECT_EQ(doneAt, -1);
  env.fastForwardBy(0.02);
  // The clock stands at 0.31 s here, yet the completion saw 0.3: a due task runs with the clock at
  // its own time, not at the end of the step.
  EXPECT_NEAR(doneAt, 0.3, 1e-6) << "it ends at 0.3 s on the clock";
  EXPECT_EQ(view->layer()->presentationDoubleForKeyPath("opacity"), 1);
  // An ended block leaves nothing behind: no animation on the layer and no task waiting.
  EXPECT_TRUE(view->layer()->animationKeys().empty());
  EXPECT_EQ(env.pendingTaskCount(), 0u);
}

TEST_F(AnimationFixture, ASpringSetsTheNewValuesAtOnceAndCompletesAtItsEnd) {
  view->setAlpha(0);
  view->setTransform(CGAffineTransformMakeScale(0.8, 0.8));
  bool finished = false;
  // The numbers are duration 0.3, delay 0.1, damping 0.4, initial velocity 0 and no options. The
  // end is therefore due at 0.1 + 0.3 = 0.4 s, and the steps below stop at 0.39 s and 0.41 s
  // around it.
  UIView::animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
      0.3, 0.1, 0.4, 0, 0, [&] {
        view->setTransform(CGAffineTransformIdentity);
        view->setCenter(CGPointMake(160, 240));
      },
      [&](bool f) {
        finished = f;
        log.push_back("done");
      });
  // The model values are read before the clock moves: the delay holds back what is shown, not what
  // the view answers.
  EXPECT_TRUE(CGAffineTransformIsIdentity(view->transform()));
  EXPECT_EQ(view->center(), CGPointMake(160, 240));
  EXPECT_TRUE(view->layer()->animationForKey("transform")) << "the change is animated";
  env.fastForwardBy(0.39);
  EXPECT_TRUE(log.empty()) << "the delay comes first";
  env.fastForwardBy(0.02);
  EXPECT_EQ(log, std::vector<std::string>{"done"});
  EXPECT_TRUE(finished);
}

TEST_F(AnimationFixture, CompletionsComeInTimeOrderAndABlockWithoutChangesEndsOnTheNextTurn) {
  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  // Started first but due last, at 1.0 s, so the order of the log cannot come from the order of
  // the calls.
  UIView::animateWithDurationAnimationsCompletion(
      1.0, [&] { view->setCenter({0, 0}); }, [&](bool) { log.push_back("move 1.0"); });
  // Duration 0.5 after a delay of 0.2, so it ends at 0.7 s.
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.5, 0.2, UIViewAnimationOptionCurveLinear, [&] { other->setAlpha(0.5); },
      [&](bool) { log.push_back("fade 0.7"); });
  // Hiding a view creates no animation, so this block has nothing to wait for. Its completion is
  // already in the log at 0.1 s, well before its nominal 0.3 s.
  UIView::animateWithDurationAnimationsCompletion(
      0.3, [&] { view->setHidden(true); }, [&](bool) { log.push_back("nothing animated"); });
  EXPECT_TRUE(log.empty()) << "never inside the call";
  // During its delay the fade shows the old value.
  env.fastForwardBy(0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"nothing animated"}));
  EXPECT_EQ(other->layer()->presentationDoubleForKeyPath("opacity"), 1);
  env.fastForwardBy(0.35);  // 0.45: a linear fade half way
  // The fade has run 0.45 - 0.2 = 0.25 s of its 0.5 s, so opacity is 1 + 0.5 * (0.5 - 1) = 0.75.
  EXPECT_NEAR(other->layer()->presentationDoubleForKeyPath("opacity"), 0.75, 1e-5);
  // One step to 1.45 s passes both remaining ends, and they must still be reported by due time,
  // 0.7 before 1.0.
  env.fastForwardBy(1);
  EXPECT_EQ(log, (std::vector<std::string>{"nothing animated", "fade 0.7", "move 1.0"}));
}

TEST_F(AnimationFixture, RemovingAnimationsEndsTheBlockUnfinished) {
  // A list rather than a flag, so a second call of the completion would show up as a second entry.
  std::vector<bool> finished;
  UIView::animateWithDurationAnimationsCompletion(
      1.0,
      [&] {
        view->setAlpha(0.2);
        view->setFrame(CGRectMake(10, 10, 50, 50));
      },
      [&](bool f) { finished.push_back(f); });
  // The new frame changes the size from 100 to 50 and moves the centre from (50, 50) to (35, 35),
  // which is why one setFrame animates two properties.
  EXPECT_EQ(view->layer()->animationKeys().size(), 3u) << "opacity, bounds and position";
  env.fastForwardBy(0.5);
  // Three animations go at once, but they belong to one block and so give one completion.
  view->layer()->removeAllAnimations();
  EXPECT_TRUE(finished.empty()) << "told on a later turn";
  env.runUntilIdle();
  EXPECT_EQ(finished, std::vector<bool>{false});
  // Passes 1.0 s, when the block would have ended by itself, to show that no late second
  // completion follows.
  env.fastForwardBy(1);
  EXPECT_EQ(finished, std::vector<bool>{false}) << "once";
  // Removing the animations does not undo the block; the value it set stays.
  EXPECT_FLOAT_EQ(view->alpha(), 0.2f);
}

TEST_F(AnimationFixture, RepeatingReversingBlocksRunTheirCountAndWithoutAnimationNothingAnimates) {
  bool done = false;
  UIView::animateWithDurationDelayOptionsAnimationsCompletion(
      0.1, 0, UIViewAnimationOptionRepeat | UIViewAnimationOptionAutoreverse,
      [&] {
        // Has to be called inside the block, since it sets the count for the animations that block
        // creates. Each repeat is 0.1 s out and 0.1 s back, so the end is at 3 * 0.2 = 0.6 s,
        // between the steps to 0.59 s and 0.61 s.
        UIView::setAnimationRepeatCount(3);
        view->setTransform(CGAffineTransformMakeTranslation(5, 0));
      },
      [&](bool) { done = true; });
  env.fastForwardBy(0.59);
  EXPECT_FALSE(done);
  env.fastForwardBy(0.02);
  EXPECT_TRUE(done) << "3 repeats of 0.1 s there and back";

  // The outer call wins over the animating block nested in it. The keys are checked without moving
  // the clock, so an animation of 1 s would still be there to see.
  UIView::performWithoutAnimation([&] {
    UIView::animateWithDurationAnimations(1, [&] { view->setAlpha(0.5); });
  });
  EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST_F(AnimationFixture, BasicAnimationKeptAfterItsEndShowsItsFinalValueAndTellsItsDelegate) {
  auto recorder = std::make_shared<StopRecorder>(&log);
  auto rotate = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
  rotate->setFromValue(NSNumber::make(0.0));
  rotate->setToValue(NSNumber::make(M_PI / 3));
  rotate->setDuration(0.5);
  // This and the next line work as a pair: the fill mode holds the last value on screen after the
  // end, and keeping the animation on the layer leaves something there to hold it.
  rotate->setFillMode(kCAFillModeForwards);
  rotate->setRemovedOnCompletion(false);
  rotate->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
  rotate->setDelegate(recorder);
  view->layer()->addAnimationForKey(rotate, "rotate");
  // If the layer shared this object, the animation would last 5 s and the finished line expected
  // after 0.51 s would be missing.
  rotate->setDuration(5);  // the layer keeps its own copy
  env.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"start transform.rotation.z"}));
  env.fastForwardBy(0.51);
  // Guards back() on the next line, which must not be called on an empty vector.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "stop transform.rotation.z finished");
  EXPECT_DOUBLE_EQ(view->layer()->presentationDoubleForKeyPath("transform.rotation.z"), M_PI / 3);
  EXPECT_EQ(view->transform(), CGAffineTransformIdentity) << "the model value does not change";
  ASSERT_TRUE(view->layer()->animationForKey("rotate"));
  view->layer()->removeAnimationForKey("rotate");
  env.runUntilIdle();
  EXPECT_EQ(log.size(), 2u) << "an animation that finished is not told again when removed";
  // With the animation gone the presentation falls back to the model, whose transform is the
  // identity, so the angle is 0.
  EXPECT_DOUBLE_EQ(view->layer()->presentationDoubleForKeyPath("transform.rotation.z"), 0);

  // Another animation under a used key cuts the first short.
  auto a = CABasicAnimation::animationWithKeyPath("opacity");
  a->setDelegate(recorder);
  a->setDuration(2);
  view->layer()->addAnimationForKey(a, "fade");
  // Adding the same object twice works because each add takes a copy. The first copy is told it
  // was cut, the second runs its 2 s, and the counts below expect one line of each kind.
  view->layer()->addAnimationForKey(a, "fade");
  env.fastForwardBy(2.01);
  EXPECT_EQ(std::count(log.begin(), log.end(), "stop opacity cut"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "stop opacity finished"), 1);
}

TEST_F(AnimationFixture, RepeatingKeyframesCycleUntilRemoved) {
  auto layer = CALayer::layer();
  auto breath = CAKeyframeAnimation::animationWithKeyPath("opacity");
  breath->setValues(std::static_pointer_cast<NSArray>(platform::arr({platform::num(0), platform::num(1), platform::num(0)})));
  // Key times are fractions of the duration: with 2 s, opacity is 0 at 0 s, 1 at 1 s and 0 again
  // at 2 s.
  breath->setKeyTimes(std::static_pointer_cast<NSArray>(platform::arr({platform::num(0), platform::num(0.5), platform::num(1)})));
  breath->setDuration(2);
  breath->setRepeatCount(kCARepeatForever);
  layer->addAnimationForKey(breath, "");
  ASSERT_EQ(layer->animationKeys().size(), 1u) << "an empty key gets a key of its own";
  env.fastForwardBy(0.5);
  EXPECT_NEAR(layer->presentationDoubleForKeyPath("opacity"), 0.5, 1e-5);
  env.fastForwardBy(0.5);
  EXPECT_NEAR(layer->presentationDoubleForKeyPath("opacity"), 1, 1e-5);
  // The total is now 1001.5 s, or 500 full cycles and 1.5 s: half way down from 1 to 0, hence 0.5.
  env.fastForwardBy(1000.5);
  EXPECT_NEAR(layer->presentationDoubleForKeyPath("opacity"), 0.5, 1e-5);
  EXPECT_EQ(env.pendingTaskCount(), 0u) << "an endless animation schedules no end";
  layer->removeAllAnimations();
  EXPECT_DOUBLE_EQ(layer->presentationDoubleForKeyPath("opacity"), 1);
}

TEST_F(AnimationFixture, TransactionsAnimateStandaloneLayersAndRunTheirCompletion) {
  auto arc = CAShapeLayer::layer();
  arc->setStrokeEnd(0);
  EXPECT_TRUE(arc->animationKeys().empty()) << "no implicit animation outside a transaction";
  double doneAt = -1;
  CATransaction::begin();
  // Duration, timing curve and completion are set before the stroke changes, so that they apply to
  // the animation the change creates.
  CATransaction::setAnimationDuration(1);
  CATransaction::setAnimationTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
  CATransaction::setCompletionBlock([&] { doneAt = elapsed(); });
  arc->setStrokeEnd(33.33333206176758 / 100);
  CATransaction::commit();
  EXPECT_DOUBLE_EQ(arc->strokeEnd(), 33.33333206176758 / 100);
  env.fastForwardBy(0.5);
  // Half of the linear second has passed, so the stroke shows half its target: about 0.3333 / 2 =
  // 0.1667.
  EXPECT_NEAR(arc->presentationDoubleForKeyPath("strokeEnd"), 33.33333206176758 / 200, 1e-6);
  env.fastForwardBy(0.51);
  EXPECT_NEAR(doneAt, 1, 1e-6);
  EXPECT_DOUBLE_EQ(arc->presentationDoubleForKeyPath("strokeEnd"), 33.33333206176758 / 100);

  CATransaction::begin();
  // With actions disabled the same setter that animated above changes the value without adding an
  // animation.
  CATransaction::setDisableActions(true);
  arc->setStrokeEnd(1);
  CATransaction::commit();
  EXPECT_TRUE(arc->animationKeys().empty());

  // A view's own layer animates only in view animation blocks.
  CATransaction::begin();
  view->setAlpha(0.5);
  CATransaction::commit();
  EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST(CALayerTree, SublayersMasksAndKeyValues) {
  auto root = CALayer::layer();
  std::shared_ptr<CALayer> a = CALayer::layer();
  auto b = CAShapeLayer::layer();
  auto c = CAGradientLayer::layer();
  root->addSublayer(a);
  root->addSublayer(b);
  // Inserting c below b puts it just before b in the list: a, b becomes a, c, b.
  root->insertSublayerBelow(c, b);
  using Layers = std::vector<std::shared_ptr<CALayer>>;
  EXPECT_EQ(root->sublayers(), (Layers{a, c, b}));
  // The layer a is already a child, so it moves instead of appearing twice: a, c, b becomes c, b,
  // a.
  root->insertSublayerAbove(a, b);
  EXPECT_EQ(root->sublayers(), (Layers{c, b, a}));
  b->removeFromSuperlayer();
  EXPECT_EQ(b->superlayer(), nullptr);
  // It was taken out of the tree first, because a layer used as a mask must not have a superlayer.
  root->setMask(b);
  EXPECT_EQ(root->mask(), b);

  root->setFrame(CGRectMake(10, 20, 30, 40));
  // Position is the centre of the frame: 10 + 30 / 2 = 25 and 20 + 40 / 2 = 40. The bounds read
  // below keep the size but start at zero.
  EXPECT_EQ(root->position(), CGPointMake(25, 40));
  ASSERT_TRUE(cast<NSValue>(root->valueForKeyPath("bounds")));
  EXPECT_EQ(cast<NSValue>(root->valueForKeyPath("bounds"))->CGRectValue(), CGRectMake(0, 0, 30, 40));
  // No layer property has this name; a layer keeps values under unknown keys and hands them back.
  root->setValueForKey(NSString::make("kept"), "RoundedRectBorderKey");
  EXPECT_EQ(platform::stringValue(root->valueForKey("RoundedRectBorderKey")), "kept");
  root->setValueForKeyPath(NSNumber::make(0.25), "opacity");
  EXPECT_EQ(root->opacity(), 0.25f);

  // From -π/2 to 3π/2 is a full turn, so the bounds are the centre 50 minus and plus the radius 10
  // on both axes.
  b->setPath(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise({50, 50}, 10, -M_PI / 2,
                                                                                    3 * M_PI / 2, true));
  EXPECT_EQ(b->path()->bounds(), CGRectMake(40, 40, 20, 20));
  EXPECT_TRUE(b->fillColor()->isEqual(UIColor::blackColor().get())) << "shape layers fill black unless told";
  c->setColors(std::static_pointer_cast<NSArray>(platform::arr({UIColor::redColor(), UIColor::blueColor()})));
  EXPECT_EQ(c->startPoint(), CGPointMake(0.5, 0));
  EXPECT_EQ(c->colors()->count(), 2u);
}

TEST(UIBezierPathShapes, ArcsLinesAndRoundedRectangles) {
  // The ring of the dial: from -5π/6 clockwise for half the circle.
  auto ring = UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise({100, 100}, 50, -5 * M_PI / 6,
                                                                                     -5 * M_PI / 6 + M_PI, true);
  ASSERT_EQ(ring->elements().size(), 1u);
  EXPECT_NEAR(UIBezierPath::arcSweep(ring->elements()[0]), M_PI, 1e-12);
  // The arc runs from -150° through -90° to 30°. With y growing downwards, -90° is the top, at 100
  // - 50 = 50, a point that neither end of the arc touches.
  EXPECT_NEAR(ring->bounds().origin.y, 50, 1e-9) << "it passes over the top";
  auto rounded = UIBezierPath::bezierPathWithRoundedRectByRoundingCornersCornerRadii(
      CGRectMake(0, 0, 100, 40), UIRectCornerTopLeft | UIRectCornerBottomRight, {10, 10});
  int arcs = 0;
  // Each comparison adds 0 or 1, so this counts the arcs: one for each of the two rounded corners,
  // none for the square ones.
  for (const auto& e : rounded->elements()) arcs += e.kind == UIBezierPath::Element::ArcTo;
  EXPECT_EQ(arcs, 2);
  EXPECT_EQ(rounded->bounds(), CGRectMake(0, 0, 100, 40));
  auto line = UIBezierPath::bezierPath();
  line->moveToPoint({0, 20});
  line->addLineToPoint({300, 20});
  EXPECT_EQ(line->description(), "M(0, 20) L(300, 20)");
}
