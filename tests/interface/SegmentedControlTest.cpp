// The scrolling segmented control: segment widths, the control's width with its arrows, arrow
// visibility while scrolling, selection events, swipes, the sliding mark, and clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/ZJSegmentedControl.h"
#include "tests/interface/InterfaceTestSupport.h"

using platform::testkit::TestEnvironment;

namespace {
// Reads the frames as they are, in segment order. Widths are only worked out by a layout, so
// callers request one first.
std::vector<double> widths(const ZJSegmentedControl& c) {
  std::vector<double> w;
  for (const auto& s : c.segments()) w.push_back(s->frame().size.width);
  return w;
}

std::shared_ptr<ZJSegmentedControl> control(CGRect frame, int segments) {
  auto c = std::make_shared<ZJSegmentedControl>(frame);
  c->setNumberOfSegments(segments);
  return c;
}

// A control that logs the events it sends.
struct Events {
  std::vector<std::string> log;
  // The blocks hold this object's address, so it must not be copied or moved and has to outlive
  // the last event the control sends.
  explicit Events(ZJSegmentedControl& c) {
    c.addBlockForControlEvents([this](UIControl&) { log.push_back("value"); }, UIControlEventValueChanged);
    c.addBlockForControlEvents([this](UIControl&) { log.push_back("touch-up"); }, UIControlEventTouchUpInside);
  }
};
}  // namespace

TEST(SegmentedControl, EqualWidthsAreComputedOnceAndKeptUntilReset) {
  TestEnvironment env;
  auto c = control(CGRectMake(0, 0, 320, 40), 4);
  // The first layout divides the width by the count, 320 / 4 = 80, and stores the result as the
  // segment width, as the last check of this group shows.
  c->requestLayout();
  EXPECT_EQ(widths(*c), (std::vector<double>{80, 80, 80, 80}));
  EXPECT_EQ(c->segmentAtIndex(3)->frame(), CGRectMake(240, 0, 80, 40));
  EXPECT_EQ(c->scrollView()->contentSize(), CGSizeMake(320, 40));
  EXPECT_EQ(c->segmentWidth(), 80);

  // 400 / 4 would be 100, but a stored width that is not 0 wins over a new division.
  c->setFrame(CGRectMake(0, 0, 400, 40));
  c->requestLayout();
  EXPECT_EQ(widths(*c), (std::vector<double>{80, 80, 80, 80})) << "the stored width is kept";
  // Zero means "not computed yet", so the next layout divides again and arrives at 100.
  c->setSegmentWidth(0);
  c->requestLayout();
  EXPECT_EQ(widths(*c), (std::vector<double>{100, 100, 100, 100}));
}

TEST(SegmentedControl, TitleSizedSegmentsTakeTheMinimumOrTheTitleWithPadding) {
  TestEnvironment env;
  auto c = control(CGRectMake(0, 0, 320, 40), 3);
  c->setSegmentSizeIsEqual(false);
  // With unequal sizes this is a lower limit for each segment, not its fixed width.
  c->setSegmentWidth(40);
  c->setInsets(UIEdgeInsetsMake(2, 5, 2, 5));
  const std::vector<std::string> titles{"a", "a much longer title", "bb"};
  std::vector<double> expected;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    c->setImageSelectedImageWithTitleForSegmentAtIndex(nullptr, nullptr, titles[i], static_cast<std::int64_t>(i));
    auto font = c->segmentAtIndex(static_cast<std::int64_t>(i))->titleLabel()->font();
    EXPECT_EQ(font->pointSize(), 15);
    // Measured with the button's own font and kept in float, because the widths are compared
    // exactly below; the same sum in double could differ in the last digits. The 6 is the padding
    // added to the title.
    const float title = static_cast<float>(
        platform::ui::layoutText({{platform::ui::decodeUtf8(titles[i]), font, 0}}, {}).size.width);
    expected.push_back(std::max(40.0f, title + 6));
  }
  c->requestLayout();
  EXPECT_EQ(widths(*c), expected);
  EXPECT_EQ(expected[0], 40) << "a short title takes the minimum";
  EXPECT_GT(expected[1], 40) << "a long one its own width and the padding";
  EXPECT_EQ(c->segmentAtIndex(0)->frame().origin, CGPointMake(5, 2)) << "inside the insets";
  // The height is what the top and bottom insets leave: 40 - 2 - 2 = 36.
  EXPECT_EQ(c->segmentAtIndex(0)->frame().size.height, 36);
  EXPECT_EQ(c->indexOfSegmentForTitle("bb"), 2);
  EXPECT_EQ(c->indexOfSegmentForTitle("zz"), -1);
}

