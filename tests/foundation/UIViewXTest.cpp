/*
 * Exercises the UIViewX helpers on live views: geometry, tree searches and edits, shadows and
 * masks, fades, pushes, shakes, motion effects and nib loading. The pattern is to build views with
 * box, call a helper, then compare the frame, tree or layer state with values worked out by hand.
 * Tests of timed helpers create a TestEnvironment before the views and move its clock with
 * fastForwardBy, so they look at a moment just before or after an animation's end. Two tests
 * change settings that live outside them, the system version provider and the nib registry, and
 * put them back before they finish.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/UIView+X.h"
#include "platform/testing/TestEnvironment.h"
#include "tests/platform/ImageTestPixels.h"

using platform::testkit::TestEnvironment;

namespace {
// The tag stands in for a name: the search tests record tags to show which views were visited and
// in what order.
std::shared_ptr<UIView> box(CGRect frame, std::int64_t tag = 0) {
  auto v = std::make_shared<UIView>(frame);
  v->setTag(tag);
  return v;
}
}  // namespace

TEST(UIViewXGeometry, SingleEdgesAndDimensions) {
  auto v = box(CGRectMake(10, 20, 30, 40));
  EXPECT_EQ(UIViewX::left(*v), 10);
  EXPECT_EQ(UIViewX::top(*v), 20);
  EXPECT_EQ(UIViewX::width(*v), 30);
  EXPECT_EQ(UIViewX::height(*v), 40);
  EXPECT_EQ(UIViewX::right(*v), 40);
  EXPECT_EQ(UIViewX::bottom(*v), 60);
  // Half the size, 30 / 2 and 40 / 2, in the view's own coordinates. The origin plays no part; the
  // centre in the superview would be (25, 40).
  EXPECT_EQ(UIViewX::boundsCenter(*v), CGPointMake(15, 20));

  // The lambdas capture nothing, which lets them convert to the plain function pointer held here.
  struct Case {
    const char* what;
    void (*apply)(UIView&);
    CGRect expected;
  };
  // Setting the right or bottom edge moves the view and keeps its size: 100 - 30 gives x = 70, 100
  // - 40 gives y = 60. setWidth and setHeight do the reverse and keep the origin. offset adds to
  // it: 10 - 10 = 0 and 20 + 5 = 25.
  const Case cases[] = {
      {"setRight 100 on a view 30 wide", [](UIView& x) { UIViewX::setRight(x, 100); }, CGRectMake(70, 20, 30, 40)},
      {"setBottom 100 on a view 40 high", [](UIView& x) { UIViewX::setBottom(x, 100); }, CGRectMake(10, 60, 30, 40)},
      {"setLeft", [](UIView& x) { UIViewX::setLeft(x, 5); }, CGRectMake(5, 20, 30, 40)},
      {"setTop", [](UIView& x) { UIViewX::setTop(x, 6); }, CGRectMake(10, 6, 30, 40)},
      {"setWidth", [](UIView& x) { UIViewX::setWidth(x, 7); }, CGRectMake(10, 20, 7, 40)},
      {"setHeight", [](UIView& x) { UIViewX::setHeight(x, 8); }, CGRectMake(10, 20, 30, 8)},
      {"offset", [](UIView& x) { UIViewX::offset(x, {-10, 5}); }, CGRectMake(0, 25, 30, 40)},
      {"setPosition", [](UIView& x) { UIViewX::setPosition(x, {1, 2}); }, CGRectMake(1, 2, 30, 40)},
      {"setSize", [](UIView& x) { UIViewX::setSize(x, {3, 4}); }, CGRectMake(10, 20, 3, 4)},
  };
  for (const Case& c : cases) {
    // A fresh view for each case, so one setter's result can't feed into the next.
    auto w = box(CGRectMake(10, 20, 30, 40));
    c.apply(*w);
    EXPECT_EQ(w->frame(), c.expected) << c.what;
  }

  // Single values pass through 32-bit floats.
  UIViewX::setTop(*v, static_cast<float>(736 * 0.5088028311729431f));
  // An int times a float is a float, so both sides hold the same rounded product, about 374.479,
  // and exact equality is right. The same sum done in double could differ in the last digits.
  EXPECT_EQ(UIViewX::top(*v), 736 * 0.5088028311729431f);
  EXPECT_NEAR(UIViewX::top(*v), 374.5, 0.05);
  EXPECT_EQ(UIViewX::postion(*v), v->frame().origin);
  EXPECT_EQ(UIViewX::size(*v), CGSizeMake(30, 40));

  // The origin is rounded down, 0.4 to 0 and 1.6 to 1, and the size grows to whole numbers that
  // still cover the old far edges: right 10.6 lies within 11, bottom 4.9 within 1 + 4 = 5.
  auto odd = box(CGRectMake(0.4, 1.6, 10.2, 3.3));
  UIViewX::adjustIntegralFrame(*odd);
  EXPECT_EQ(odd->frame(), CGRectMake(0, 1, 11, 4));
  // The inside test takes a point in the superview's coordinates.
  EXPECT_TRUE(UIViewX::pointInsideFrame(*v, {10, 375}));
  // After setTop above, v spans x from 10 to 40 and y from about 374.48 to 414.48. A point on the
  // left edge, x = 10, counts as inside and x = 9 does not. Taken in v's own coordinates, y = 375
  // would lie far below its 40 points of height.
  EXPECT_FALSE(UIViewX::pointInsideFrame(*v, {9, 375}));
}

TEST(UIViewXSubviews, SearchesWalkTheTreeInTheirOrder) {
  // The tree is 0 with children 1 and 2, and 11 under 1. Tag 11 comes before 2 in a depth-first
  // walk but after it in a level-by-level one, which tells the two orders apart.
  auto root = box(CGRectZero, 0);
  auto first = box(CGRectZero, 1), second = box(CGRectZero, 2), grandchild = box(CGRectZero, 11);
  root->addSubview(first);
  root->addSubview(second);
  first->addSubview(grandchild);

  std::vector<std::int64_t> tested;
  // Both 11 and 2 satisfy the test, so the result depends on the order alone. The walk rejects 1,
  // goes down to 11 and stops there; 2 is never asked about, and neither is the root.
  auto found = UIViewX::traverseSubviewsWithProc(*root, [&](const std::shared_ptr<UIView>& v) {
    tested.push_back(v->tag());
    return v->tag() > 10 || v->tag() == 2;
  });
  EXPECT_EQ(found, grandchild) << "the grandchild under the first child comes before the second child";
  EXPECT_EQ(tested, (std::vector<std::int64_t>{1, 11}));

  tested.clear();
  // The walk goes upwards: 1 is refused, 0 accepted. The test would also accept 11, the starting
  // view, so a walk that began with the receiver would return grandchild instead of root.
  EXPECT_EQ(UIViewX::superviewByCompareProc(*grandchild,
                                            [&](const std::shared_ptr<UIView>& v) {
                                              tested.push_back(v->tag());
                                              return v->tag() == 11 || v->tag() == 0;
                                            }),
            root);
  EXPECT_EQ(tested, (std::vector<std::int64_t>{1, 0})) << "the receiver itself is never tested";
  EXPECT_EQ(UIViewX::superviewByCompareProc(*grandchild, [](const std::shared_ptr<UIView>&) { return false; }), nullptr);
  EXPECT_EQ(UIViewX::subviewByCompareProc(*root, [](const std::shared_ptr<UIView>& v) { return v->tag() == 2; }), second);
  // Tag 11 exists in the tree but one level too deep for this search; traverseSubviewsWithProc
  // above does reach it.
  EXPECT_EQ(UIViewX::subviewByCompareProc(*root, [](const std::shared_ptr<UIView>& v) { return v->tag() == 11; }),
            nullptr) << "direct subviews only";

  EXPECT_EQ(UIViewX::viewAtIndex(*root, 1), second);
  // Index 2 equals the number of subviews, the first one past the end. Indexes outside the range
  // on either side give null.
  EXPECT_EQ(UIViewX::viewAtIndex(*root, 2), nullptr);
  EXPECT_EQ(UIViewX::viewAtIndex(*root, -1), nullptr);
  EXPECT_EQ(UIViewX::indexOfView(*root, second), 1u);
  EXPECT_EQ(UIViewX::indexOfView(*root, grandchild), NSNotFound);

  auto replacement = box(CGRectZero, 3);
  // The replacement was made with a zero rect, so finding (1, 2, 3, 4) on it afterwards shows that
  // it takes over the frame of the view it replaces.
  first->setFrame(CGRectMake(1, 2, 3, 4));
  UIViewX::replaceViewAtIndex(*root, replacement, 0);
  EXPECT_EQ(UIViewX::viewAtIndex(*root, 0), replacement);
  EXPECT_EQ(replacement->frame(), CGRectMake(1, 2, 3, 4));
  EXPECT_EQ(first->superview(), nullptr);
  UIViewX::replaceViewAtIndex(*root, first, 9);  // outside: nothing
  UIViewX::removeViewAtIndex(*root, 9);
  // Replacement and second remain. Had index 9 been clamped or treated as an append, the count or
  // the members checked below would differ.
  EXPECT_EQ(root->subviews().size(), 2u);
  UIViewX::removeViewAtIndex(*root, 1);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{replacement}));
  UIViewX::clearSubviews(*root);
  EXPECT_TRUE(root->subviews().empty());
}

TEST(UIViewXSubviews, CentredRowSkipsHiddenSubviews) {
  auto row = box(CGRectMake(0, 0, 320, 40));
  auto a = box(CGRectMake(0, 0, 100, 10)), hidden = box(CGRectMake(0, 0, 50, 10)), b = box(CGRectMake(0, 0, 60, 10));
  hidden->setHidden(true);
  // A centre that no layout of this row would produce, so a move of the hidden view can't go
  // unnoticed.
  hidden->setCenter({7, 7});
  row->addSubview(a);
  row->addSubview(hidden);
  row->addSubview(b);
  // The visible widths add up to 100 + 60 = 160, leaving (320 - 160) / 2 = 80 on either side. So
  // a's centre is 80 + 50 = 130, b's is 180 + 30 = 210, and y is 40 / 2 = 20. Counting the hidden
  // 50 as well would start the row at 55.
  UIViewX::layoutSubviewsInCenter(*row);
  EXPECT_EQ(a->center(), CGPointMake(130, 20));
  EXPECT_EQ(b->center(), CGPointMake(210, 20));
  EXPECT_EQ(hidden->center(), CGPointMake(7, 7)) << "hidden subviews are not moved";
}

TEST(UIViewXSubviews, RecursiveDescriptionPrefixesEachLevel) {
  auto root = box(CGRectMake(0, 0, 320, 480));
  auto child = box(CGRectMake(0, 0, 10, 10), 5);
  auto grandchild = std::make_shared<UILabel>(CGRectMake(1, 1, 2, 2));
  root->addSubview(child);
  child->addSubview(grandchild);
  // One line per view, parents before children, each ending in a newline. A child's prefix is its
  // parent's prefix plus two spaces and a bar.
  EXPECT_EQ(UIViewX::recursiveDescription(*root), root->description() + "\n" + "  |" + child->description() + "\n" +
                                                      "  |  |" + grandchild->description() + "\n");
  // A prefix passed in starts the first line and is carried down, with the level marks added after
  // it.
  EXPECT_EQ(UIViewX::recursiveDescription(*child, ">"), ">" + child->description() + "\n>  |" +
                                                            grandchild->description() + "\n");
}

namespace {
// Receives the gesture actions and counts them. registerMethods ties the string "onTap:" to the
// member function, and the gesture helpers below are given that string, so the two spellings must
// agree.
class Target : public NSObject {
  VELNORIA_OBJECT(Target, NSObject)
 public:
  int taps = 0;
  void onTap(std::shared_ptr<UIGestureRecognizer>) { ++taps; }
  static void registerMethods(platform::MethodTable<Target>& t) { t.method("onTap:", &Target::onTap); }
};
}  // namespace

TEST(UIViewXTransitions, FadesInAndOutAndGestureShortcuts) {
  TestEnvironment env;
  auto parent = box(CGRectMake(0, 0, 100, 100));
  auto child = box(CGRectMake(0, 0, 10, 10));
  UIViewX::transitionToAddSubviewDuration(*parent, child, 0.5);
  EXPECT_EQ(child->superview(), parent);
  // The presentation value is what shows on screen at this moment: the fade starts from 0 and has
  // reached 1 once 0.6 s, more than its 0.5 s, have passed.
  EXPECT_EQ(child->layer()->presentationDoubleForKeyPath("opacity"), 0);
  env.fastForwardBy(0.6);
  EXPECT_EQ(child->layer()->presentationDoubleForKeyPath("opacity"), 1);

  UIViewX::transitionToRemoveFromSuperview(*child, 0.5);
  // At 0.4 s the fade out is still running and the view must stay in the tree. The next step
  // brings the total to 0.6 s, past the end, and only then is it detached.
  env.fastForwardBy(0.4);
  EXPECT_EQ(child->superview(), parent);
  env.fastForwardBy(0.2);
  EXPECT_EQ(child->superview(), nullptr);
  // Without this a view that had been faded out would stay invisible when added again.
  EXPECT_EQ(child->alpha(), 1) << "the alpha is put back";

  auto target = std::make_shared<Target>();
  auto tap = UIViewX::addTapGestureRecognizerForAction(*parent, target, "onTap:");
  EXPECT_EQ(tap->view(), parent);
  tap->simulateTap();
  auto press = UIViewX::addLongPressGestureRecognizerForAction(*parent, target, "onTap:");
  press->simulateLongPress();
  // One call from the tap and two from the long press, a continuous gesture that reports its start
  // as well as its end.
  EXPECT_EQ(target->taps, 3);
}

TEST(UIViewXLayer, ShadowsCornersAndMasks) {
  auto v = box(CGRectMake(0, 0, 200, 100));
  UIViewX::applyBarShadowWithOffsetOpacityColorShadowRadius(*v, {0, 2}, 0.3, UIColor::blackColor(), 4);
  auto& layer = *v->layer();
  EXPECT_EQ(layer.shadowOffset(), CGSizeMake(0, 2));
  // The layer stores the opacity as a float, and 0.3f is not equal to the double 0.3, hence the
  // suffix.
  EXPECT_EQ(layer.shadowOpacity(), 0.3f);
  EXPECT_EQ(layer.shadowRadius(), 4);
  EXPECT_TRUE(layer.shouldRasterize());
  // A rasterized layer is drawn into a bitmap first; at a scale below the screen's it would look
  // blurred.
  EXPECT_EQ(layer.rasterizationScale(), UIScreen::mainScreen()->scale());
  UIViewX::refreshShadowPathAccordingToBounds(*v);
  EXPECT_EQ(layer.shadowPath()->bounds(), CGRectMake(0, 0, 200, 100));

  auto copy = box(CGRectZero);
  UIViewX::applyBarShadowCopyFromView(*copy, v);
  EXPECT_EQ(copy->layer()->shadowOpacity(), 0.3f);
  EXPECT_EQ(copy->layer()->shadowOffset(), CGSizeMake(0, 2));
  UIViewX::applyBarShadowCopyFromView(*copy, nullptr);  // nothing
  // Still the 4 copied from v by the first call: a null source leaves the existing shadow as it
  // was.
  EXPECT_EQ(copy->layer()->shadowRadius(), 4);

  UIViewX::applyRoundCornerWithRadiusMasksToBounds(*v, 25, true);
  EXPECT_EQ(layer.cornerRadius(), 25);
  EXPECT_TRUE(layer.masksToBounds());

  // A rounded mask with a border: a second call reuses the border layer, one without removes it.
  const CGRect r = CGRectMake(0, 0, 200, 100);
  UIViewX::maskWithRoundCornersWidthRadiusForRectBorderColorBorderWidthMasksToBounds(
      *v, UIRectCornerTopLeft | UIRectCornerTopRight, 10, r, UIColor::whiteColor(), 2, false);
  // The border layer is stored on the host layer under this key, which is how a later call finds
  // it again. Changing the key breaks the reuse checked below.
  auto border = cast<CAShapeLayer>(layer.valueForKey("RoundedRectBorderKey"));
  ASSERT_TRUE(border);
  EXPECT_EQ(border->superlayer().get(), &layer);
  EXPECT_EQ(border->lineWidth(), 2);
  ASSERT_TRUE(cast<CAShapeLayer>(layer.mask()));
  // Mask and border follow the same outline; otherwise the stroke would not run along the visible
  // edge.
  EXPECT_TRUE(cast<CAShapeLayer>(layer.mask())->path()->isEqual(border->path().get()));
  // It was true after the round corner call above, so the last argument is written even when it is
  // false.
  EXPECT_FALSE(layer.masksToBounds());
  UIViewX::maskWithRoundCornersWidthRadiusForRectBorderColorBorderWidthMasksToBounds(
      *v, UIRectCornerAllCorners, 10, r, UIColor::redColor(), 3, true);
  // The same layer object comes back with its line width updated from 2 to 3. A new layer per call
  // would pile up borders.
  EXPECT_EQ(cast<CAShapeLayer>(layer.valueForKey("RoundedRectBorderKey")), border);
  EXPECT_EQ(border->lineWidth(), 3);
  UIViewX::maskWithRoundCornersWidthRadiusForRectBorderColorBorderWidthMasksToBounds(*v, UIRectCornerAllCorners, 10, r,
                                                                                    nullptr, 3, true);
  // A null colour means no border, even with a width of 3. Both traces have to go: the stored
  // value and the layer's place under its superlayer.
  EXPECT_EQ(layer.valueForKey("RoundedRectBorderKey"), nullptr);
  EXPECT_EQ(border->superlayer(), nullptr);

  // The circle's box starts at 50 - 20 = 30 on both axes and is 2 * 20 = 40 wide and high.
  UIViewX::applyRoundMaskWithRoundCenterRadius(*v, {50, 50}, 20);
  auto circle = cast<CAShapeLayer>(layer.mask());
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->path()->bounds(), CGRectMake(30, 30, 40, 40));
  // The images are drawn in order, each stretched over the bounds: a red and blue picture, then
  // one whose left half is clear and right half green, give red on the left, green on the right.
  auto redBlue = UIImage::imageWithCGImage(imagetest::halves(2, 1));
  auto clearGreen = UIImage::imageWithCGImage(CGImage::createFromStraightRGBA(2, 1, {0, 0, 0, 0, 0, 255, 0, 255}));
  // The string in the middle is no UIImage and is passed over; the pictures on both sides of it
  // are still drawn.
  UIViewX::maskWithImages(*v, std::static_pointer_cast<NSArray>(platform::arr({redBlue, platform::str("no image"), clearGreen})));
  ASSERT_TRUE(layer.mask());
  EXPECT_EQ(layer.mask()->frame(), v->bounds());
  auto drawn = cast<UIImage>(layer.mask()->contents());
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->size(), CGSizeMake(200, 100));
  // Each picture is 2 pixels wide and stretched to 200, so the colours meet at x = 100. Columns 20
  // and 180 lie well away from that seam, where scaling may blend them. On the left the clear
  // pixel lets red through, on the right green covers blue.
  EXPECT_TRUE(imagetest::near(drawn->CGImage()->pixelAt(20, 50), {255, 0, 0, 255}, 2));
  EXPECT_TRUE(imagetest::near(drawn->CGImage()->pixelAt(180, 50), {0, 255, 0, 255}, 2));
  // An empty array and null differ: the empty one sets a mask that is wholly transparent, null
  // takes the mask away.
  UIViewX::maskWithImages(*v, std::static_pointer_cast<NSArray>(platform::arr()));
  ASSERT_TRUE(layer.mask() && cast<UIImage>(layer.mask()->contents()));
  EXPECT_EQ(cast<UIImage>(layer.mask()->contents())->CGImage()->pixelAt(100, 50).a, 0) << "no image: a clear mask";
  UIViewX::maskWithImages(*v, nullptr);
  EXPECT_EQ(layer.mask(), nullptr);

  UIViewX::fixColorWithPatternImageForBackgroundColor(*v);
  EXPECT_FALSE(v->isOpaque());
}

TEST(UIViewXAnimations, FadeTransitionsReplaceTheirKey) {
  TestEnvironment env;
  auto v = box(CGRectMake(0, 0, 10, 10));
  UIViewX::applyFadeAnimationWithKey(*v, "fade");
  auto fade = cast<CATransition>(v->layer()->animationForKey("fade"));
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->type(), kCATransitionFade);
  // The default is a float 0.3 widened to double, which is why it isn't exactly 0.3.
  EXPECT_EQ(fade->duration(), 0.30000001192092896);
  UIViewX::applyFadeAnimationWithKeyDuration(*v, "fade", 1.0);
  // The second call uses the same key and so replaces the running fade instead of joining it.
  EXPECT_EQ(v->layer()->animationKeys().size(), 1u);
  EXPECT_EQ(v->layer()->animationForKey("fade")->duration(), 1.0);
  env.fastForwardBy(1.01);
  EXPECT_TRUE(v->layer()->animationKeys().empty());
}

namespace {
// Sets the stage for a push: both views fill a 320 by 480 window, outgoing visible, incoming
// hidden above it. env is declared first, so it is built before the views and destroyed after
// them.
struct PushFixture : ::testing::Test {
  TestEnvironment env;
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<UIView> incoming = box(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<UIView> outgoing = box(CGRectMake(0, 0, 320, 480));
  std::vector<std::string> log;
  void SetUp() override {
    window->addSubview(outgoing);
    window->addSubview(incoming);
    incoming->setHidden(true);
  }
  // Makes a completion that logs its name and the finished flag. It captures the fixture, so it
  // must not run after the fixture is gone.
  std::function<void(bool)> done(std::string name) {
    return [this, name](bool finished) { log.push_back(name + (finished ? " true" : " false")); };
  }
};
}  // namespace

TEST_F(PushFixture, APushMovesTheViewsAndRestoresTheOutgoingOne) {
  bool before = false;
  // "L" brings the incoming view in from the left: its centre goes from -160 to 160 while the
  // outgoing one's goes from 160 to 480. The model values jump to the end at once; only the
  // presentation values travel.
  UIViewX::doPushAnimationFromDirectionOriginalViewDurationBeforeAnimationCompletion(
      *incoming, "L", outgoing, 0.4, [&] { before = true; }, done("push"));
  EXPECT_TRUE(before);
  EXPECT_FALSE(incoming->isHidden());
  EXPECT_EQ(incoming->center(), CGPointMake(160, 240)) << "the incoming view's model value is its end";
  EXPECT_EQ(outgoing->center(), CGPointMake(480, 240));
  env.fastForwardBy(0.2);
  ASSERT_TRUE(cast<NSValue>(incoming->layer()->presentationValueForKeyPath("position")));
  EXPECT_NEAR(cast<NSValue>(incoming->layer()->presentationValueForKeyPath("position"))->CGPointValue().x, 0, 1e-3)
      << "half way from -160 to 160";
  // The clock is now at 0.41 s, just past the 0.4 s duration.
  env.fastForwardBy(0.21);
  EXPECT_EQ(log, (std::vector<std::string>{"push true"}));
  // Once it is hidden, the outgoing view gets its place and alpha back, so a later push can bring
  // it in again.
  EXPECT_EQ(outgoing->center(), CGPointMake(160, 240)) << "put back";
  EXPECT_EQ(outgoing->alpha(), 1);
  EXPECT_TRUE(outgoing->isHidden());
}

TEST_F(PushFixture, AnUnknownDirectionOrAViewOutsideAWindowSwapsAtOnce) {
  // No animation is possible, yet the views still swap and the completion runs before the call
  // returns, with false to say that nothing was animated.
  UIViewX::doPushAnimationFromDirectionOriginalViewDurationBeforeAnimationCompletion(*incoming, "X", outgoing, 0.4,
                                                                                    nullptr, done("X"));
  EXPECT_EQ(log, (std::vector<std::string>{"X false"}));
  EXPECT_FALSE(incoming->isHidden());
  EXPECT_TRUE(outgoing->isHidden());
  auto loose = box(CGRectMake(0, 0, 10, 10));
  // The swap above hid this view; it is shown again to give the second case the same start.
  outgoing->setHidden(false);
  UIViewX::doPushAnimationFromDirectionOriginalViewDurationBeforeAnimationCompletion(*loose, "R", outgoing, 0.4,
                                                                                    nullptr, done("loose"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "loose false");
  env.runUntilIdle();
  EXPECT_EQ(env.pendingTaskCount(), 0u) << "nothing animates";
}

// A push asked for while another runs waits for the running one's completion: it neither starts
// at once nor keeps the main queue busy in the meantime.
TEST_F(PushFixture, ASecondPushWaitsForTheFirstsCompletionWithoutSpinning) {
  UIViewX::doPushAnimationFromDirectionOriginalViewDurationBeforeAnimationCompletion(*incoming, "L", outgoing, 1.0,
                                                                                    nullptr, done("first"));
  bool secondStarted = false;
  // The roles are reversed: the view that is leaving in the first push is the one coming back in
  // here. Running both at once would have them fight over the same two views.
  UIViewX::doPushAnimationFromDirectionOriginalViewDurationBeforeAnimationCompletion(
      *outgoing, "R", incoming, 1.0, [&] { secondStarted = true; }, done("second"));
  env.runUntilIdle();  // would never return if the second push re-queued itself turn after turn
  EXPECT_FALSE(secondStarted);
  EXPECT_EQ(env.pendingTaskCount(), 4u) << "only the ends of the first push's four animations are pending";
  // Exactly the end of the first push. Its completion starts the second at this same moment, so
  // the log holds only "first true".
  env.fastForwardBy(1.0);
  EXPECT_TRUE(secondStarted);
  EXPECT_EQ(log, (std::vector<std::string>{"first true"}));
  // The first push hides this view when it ends. Finding it visible shows that the clean-up came
  // before the second push's own set-up.
  EXPECT_FALSE(outgoing->isHidden()) << "the second push shows its incoming view";
  env.fastForwardBy(1.01);
  EXPECT_EQ(log, (std::vector<std::string>{"first true", "second true"}));
  EXPECT_TRUE(incoming->isHidden());
}

TEST(UIViewXAnimations, ShakeRunsItsRepeatsThenGoesBack) {
  TestEnvironment env;
  auto v = box(CGRectMake(0, 0, 10, 10));
  // An offset of (4, 0) swings between -4 and +4: the animation starts at the negative offset, and
  // the model transform rests on the positive one until the repeats are over.
  UIViewX::doShakeAnimationWithOffsetRepeatCountDurationForOneShake(*v, {4, 0}, 2, -1);
  EXPECT_EQ(v->transform(), CGAffineTransformMakeTranslation(4, 0));
  auto shake = cast<CABasicAnimation>(v->layer()->animationForKey("transform"));
  ASSERT_TRUE(shake);
  EXPECT_EQ(shake->duration(), 0.05) << "a duration of -1 runs 0.05 s a shake";
  EXPECT_EQ(shake->repeatCount(), 2);
  EXPECT_TRUE(shake->autoreverses());
  ASSERT_TRUE(cast<NSValue>(shake->fromValue()));
  EXPECT_EQ(cast<NSValue>(shake->fromValue())->CGAffineTransformValue(), CGAffineTransformMakeTranslation(-4, 0));
  // With autoreverse a repeat takes 2 * 0.05 = 0.1 s, so two take 0.2 s. The checks at 0.19 s and
  // 0.21 s lie on either side of that.
  env.fastForwardBy(0.19);
  EXPECT_EQ(v->transform(), CGAffineTransformMakeTranslation(4, 0));
  env.fastForwardBy(0.02);  // 2 repeats of 0.05 s there and back have ended
  EXPECT_EQ(v->transform(), CGAffineTransformIdentity) << "the way back starts";
  env.fastForwardBy(1);
  // The move back to identity is an animation of its own, and it too must be gone by now.
  EXPECT_TRUE(v->layer()->animationKeys().empty());
}

TEST(UIViewXMotionEffects, TiltRangesAndOldSystems) {
  auto v = box(CGRectMake(0, 0, 10, 10));
  // The negative range is passed as a magnitude: 5 becomes a minimum of -5, beside a maximum of
  // 10. Both y values are 0, so the group holds a horizontal effect only.
  auto group = UIViewX::addMotionEffectWithPositiveXNegativeXPositiveYNegativeY(*v, 10, 5, 0, 0);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->motionEffects().size(), 1u);
  auto x = cast<UIInterpolatingMotionEffect>(group->motionEffects()[0]);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->keyPath(), "center.x");
  EXPECT_EQ(x->type(), UIInterpolatingMotionEffectTypeTiltAlongHorizontalAxis);
  EXPECT_EQ(platform::doubleValue(x->minimumRelativeValue()), -5);
  EXPECT_EQ(platform::doubleValue(x->maximumRelativeValue()), 10);
  EXPECT_EQ(v->motionEffects().size(), 1u);
  auto both = UIViewX::addMotionEffectWithXTiltYTilt(*v, 3, 4);
  ASSERT_TRUE(both);
  // Both tilts are non-zero, so there are two effects, horizontal first and vertical second. With
  // both at 0, as below, no group is made and the result is null.
  ASSERT_EQ(both->motionEffects().size(), 2u);
  ASSERT_TRUE(cast<UIInterpolatingMotionEffect>(both->motionEffects()[1]));
  EXPECT_EQ(cast<UIInterpolatingMotionEffect>(both->motionEffects()[1])->keyPath(), "center.y");
  EXPECT_EQ(UIViewX::addMotionEffectWithXTiltYTilt(*v, 0, 0), nullptr);

  // Motion effects arrived with iOS 7, so under 6.1 the helpers must return null and leave the
  // view alone. The provider applies beyond this view and has to be reset before the test ends.
  UIViewX::setSystemVersionProvider([] { return 6.1; });
  EXPECT_EQ(UIViewX::addMotionEffectWithPositiveXNegativeXPositiveYNegativeY(*v, 10, 5, 1, 1), nullptr);
  EXPECT_EQ(UIViewX::addMotionEffectWithXTiltYTilt(*v, 3, 4), nullptr);
  // These are the two groups added before the version was changed.
  EXPECT_EQ(v->motionEffects().size(), 2u) << "nothing added";
  UIViewX::setSystemVersionProvider(nullptr);
  UIViewX::testSubviewRectWithColors(*v);
}

TEST(UIViewXLoading, ViewWithNibGivesTheFirstTopLevelObject) {
  // With no nib registered under the name the result is null.
  EXPECT_EQ(UIViewX::viewWithNibOwner("VerifyCodeView", nullptr), nullptr);
  auto made = box(CGRectMake(0, 0, 280, 160), 77);
  // The factory returns two top-level objects, and the first is the one handed out. It captures
  // made by reference, so the registration must not outlast this test.
  UINib::registerNibNamed("VerifyCodeView", [&](const Id&) { return std::vector<Id>{made, box(CGRectZero)}; });
  EXPECT_EQ(UIViewX::viewWithNibOwner("VerifyCodeView", nullptr), made);
  UINib::registerNibNamed("VerifyCodeView", nullptr);
}
