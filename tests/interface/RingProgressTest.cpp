// The ring progress views: progress and redraws, the ring's mask (its path and what a snapshot
// shows), the turning spot, and the task ring's high-speed burst and attached view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interface/ZJRingProgress.h"
#include "tests/interface/InterfaceTestSupport.h"

using platform::testkit::TestEnvironment;

namespace {
// Answers the stop and redraw messages.
class RingLog : public NSObject {
  VELNORIA_OBJECT(RingLog, NSObject)
 public:
  int redraws = 0, stops = 0;
  void redrawn(std::shared_ptr<ZJRingProgress>) { ++redraws; }
  void stopped(std::shared_ptr<ZJRingProgress>) { ++stops; }
  static void registerMethods(platform::MethodTable<RingLog>& t) {
    t.method(ZJRingProgressDelegate::kDidRedraw, &RingLog::redrawn);
    t.method(ZJRingProgressDelegate::kDidStopAnimation, &RingLog::stopped);
  }
};

// Draws at scale 1, so one point is one pixel. The image has to be taken before the context is
// ended, and each begin needs its end or later drawing would land in the wrong context.
std::shared_ptr<UIImage> solidImage(CGSize size, std::shared_ptr<UIColor> colour) {
  UIGraphicsBeginImageContextWithOptions(size, true, 1);
  auto ctx = UIGraphicsGetCurrentContext();
  ctx->setFillColorWithColor(colour);
  ctx->fillRect(CGRectMake(0, 0, size.width, size.height));
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// Gives "none" both for a missing shape mask and for a mask without a path. Otherwise the text
// lists each arc with its centre, radius and angles, so a comparison checks the exact geometry.
std::string maskPath(const UIView& view) {
  auto mask = cast<CAShapeLayer>(view.layer()->mask());
  return mask && mask->path() ? mask->path()->description() : "none";
}

// Reads the value on screen during an animation. The model value jumps to its target at once and
// would not show a fade in progress.
double opacity(const std::shared_ptr<ZJRingProgress>& ring) { return ring->layer()->presentationDoubleForKeyPath("opacity"); }
}  // namespace

TEST(RingProgress, ProgressIsCappedRedrawnOnChangeAndHiddenAtZero) {
  TestEnvironment env;
  auto ring = std::make_shared<ZJRingProgress>(CGRectMake(0, 0, 100, 100));
  auto log = std::make_shared<RingLog>();
  ring->setDelegate(log);
  EXPECT_TRUE(ring->isHidden()) << "hidden at creation";
  EXPECT_EQ(ring->ringWidth(), 50) << "half the width at creation";

  ring->setProgress(1.5);
  EXPECT_EQ(ring->progress(), 1);
  EXPECT_FALSE(ring->isHidden());
  ring->setProgress(1.5);  // differs from the stored 1
  EXPECT_EQ(log->redraws, 2);
  // The new value is compared before it is capped: 1.5 against the stored 1 counted as a change
  // and redrew, while 1 against 1 is skipped.
  ring->setProgress(1);
  EXPECT_EQ(log->redraws, 2);

  ring->setProgress(0);
  EXPECT_TRUE(ring->isHidden());
  EXPECT_EQ(log->redraws, 2) << "no redraw message at 0";

  // With a width of 10 the mask runs from radius 39 to 49 around (50, 50), so the middle of the
  // ring is at radius 44. A quarter ends at 3 o'clock, x = 50 + 44 = 94; a half ends at the
  // bottom, y = 94, as y grows downwards.
  ring->setRingWidth(10);
  ring->setProgress(0.25);
  EXPECT_NEAR(ring->currentEndPoint().x, 94, 1e-9);
  EXPECT_NEAR(ring->currentEndPoint().y, 50, 1e-9);
  ring->setProgress(0.5);
  EXPECT_NEAR(ring->currentEndPoint().x, 50, 1e-9);
  EXPECT_NEAR(ring->currentEndPoint().y, 94, 1e-9);
}

TEST(RingProgress, TheMaskRunsClockwiseFromTheTopAndASnapshotShowsOnlyTheRing) {
  TestEnvironment env;
  auto ring = std::make_shared<ZJRingProgress>(CGRectMake(0, 0, 100, 100));
  ring->setProgressImage(solidImage(CGSizeMake(100, 100), UIColor::redColor()));
  ring->setRingWidth(10);
  ring->setProgress(0.25);
  // The path starts on the inner edge at the top, y = 50 - 39 = 11, follows the outer arc through
  // a quarter turn (-π/2 to 0) and comes back along the inner arc in the other direction, which
  // closes the band.
  EXPECT_EQ(maskPath(*ring),
            "M(50, 11) A((50, 50), r 49, -1.5707963267948966 -> 0, cw) A((50, 50), r 39, 0 -> -1.5707963267948966, ccw)");
  ring->setIsRoundEnd(true);
  // The same width is set once more before the path is read, so the expected text covers the flag
  // and the width together, not the flag alone.
  ring->setRingWidth(10);
  // Each round end is a half circle of radius 5, half the ring's width, centred on the middle
  // radius 44: (50, 6) at the start and (94, 50) at the end. The first bulges to the left of the
  // top, the second below 3 o'clock, so the shape reaches a little beyond the quarter at both
  // ends.
  EXPECT_EQ(maskPath(*ring),
            "M(50, 11) A((50, 6), r 5, 1.5707963267948966 -> -1.5707963267948966, cw) A((50, 50), r 49, -1.5707963267948966 -> 0, cw) "
            "A((94, 50), r 5, 0 -> 3.141592653589793, cw) A((50, 50), r 39, 0 -> -1.5707963267948966, ccw)");

  // Square ends again, so that the snapshot holds the bare quarter without the bulges.
  ring->setIsRoundEnd(false);
  ring->setRingWidth(10);
  // The context is not opaque: pixels the mask cuts away keep an alpha of 0, and the check on
  // alpha below depends on that.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(100, 100), false, 1);
  ring->layer()->renderInContext(*UIGraphicsGetCurrentContext());
  auto shot = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  struct Spot {
    const char* where;
    double x, y;
    bool shown;
  };
  // A spot shows when its distance from (50, 50) is between 39 and 49 and it lies in the top-right
  // quarter. (81, 19) is about 43.8 away and shows; (19, 19) is just as far but in the wrong
  // quarter; (97, 3) is about 66.5 away, past the outer edge.
  for (const Spot& s : {Spot{"mid-ring at 45 degrees", 81, 19, true}, Spot{"mid-ring near the top", 55, 6, true},
                        Spot{"mid-ring near 3 o'clock", 94, 45, true}, Spot{"the top-left quarter", 19, 19, false},
                        Spot{"the bottom-right quarter", 81, 81, false}, Spot{"the centre", 50, 50, false},
                        Spot{"outside the ring", 97, 3, false}}) {
    auto p = interfacetest::pixelAtPoint(*shot, s.x, s.y);
    EXPECT_EQ(p.a > 128, s.shown) << s.where << " " << interfacetest::describe(p);
  }

  // A free segment keeps the progress and sends no redraw.
  auto log = std::make_shared<RingLog>();
  // Attached only now, so the count below belongs to the free segment alone and not to the changes
  // made before.
  ring->setDelegate(log);
  // The head comes first, the tail second, both as fractions of a turn from the top. Tail 0.25
  // gives the start angle 0 and head 0.5 the end angle π/2, so the path begins on the inner edge
  // at x = 50 + 39 = 89.
  ring->setRingWithHeadAndTail(0.5, 0.25);
  EXPECT_EQ(ring->progress(), 0.25);
  EXPECT_EQ(log->redraws, 0);
  EXPECT_EQ(maskPath(*ring), "M(89, 50) A((50, 50), r 49, 0 -> 1.5707963267948966, cw) A((50, 50), r 39, 1.5707963267948966 -> 0, ccw)");
}

TEST(RingProgress, TheSpotSpeedsUpEveryUpdateAndARunStopsAtItsDuration) {
  TestEnvironment env;
  auto ring = std::make_shared<ZJRingProgress>(CGRectMake(0, 0, 100, 100));
  ring->displayUpdate(0.1);
  EXPECT_EQ(ring->spotAngle(), 0) << "nothing turns without a spot";
  ring->setSpotImage(UIImage::imageWithSize(CGSizeMake(100, 100)));
  // The gain applies per update, not per second, and before the turn. From a speed of 2 the three
  // updates run at 2.25, 2.5 and 2.75, which over 0.1 s each gives 0.225, 0.25 and 0.275.
  ring->setAccelerate(0.25);
  std::vector<double> steps;
  for (int i = 0; i < 3; ++i) {
    const double before = ring->spotAngle();
    ring->displayUpdate(0.1);
    steps.push_back(ring->spotAngle() - before);
  }
  EXPECT_NEAR(steps[0], 0.225, 1e-12);
  EXPECT_NEAR(steps[1], 0.25, 1e-12);
  EXPECT_NEAR(steps[2], 0.275, 1e-12);
  // The rotation read back from a transform lies within half a turn either way. The total here is
  // 0.75, so it can be compared directly with the running angle.
  EXPECT_NEAR(CGAffineTransformGetRotation(ring->spotView()->layer()->transform()), ring->spotAngle(), 1e-6);

  // A second spot replaces the first.
  auto first = ring->spotView();
  ring->setSpotImage(UIImage::imageWithSize(CGSizeMake(100, 100)));
  // The old spot view has to leave the tree, not just be covered; the count of one subview
  // confirms it.
  EXPECT_FALSE(first->superview());
  EXPECT_EQ(ring->subviews().size(), 1u);

  // A 2.5 s run fed 0.5 s updates: the fifth update ends it.
  for (bool withDelegate : {false, true}) {
    auto r = std::make_shared<ZJRingProgress>(CGRectMake(0, 0, 100, 100));
    // Created in both passes, so the pass without a delegate can show that its counter stays at 0.
    auto log = std::make_shared<RingLog>();
    if (withDelegate) r->setDelegate(log);
    r->setSpotImage(UIImage::imageWithSize(CGSizeMake(100, 100)));
    // Five updates of 0.5 s make up 2.5 s. The fifth reaches the limit and ends the run instead of
    // turning the spot, hence the false in fifth place in both expected lists.
    r->setSpotAnimationDuration(2.5);
    r->setDefaultSpotAngle(1);
    std::vector<bool> turned;
    for (int i = 0; i < 7; ++i) {
      const double before = r->spotAngle();
      r->displayUpdate(0.5);
      // Exact comparison is fine here: an update that does not turn leaves the very same number
      // behind.
      turned.push_back(r->spotAngle() != before);
    }
    if (withDelegate)
      EXPECT_EQ(turned, (std::vector<bool>{true, true, true, true, false, true, true})) << "it turns on from the sixth";
    else
      EXPECT_EQ(turned, (std::vector<bool>{true, true, true, true, false, false, false})) << "it stays where it is";
    // Read after all seven updates, so it also shows that the two updates after the end send no
    // second stop message.
    EXPECT_EQ(log->stops, withDelegate ? 1 : 0);
  }
}

TEST(TaskRingProgress, ABurstCrossFadesRunsItsSpotAndFadesBack) {
  TestEnvironment env;
  auto task = std::make_shared<ZJTaskRingProgress>(CGRectMake(0, 0, 100, 100));
  auto normal = task->ringProgress();
  ASSERT_FALSE(task->subviews().empty());
  EXPECT_EQ(task->subviews().front(), normal);
  EXPECT_EQ(normal->ringWidth(), 1);
  // Without a high-speed spot image there is no second ring to fade to, so the call leaves the
  // state alone.
  task->startHighSpeedAnimation();
  EXPECT_FALSE(task->isHighSpeed()) << "no high-speed ring yet";

  // Setting the image is what creates the high-speed ring. It is complete from the start, at
  // progress 1, but stays out of the view tree.
  task->setHighSpeedSpotImage(UIImage::imageWithSize(CGSizeMake(100, 100)));
  auto high = task->highSpeedRingProgress();
  ASSERT_TRUE(high);
  EXPECT_FALSE(high->superview()) << "added only for a burst";
  EXPECT_EQ(high->progress(), 1);

  task->startHighSpeedAnimation();
  EXPECT_TRUE(task->isHighSpeed());
  // The high-speed ring comes after the normal one and so lies on top of it during the cross-fade.
  EXPECT_EQ(task->subviews(), (std::vector<std::shared_ptr<UIView>>{normal, high}));
  EXPECT_NEAR(opacity(high), 0, 1e-6);
  EXPECT_NEAR(opacity(normal), 1, 1e-6);
  // The fade takes one second: both rings are at half opacity now, and the 0.51 s further down
  // carries the clock just past the end.
  env.fastForwardBy(0.5);
  EXPECT_NEAR(opacity(high), 0.5, 1e-5);
  EXPECT_NEAR(opacity(normal), 0.5, 1e-5);
  task->startHighSpeedAnimation();  // during the burst: nothing
  // A restart would have put this back to 0, so the unchanged half shows that the second call was
  // ignored.
  EXPECT_NEAR(opacity(high), 0.5, 1e-5);
  env.fastForwardBy(0.51);
  EXPECT_EQ(opacity(high), 1);
  EXPECT_EQ(opacity(normal), 0);

  // The burst's updates drive the high-speed ring; its 2.5 s run ends at the fifth 0.5 s update.
  const double normalAngle = normal->spotAngle();
  // Four updates add up to 2 s of the 2.5 s run, so the burst is still on. Only the high-speed
  // ring gets them; the normal ring's angle must not move.
  for (int i = 0; i < 4; ++i) task->displayUpdate(0.5);
  EXPECT_TRUE(task->isHighSpeed());
  EXPECT_GT(high->spotAngle(), 0);
  EXPECT_EQ(normal->spotAngle(), normalAngle);
  task->displayUpdate(0.5);
  // The model value is already at its target of 1 while the screen still shows 0, which is how a
  // fade that has just begun looks.
  EXPECT_EQ(normal->alpha(), 1) << "fading back";
  EXPECT_NEAR(opacity(normal), 0, 1e-6);
  env.fastForwardBy(0.5);
  EXPECT_NEAR(opacity(normal), 0.5, 1e-5);
  // The burst counts as running until the fade back is over, not just until the spot stops.
  EXPECT_TRUE(task->isHighSpeed());
  env.fastForwardBy(0.51);
  EXPECT_FALSE(task->isHighSpeed());
  EXPECT_TRUE(high->isHidden());
  EXPECT_FALSE(high->superview());
  EXPECT_EQ(task->highSpeedRingProgress(), high) << "kept for the next burst";

  // Each burst starts faster: the speed is never reset.
  const double speed = high->spotSpeed();
  // The four turning updates each added 0.25 to the initial 2. The fifth ended the run and added
  // nothing.
  EXPECT_NEAR(speed, 2 + 4 * 0.25, 1e-12);
  task->startHighSpeedAnimation();
  EXPECT_TRUE(task->isHighSpeed());
  EXPECT_EQ(high->superview(), task);
}

TEST(TaskRingProgress, TheAttachedViewFollowsTheEndPoint) {
  TestEnvironment env;
  auto task = std::make_shared<ZJTaskRingProgress>(CGRectMake(0, 0, 100, 100));
  // Same geometry as the plain ring of this size and width: the end point travels on radius 44
  // around (50, 50), and the dot's centre, not its origin, is placed there.
  task->setRingWidth(10);
  auto dot = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  task->setEndPointAttachedView(dot);
  EXPECT_EQ(dot->superview(), task);
  EXPECT_TRUE(dot->isHidden()) << "the ring is hidden at progress 0, and so is the dot";

  task->setProgress(0.25);
  EXPECT_FALSE(dot->isHidden());
  EXPECT_NEAR(dot->center().x, 94, 1e-9);
  EXPECT_NEAR(dot->center().y, 50, 1e-9);
  task->setProgress(0.5);
  EXPECT_NEAR(dot->center().x, 50, 1e-9);
  EXPECT_NEAR(dot->center().y, 94, 1e-9);

  auto other = std::make_shared<UIView>(CGRectMake(0, 0, 4, 4));
  // The attached view is a single slot: a new one takes the old one out of the tree, and null
  // empties the slot.
  task->setEndPointAttachedView(other);
  EXPECT_FALSE(dot->superview());
  task->setEndPointAttachedView(nullptr);
  EXPECT_FALSE(other->superview());

  // The outer radius places both rings.
  task->setRingOutsideRidius(30);
  // The ring stays centred on (50, 50): the origin is 50 - 30 = 20 and the side 2 * 30 = 60.
  EXPECT_EQ(task->ringProgress()->frame(), CGRectMake(20, 20, 60, 60));
}