TEST(SegmentedControl, TheWidthFollowsTheVisibleSegmentsAndTheArrowsShowWhileThereIsMore) {
  TestEnvironment env;
  auto c = control(CGRectMake(0, 0, 500, 40), 5);
  c->setSegmentWidth(60);
  // Three visible segments need 3 * 60 plus 2 margins of 10, which is 200, and a gap of 20 on each
  // side for the arrows makes 240. All five need 5 * 60 + 4 * 10 = 340, the scrollable content.
  // The frame's own 500 is given up.
  c->setMaxVisibleSegmnetNumber(3);
  c->setSegmentMargin(10);
  c->setArrowGap(20);
  c->setLeftArrow(UIImage::imageWithSize(CGSizeMake(16, 20)));
  c->setRightArrow(UIImage::imageWithSize(CGSizeMake(16, 20)));
  c->requestLayout();
  EXPECT_EQ(c->frame().size.width, 240);
  EXPECT_EQ(c->scrollView()->frame(), CGRectMake(20, 0, 200, 40));
  EXPECT_EQ(c->scrollView()->contentSize().width, 340);
  // The 16 by 20 image becomes 8 by 10, so y = (40 - 10) / 2 = 15. The right arrow ends at the
  // control's edge: x = 240 - 8 = 232.
  EXPECT_EQ(c->leftArrowView()->frame(), CGRectMake(0, 15, 8, 10)) << "half the image's size, centred";
  EXPECT_EQ(c->rightArrowView()->frame(), CGRectMake(232, 15, 8, 10));
  EXPECT_EQ(c->segmentAtIndex(1)->frame().origin.x, 70);

  struct Case {
    double offset;
    bool leftShown, rightShown;
  };
  // The content can scroll by 340 - 200 = 140. At 0 nothing is hidden on the left, at 140 nothing
  // on the right, and 70 has more on both sides. The last case goes back to 0 to show that the
  // arrows also switch back.
  for (const Case& k : {Case{0, false, true}, Case{70, true, true}, Case{140, true, false}, Case{0, false, true}}) {
    c->scrollView()->setContentOffset(CGPointMake(k.offset, 0));
    EXPECT_EQ(!c->leftArrowView()->isHidden(), k.leftShown) << k.offset;
    EXPECT_EQ(!c->rightArrowView()->isHidden(), k.rightShown) << k.offset;
  }

  // The arrows' table: laid out or not, and the width they leave.
  struct Layout {
    bool showMore;
    int maxVisible;
    double width;
    bool arrows;
  };
  // The rows run on the same control and build on each other. A maximum of 0 keeps the width at
  // the 240 of the row before, with or without arrows. With the arrows off, five visible segments
  // take 340, since no gaps are added.
  for (const Layout& l : {Layout{true, 3, 240, true}, Layout{true, 0, 240, true}, Layout{false, 0, 240, false},
                          Layout{false, 5, 340, false}}) {
    c->setShowMoreArrow(l.showMore);
    c->setMaxVisibleSegmnetNumber(l.maxVisible);
    c->requestLayout();
    EXPECT_EQ(c->frame().size.width, l.width) << l.showMore << " " << l.maxVisible;
    EXPECT_EQ(c->leftArrowView()->superview() != nullptr, l.arrows) << l.showMore << " " << l.maxVisible;
    EXPECT_EQ(c->scrollView()->frame().origin.x, l.arrows ? 20 : 0);
  }
  // Now the content decides: the frame of 100 set next is widened to 340, and the scroll view
  // fills the whole control.
  c->setSizeToFitSegments(true);
  c->setFrame(CGRectMake(0, 0, 100, 40));
  c->requestLayout();
  EXPECT_EQ(c->frame().size.width, 340);
  EXPECT_EQ(c->scrollView()->frame(), c->bounds());
}

TEST(SegmentedControl, SelectionTapsAndSwipes) {
  TestEnvironment env;
  auto c = control(CGRectMake(0, 0, 300, 40), 3);
  // Moves the title of a selected segment by 2 to the right and 3 down. Each inset is matched by
  // its negative on the opposite side, so the title shifts without its area changing size.
  c->setSelectedOffset(CGSizeMake(2, 3));
  c->requestLayout();
  Events e(*c);

  EXPECT_TRUE(c->segmentAtIndex(1)->simulateTap());
  EXPECT_EQ(c->selectedSegmentIndex(), 1);
  EXPECT_TRUE(c->segmentAtIndex(1)->isSelected());
  EXPECT_EQ(c->segmentAtIndex(1)->titleEdgeInsets(), UIEdgeInsetsMake(3, 2, -3, -2));
  // A tap that changes the selection sends the value event and no touch-up, the reverse of a tap
  // on the segment already selected.
  EXPECT_EQ(e.log, (std::vector<std::string>{"value"}));

  e.log.clear();
  c->segmentAtIndex(1)->simulateTap();
  EXPECT_EQ(e.log, (std::vector<std::string>{"touch-up"})) << "reselecting sends touch-up-inside only";

  e.log.clear();
  c->setSelectedSegmentIndex(0);
  EXPECT_FALSE(c->segmentAtIndex(1)->isSelected());
  // A segment that loses the selection must also lose its offset, or its title would stay shifted.
  EXPECT_EQ(c->segmentAtIndex(1)->titleEdgeInsets(), UIEdgeInsetsZero);
  ASSERT_GE(c->gestureRecognizers().size(), 2u);
  c->gestureRecognizers()[0]->view();  // the swipes live on the control
  // The tests rely on the order of the recognisers: left first, right second. A left swipe lowers
  // the index and a right swipe raises it.
  auto left = cast<UISwipeGestureRecognizer>(c->gestureRecognizers()[0]);
  auto right = cast<UISwipeGestureRecognizer>(c->gestureRecognizers()[1]);
  ASSERT_TRUE(left && right);
  left->simulateSwipe(UISwipeGestureRecognizerDirectionLeft);
  EXPECT_EQ(c->selectedSegmentIndex(), 0) << "a left swipe on the first segment does nothing";
  right->simulateSwipe(UISwipeGestureRecognizerDirectionRight);
  right->simulateSwipe(UISwipeGestureRecognizerDirectionRight);
  right->simulateSwipe(UISwipeGestureRecognizerDirectionRight);
  EXPECT_EQ(c->selectedSegmentIndex(), 2) << "right swipes stop at the last segment";
  left->simulateSwipe(UISwipeGestureRecognizerDirectionLeft);
  EXPECT_EQ(c->selectedSegmentIndex(), 1);
  // One entry per real change: the index set in code (1 to 0), two of the three right swipes (to
  // 1, then 2) and the left swipe back to 1. The swipes stopped at either end add nothing.
  EXPECT_EQ(e.log, (std::vector<std::string>{"value", "value", "value", "value"}));

  e.log.clear();
  c->setSelectedSegmentIndex(7);
  EXPECT_EQ(c->selectedSegmentIndex(), 1) << "no such segment";
  EXPECT_TRUE(e.log.empty());
  // Unlike 7, which is ignored, -1 is a valid value and means no selection.
  c->setSelectedSegmentIndex(-1);
  EXPECT_FALSE(c->segmentAtIndex(1)->isSelected());
  EXPECT_FALSE(c->segmentAtIndex(9));
}

TEST(SegmentedControl, TheSlidingMarkIsPlacedAtOnceFirstAndSlidesLater) {
  TestEnvironment env;
  auto c = control(CGRectMake(0, 0, 300, 40), 3);
  // One shared image object, so the checks below can compare by identity whether a segment has its
  // selected background at the moment.
  auto selectedImage = UIImage::imageWithSize(CGSizeMake(10, 10));
  for (int i = 0; i < 3; ++i)
    c->setImageSelectedImageWithTitleForSegmentAtIndex(nullptr, selectedImage, "s" + std::to_string(i), i);
  c->setAnimatedSlided(true);
  c->setSlidedImage(UIImage::imageWithSize(CGSizeMake(100, 40)));
  c->requestLayout();
  auto mark = c->slidedView();
  ASSERT_FALSE(c->scrollView()->subviews().empty());
  EXPECT_EQ(c->scrollView()->subviews().front(), mark) << "behind the segments";
  EXPECT_TRUE(mark->isHidden()) << "nothing selected";

  c->setSelectedSegmentIndex(0);
  EXPECT_FALSE(mark->isHidden());
  // No running animation means that the mark did not slide in from some earlier place.
  EXPECT_TRUE(mark->layer()->animationKeys().empty()) << "the first selection places the mark at once";
  EXPECT_EQ(mark->frame(), CGRectMake(0, 0, 100, 40));

  // The mark's centre travels from x = 50 to x = 250 in 0.3 s, so it passes 150 half way. The
  // second step of 0.16 s goes just past the end, where the mark's left edge is at 2 * 100 = 200.
  c->setSelectedSegmentIndex(2);
  EXPECT_FALSE(c->segmentAtIndex(2)->backgroundImageForState(UIControlStateSelected) == selectedImage)
      << "the selected background waits for the mark";
  env.fastForwardBy(0.15);
  EXPECT_NEAR(mark->layer()->presentationDoubleForKeyPath("position.x"), 150, 1e-3) << "half way at 0.15 s";
  env.fastForwardBy(0.16);
  EXPECT_EQ(mark->frame(), CGRectMake(200, 0, 100, 40));
  // The background is only handed over when the slide has ended; until then the moving mark stands
  // in for it.
  EXPECT_EQ(c->segmentAtIndex(2)->backgroundImageForState(UIControlStateSelected), selectedImage);

  c->setSelectedSegmentIndex(-1);
  EXPECT_TRUE(mark->isHidden());
}

TEST(SegmentedControl, ClearKeepsTheCountAndALaterLayoutWalksOnlyWhatExists) {
  TestEnvironment env;
  auto c = control(CGRectMake(0, 0, 300, 40), 3);
  c->setAnimatedSlided(true);
  c->setShowMoreArrow(true);
  c->requestLayout();
  c->setSelectedSegmentIndex(1);
  c->clear();
  // After a clear the count still says 3 although no segment exists, so code must not use it to
  // index the segments.
  EXPECT_EQ(c->numberOfSegments(), 3);
  EXPECT_EQ(c->selectedSegmentIndex(), -1);
  EXPECT_TRUE(c->scrollView()->subviews().empty());
  EXPECT_FALSE(c->leftArrowView()->superview());
  // A layout neither rebuilds the segments nor trips over the count that was kept; with nothing to
  // place, the content width is 0.
  c->requestLayout();
  EXPECT_TRUE(c->scrollView()->subviews().empty());
  EXPECT_EQ(c->scrollView()->contentSize().width, 0);
  c->scrollToSegmentIndexAnimated(1, false);  // no such segment any more: nothing happens
  EXPECT_EQ(c->scrollView()->contentOffset(), CGPointZero);
}
