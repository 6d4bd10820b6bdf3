// The screen's event delivery: which view a finger's tap, swipe or drag reaches, views in front
// that cover others, rows selected by a tap, and scroll views that follow a finger and glide to
// rest on the clock.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "platform/ui/UIFinger.h"
#include "platform/ui/UITouchDelivery.h"

using platform::testkit::TestEnvironment;
using namespace platform::ui;

namespace {

class Counter : public NSObject {
  VELNORIA_OBJECT(Counter, NSObject)
 public:
  int taps = 0;
  void tapped() { ++taps; }
  static void registerMethods(platform::MethodTable<Counter>& t) { t.method("tapped", &Counter::tapped); }
};

class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  std::vector<std::int64_t> selected;
  std::int64_t count = 20;
  std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t) override { return count; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    auto cell = std::make_shared<UITableViewCell>();
    cell->textLabel()->setText("row " + std::to_string(ip->row()));
    return cell;
  }
  void tableViewDidSelectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) override {
    selected.push_back(ip->row());
  }
};

class Recorder : public UIScrollViewDelegate {
 public:
  std::vector<std::string> calls;
  void scrollViewWillBeginDragging(UIScrollView&) override { calls.push_back("begin"); }
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool d) override {
    calls.push_back(d ? "end, decelerates" : "end");
  }
  void scrollViewDidEndDecelerating(UIScrollView&) override { calls.push_back("rest"); }
};

struct Screen {
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  std::shared_ptr<Counter> counter = std::make_shared<Counter>();
  Screen() { window->makeKeyAndVisible(); }
  ~Screen() { window->setHidden(true); }
  std::shared_ptr<UIButton> button(const CGRect& frame, const std::shared_ptr<UIView>& in) {
    auto b = std::make_shared<UIButton>(frame);
    b->addTargetActionForControlEvents(counter, "tapped", UIControlEventTouchUpInside);
    in->addSubview(b);
    return b;
  }
};

}  // namespace

TEST(TouchDelivery, ATapReachesTheDeepestShownViewThatTakesTouchesAndNothingBehindIt) {
  TestEnvironment env;
  Screen s;
  auto panel = std::make_shared<UIView>(CGRectMake(0, 100, 320, 200));
  s.window->addSubview(panel);
  auto button = s.button(CGRectMake(10, 10, 100, 40), panel);
  auto panelTaps = std::make_shared<Counter>();
  auto recognizer = std::make_shared<UITapGestureRecognizer>(panelTaps, "tapped");
  panel->addGestureRecognizer(recognizer);

  auto hit = tapAtScreenPoint({60, 130});  // the button's centre on screen
  EXPECT_EQ(hit.outcome, TapOutcome::Delivered);
  EXPECT_EQ(hit.answered, button);
  EXPECT_EQ(s.counter->taps, 1);
  EXPECT_EQ(panelTaps->taps, 0);  // the button answers, not the recogniser of its superview

  tapAtScreenPoint({200, 200});  // beside the button: the panel's recogniser
  EXPECT_EQ(panelTaps->taps, 1);

  // A label on the button takes no touches and lets the finger through; a hidden, faded or
  // untouchable view in front is passed over.
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 40));
  button->addSubview(label);
  for (auto change : {+[](UIView& v) { v.setHidden(true); }, +[](UIView& v) { v.setAlpha(0.005); },
                      +[](UIView& v) { v.setUserInteractionEnabled(false); }}) {
    auto front = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    s.window->addSubview(front);
    change(*front);
    EXPECT_EQ(tapAtScreenPoint({60, 130}).answered, button);
    front->removeFromSuperview();
  }
  EXPECT_EQ(s.counter->taps, 4);

  // A finger on a text field or an editable text view begins editing there.
  auto field = std::make_shared<UITextField>(CGRectMake(10, 350, 200, 30));
  auto notes = std::make_shared<UITextView>(CGRectMake(10, 400, 200, 60));
  s.window->addSubview(field);
  s.window->addSubview(notes);
  EXPECT_EQ(tapAtScreenPoint({50, 365}).answered, field);
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(tapAtScreenPoint({50, 430}).answered, notes);
  EXPECT_TRUE(notes->isFirstResponder());
  notes->removeFromSuperview();
  field->removeFromSuperview();

  button->setEnabled(false);
  EXPECT_EQ(tapAtScreenPoint({60, 130}).outcome, TapOutcome::Disabled);
  EXPECT_EQ(panelTaps->taps, 1);  // a disabled control swallows the tap
  EXPECT_EQ(tapAtScreenPoint({60, 400}).outcome, TapOutcome::Unanswered);
}

TEST(TouchDelivery, AViewInFrontCoversTheTargetAndIsNamedAsTheTreeBelowTheirCommonAncestor) {
  TestEnvironment env;
  Screen s;
  auto screen = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  s.window->addSubview(screen);
  auto button = s.button(CGRectMake(10, 10, 100, 40), screen);
  EXPECT_EQ(coveringViewAt(button, {60, 30}), nullptr);

  // A guide over the whole window, with a scroll view inside that takes the touch.
  auto guide = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  auto pages = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  guide->addSubview(pages);
  s.window->addSubview(guide);
  EXPECT_EQ(coveringViewAt(button, {60, 30}), guide);
  EXPECT_EQ(tapAtScreenPoint({60, 30}).hit, pages);
  EXPECT_EQ(s.counter->taps, 0);

  // Another window in front covers as a whole.
  guide->removeFromSuperview();
  auto front = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
  front->makeKeyAndVisible();
  EXPECT_EQ(coveringViewAt(button, {60, 30}), front);
  front->setHidden(true);
  EXPECT_EQ(coveringViewAt(button, {60, 30}), nullptr);

  // A part outside its superview's bounds is not reached: the finger lands on what is there.
  auto strip = std::make_shared<UIView>(CGRectMake(0, 300, 320, 20));
  screen->addSubview(strip);
  auto overhanging = s.button(CGRectMake(0, 30, 50, 30), strip);
  EXPECT_EQ(coveringViewAt(overhanging, {25, 345}), screen);
}

TEST(TouchDelivery, ATappedRowIsSelectedAndARowHalfOutOfSightIsScrolledIntoViewFirst) {
  TestEnvironment env;
  Screen s;
  auto rows = std::make_shared<Rows>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 200));  // row 4 (176 to 220) half shows
  table->setDataSource(rows);
  table->setDelegate(rows);
  s.window->addSubview(table);
  table->layoutIfNeeded();

  EXPECT_EQ(tapAtScreenPoint({100, 44 * 2 + 10}).outcome, TapOutcome::Delivered);
  EXPECT_EQ(rows->selected, std::vector<std::int64_t>{2});
  ASSERT_TRUE(table->indexPathForSelectedRow());

  auto half = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(4, 0));
  ASSERT_TRUE(half);
  EXPECT_EQ(visibleCentreOnScreen(*half), CGPointMake(160, 188)) << "the middle of what shows";
  ASSERT_TRUE(scrollIntoView(half));
  EXPECT_EQ(table->contentOffset(), CGPointMake(0, 20)) << "the least that shows it whole";
  EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(4, 0)), half);
  const auto centre = visibleCentreOnScreen(*half);
  ASSERT_TRUE(centre);
  EXPECT_EQ(tapAtScreenPoint(*centre).answered, half);
  EXPECT_EQ(rows->selected, (std::vector<std::int64_t>{2, 4}));
}

// A scroll view scrolled away from its top scrolls a view into sight by the least that shows it
// whole, and not at all when it shows whole already (a button in a table's row, or in plain
// content).
TEST(TouchDelivery, AViewIsScrolledIntoSightByTheLeastWhereverTheContentStands) {
  TestEnvironment env;
  Screen s;
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 40, 320, 200));
  scroll->setContentSize(CGSizeMake(320, 1000));
  s.window->addSubview(scroll);
  struct Case {
    const char* name;
    CGFloat top;       // the button's top in the content (40 high)
    CGFloat settled;   // the offset once it shows whole
  };
  const std::vector<Case> cases = {
      {"whole in sight", 350, 300},
      {"whole in sight at the far edge", 460, 300},
      {"half past the far edge", 480, 320},
      {"half before the near edge", 280, 280},
      {"wholly before the near edge", 100, 100},
      {"wholly past the far edge", 700, 540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scroll->setContentOffset({0, 300});
    auto button = s.button(CGRectMake(20, c.top, 100, 40), scroll);
    EXPECT_TRUE(scrollIntoView(button));
    EXPECT_EQ(scroll->contentOffset(), CGPointMake(0, c.settled));
    EXPECT_EQ(visibleCentreOnScreen(*button), CGPointMake(70, 40 + c.top - c.settled + 20));
    button->removeFromSuperview();
  }

  // A button in a row of a table scrolled down, whole in sight: the table stays, the finger
  // lands on it.
  auto rows = std::make_shared<Rows>();
  auto table = std::make_shared<UITableView>(CGRectMake(0, 260, 320, 200));
  table->setDataSource(rows);
  table->setDelegate(rows);
  s.window->addSubview(table);
  table->layoutIfNeeded();
  table->setContentOffset({0, 50});
  table->layoutIfNeeded();
  auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(3, 0));  // 132 to 176
  ASSERT_TRUE(cell);
  auto inRow = s.button(CGRectMake(200, 5, 80, 30), cell->contentView());
  ASSERT_TRUE(scrollIntoView(inRow));
  EXPECT_EQ(table->contentOffset(), CGPointMake(0, 50));
  const auto centre = visibleCentreOnScreen(*inRow);
  ASSERT_TRUE(centre);
  EXPECT_EQ(*centre, CGPointMake(240, 260 + 132 + 5 + 15 - 50));
  const int before = s.counter->taps;
  EXPECT_EQ(tapAtScreenPoint(*centre).answered, inRow);
  EXPECT_EQ(s.counter->taps, before + 1);
}

TEST(TouchDelivery, ADragMovesTheContentWithTheFingerThenItGlidesToRestOnTheClock) {
  TestEnvironment env;
  Screen s;
  auto recorder = std::make_shared<Recorder>();
  auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  scroll->setContentSize(CGSizeMake(320, 2000));
  scroll->setDelegate(recorder);
  s.window->addSubview(scroll);

  double moved = 0;
  auto clock = [&](double seconds) {
    moved += seconds;
    env.fastForwardBy(seconds);
  };
  EXPECT_EQ(dragOnScreen({160, 400}, {160, 100}, 0.5, clock).view, scroll);
  EXPECT_DOUBLE_EQ(moved, 0.5);
  EXPECT_EQ(scroll->contentOffset().y, 300);  // the content followed the finger
  EXPECT_TRUE(scroll->isDecelerating());
  env.fastForwardBy(kDecelerationSeconds);
  // It glided on in the flick's direction (600 points a second for 0.3 s) and stopped.
  EXPECT_FALSE(scroll->isDecelerating());
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 480);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "end, decelerates", "rest"}));

  // Dragged past the top, it follows at half pace, then bounces back to the edge.
  dragOnScreen({160, 100}, {160, 1100}, 1, clock);
  EXPECT_LT(scroll->contentOffset().y, 0);
  env.fastForwardBy(kDecelerationSeconds);
  EXPECT_EQ(scroll->contentOffset().y, 0);

  // Content no larger than the view, without bounce: nothing to drag.
  scroll->setContentSize(CGSizeMake(320, 480));
  scroll->setBounces(false);
  EXPECT_FALSE(scroll->beginDragging());
}

TEST(TouchDelivery, ASwipeReachesARecogniserOfItsDirectionElseFlicksAPagingViewOnePage) {
  TestEnvironment env;
  Screen s;
  auto pages = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  pages->setPagingEnabled(true);
  pages->setContentSize(CGSizeMake(960, 480));
  s.window->addSubview(pages);
  auto last = std::make_shared<UIView>(CGRectMake(640, 0, 320, 480));
  pages->addSubview(last);
  auto swipes = std::make_shared<Counter>();
  auto swipe = std::make_shared<UISwipeGestureRecognizer>(swipes, "tapped");
  swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
  last->addGestureRecognizer(swipe);
  auto clock = [&](double seconds) { env.fastForwardBy(seconds); };

  // A flick of the paging view says where its content stood when the finger came down.
  DragResult flicked = swipeAtScreenPoint({160, 240}, UISwipeGestureRecognizerDirectionLeft, clock);
  EXPECT_EQ(flicked.view, pages);
  EXPECT_FALSE(flicked.recognized);
  EXPECT_EQ(flicked.startOffset, CGPointZero);
  env.fastForwardBy(kDecelerationSeconds);
  EXPECT_EQ(pages->contentOffset().x, 320);
  flicked = swipeAtScreenPoint({160, 240}, UISwipeGestureRecognizerDirectionLeft, clock);
  EXPECT_EQ(flicked.startOffset, CGPointMake(320, 0));
  env.fastForwardBy(kDecelerationSeconds);
  EXPECT_EQ(pages->contentOffset().x, 640);
  EXPECT_EQ(swipes->taps, 0);

  // On the last page the recogniser takes the left swipe; a right swipe turns the page back.
  const DragResult recognised = swipeAtScreenPoint({160, 240}, UISwipeGestureRecognizerDirectionLeft, clock);
  EXPECT_EQ(recognised.view, last);
  EXPECT_TRUE(recognised.recognized);
  EXPECT_EQ(swipes->taps, 1);
  EXPECT_EQ(pages->contentOffset().x, 640);
  EXPECT_TRUE(swipeAtScreenPoint({160, 240}, UISwipeGestureRecognizerDirectionRight, clock).view);
  env.fastForwardBy(kDecelerationSeconds);
  EXPECT_EQ(pages->contentOffset().x, 320);
}

// A scroll view takes a drag only the way its content can move: along an axis on which its content
// fits it lets the drag go on to the scroll view that holds it, however it bounces, unless it is
// set to bounce always that way (a list is, up and down). A text view's content is its text.
TEST(TouchDelivery, ADragGoesToTheScrollViewThatScrollsTheWayTheFingerMoves) {
  TestEnvironment env;
  Screen s;
  auto page = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 480));
  page->setContentSize(CGSizeMake(320, 1000));
  s.window->addSubview(page);
  auto box = std::make_shared<UITextView>(CGRectMake(10, 20, 300, 100));
  box->setText("晚上掉线");
  auto longText = std::make_shared<UITextView>(CGRectMake(10, 130, 300, 100));
  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += "第" + std::to_string(i) + "行\n";
  longText->setText(lines);
  auto strip = std::make_shared<UIScrollView>(CGRectMake(0, 240, 320, 80));
  strip->setContentSize(CGSizeMake(960, 80));
  auto springy = std::make_shared<UIScrollView>(CGRectMake(0, 330, 320, 60));
  springy->setContentSize(CGSizeMake(320, 60));
  springy->setAlwaysBounceVertical(true);
  auto list = std::make_shared<UITableView>(CGRectMake(0, 400, 320, 70));
  auto rows = std::make_shared<Rows>();
  rows->count = 1;
  list->setDataSource(rows);
  for (const auto& v : std::vector<std::shared_ptr<UIView>>{box, longText, strip, springy, list}) page->addSubview(v);
  env.runUntilIdle();
  const std::vector<std::pair<std::string, std::shared_ptr<UIScrollView>>> scrolls = {
      {"page", page}, {"box", box}, {"long text", longText}, {"strip", strip}, {"springy", springy}, {"list", list}};
  auto nameOf = [&](const std::shared_ptr<UIView>& view) -> std::string {
    for (const auto& [name, scroll] : scrolls)
      if (scroll == view) return name;
    return "no scroll view";
  };
  struct Case {
    const char* what;
    CGPoint from, to;
    std::string moves;  // the scroll view that follows the finger, or "nothing"
  };
  const std::vector<Case> cases = {
      {"a text box whose text fits, up", {160, 70}, {160, 20}, "page"},
      {"a text box whose text fits, down", {160, 40}, {160, 90}, "page"},
      {"a text view whose text overflows, up", {160, 200}, {160, 150}, "long text"},
      {"a strip that scrolls sideways, up", {160, 280}, {160, 230}, "page"},
      {"a strip that scrolls sideways, left", {200, 280}, {100, 285}, "strip"},
      {"a view set to bounce always up and down, up", {160, 360}, {160, 310}, "springy"},
      {"a view set to bounce always up and down, left", {200, 360}, {100, 360}, "nothing"},
      {"a list of one row, up", {160, 420}, {160, 380}, "list"},
      {"a list of one row, left", {200, 420}, {100, 420}, "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, scroll] : scrolls) scroll->setContentOffset(CGPointZero);
    const DragResult dragged = dragOnScreen(c.from, c.to, 0.3);
    std::string moved;
    for (const auto& [name, scroll] : scrolls)
      if (scroll->contentOffset() != CGPointZero) moved += (moved.empty() ? "" : ", ") + name;
    EXPECT_EQ(moved.empty() ? "nothing" : moved, c.moves);
    if (c.moves != "nothing") {
      EXPECT_EQ(nameOf(dragged.view), c.moves);
    }
    env.fastForwardBy(1);  // every glide and bounce ends
  }
}

namespace {

class AlertClicks : public UIAlertViewDelegate, public UIActionSheetDelegate {
 public:
  std::vector<std::int64_t> clicked;
  void alertViewClickedButtonAtIndex(UIAlertView&, std::int64_t i) override { clicked.push_back(i); }
  void actionSheetClickedButtonAtIndex(UIActionSheet&, std::int64_t i) override { clicked.push_back(i); }
};

// Alerts and action sheets of every layout, shown with the delegate.
struct AlertCase {
  const char* name;
  std::function<std::shared_ptr<UIModalAlert>(const std::shared_ptr<AlertClicks>&, const std::shared_ptr<UIView>& in)> show;
};

std::vector<AlertCase> alertCases() {
  auto alert = [](std::string title, std::string message, std::string cancel, std::vector<std::string> others) {
    return [=](const std::shared_ptr<AlertClicks>& d, const std::shared_ptr<UIView>&) -> std::shared_ptr<UIModalAlert> {
      auto a = std::make_shared<UIAlertView>(title, message, d, cancel, others);
      a->show();
      return a;
    };
  };
  auto sheet = [](std::string title, std::string cancel, std::string destructive, std::vector<std::string> others) {
    return [=](const std::shared_ptr<AlertClicks>& d, const std::shared_ptr<UIView>& in) -> std::shared_ptr<UIModalAlert> {
      auto a = std::make_shared<UIActionSheet>(title, d, cancel, destructive, others);
      a->showInView(in);
      return a;
    };
  };
  return {
      {"an alert with one button", alert("未登录岚舟账户", "确认不需要登录后购买吗？", "确定", {})},
      {"an alert with two buttons side by side", alert("设置", "请打开地理位置信息", "取消", {"去设置"})},
      {"an alert with three buttons in a column", alert("Title", "", "Cancel", {"One", "Two"})},
      {"an alert with a message only and no cancel button", alert("", "只有说明", "", {"好"})},
      {"an action sheet with a title, a destructive button and a cancel button",
       sheet("Edit", "Cancel", "Delete All", {"Select"})},
      {"an action sheet without a title or a cancel button", sheet("", "", "", {"One", "Two"})},
  };
}

}  // namespace

// A shown alert or action sheet takes every touch: each of its buttons answers a finger where it
// is drawn (its title inside the place a finger meets it); a touch anywhere else on the screen,
// on its box or on the views under it, reaches nothing until a button is chosen.
TEST(TouchDelivery, AShownAlertTakesEveryTouchAndItsButtonsAnswerWhereTheyAreDrawn) {
  TestEnvironment env;
  Screen s;
  auto under = s.button(CGRectMake(0, 0, 320, 480), s.window);
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  for (const AlertCase& c : alertCases()) {
    SCOPED_TRACE(c.name);
    auto clicks = std::make_shared<AlertClicks>();
    auto shown = c.show(clicks, s.window);
    const auto count = shown->numberOfButtons();
    ASSERT_GT(count, 0);

    // Each title is drawn inside its button's place, in the buttons' blue or the destructive red.
    UIGraphicsBeginImageContextWithOptions(screen, true, 1);
    auto ctx = UIGraphicsGetCurrentContext();
    ctx->setFillColor(1, 1, 1, 1);
    ctx->fillRect(CGRect{CGPointZero, screen});
    shown->drawOnScreen(screen);
    auto picture = UIGraphicsGetImageFromCurrentImageContext()->CGImage();
    UIGraphicsEndImageContext();
    auto titleInk = [](CGImage::RGBA8 p) { return (p.b > 150 && p.r < 120) || (p.r > 150 && p.g < 100 && p.b < 100); };
    std::vector<std::size_t> inkIn(static_cast<std::size_t>(count), 0);
    std::size_t inkElsewhere = 0;
    for (std::size_t y = 0; y < picture->height(); ++y)
      for (std::size_t x = 0; x < picture->width(); ++x) {
        if (!titleInk(picture->pixelAt(x, y))) continue;
        const auto index = shown->buttonIndexAtScreenPoint({x + 0.5, y + 0.5}, screen);
        if (index < 0) ++inkElsewhere;
        else ++inkIn[static_cast<std::size_t>(index)];
      }
    EXPECT_EQ(inkElsewhere, 0u);
    for (std::int64_t i = 0; i < count; ++i) EXPECT_GT(inkIn[static_cast<std::size_t>(i)], 20u) << shown->buttonTitleAtIndex(i);

    // Beside the buttons nothing answers: the dimmed screen over a button, the alert's own box.
    const CGRect first = shown->buttonFrameOnScreen(0, screen);
    for (const CGPoint p : {CGPoint{60, 30}, CGPoint{CGRectGetMidX(first), first.origin.y - 1}}) {
      EXPECT_EQ(hitTestScreenPoint(p), shown);
      EXPECT_EQ(coveringViewAt(under, p), shown);
      const auto result = tapAtScreenPoint(p);
      EXPECT_EQ(result.outcome, TapOutcome::Unanswered);
      EXPECT_EQ(result.hit, shown);
      EXPECT_EQ(swipeAtScreenPoint(p, UISwipeGestureRecognizerDirectionLeft).view, nullptr);
      EXPECT_EQ(dragOnScreen(p, {p.x + 50, p.y}, 0.2).view, nullptr);
    }
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(clicks->clicked.empty());

    // Each button at its place: that button is chosen and the alert goes.
    for (std::int64_t i = 0; i < count; ++i) {
      if (i > 0) shown = c.show(clicks, s.window);
      const CGRect frame = shown->buttonFrameOnScreen(i, screen);
      const auto result = tapAtScreenPoint({CGRectGetMidX(frame), CGRectGetMidY(frame)});
      EXPECT_EQ(result.outcome, TapOutcome::Delivered) << i;
      EXPECT_EQ(result.answered, shown);
      EXPECT_FALSE(shown->isVisible());
    }
    std::vector<std::int64_t> each(static_cast<std::size_t>(count));
    std::iota(each.begin(), each.end(), 0);
    EXPECT_EQ(clicks->clicked, each);
    EXPECT_EQ(shown->buttonFrameOnScreen(count, screen), CGRectZero);
  }
  EXPECT_EQ(s.counter->taps, 0) << "nothing under an alert was reached";
  EXPECT_EQ(tapAtScreenPoint({60, 30}).answered, under) << "with no alert shown the screen takes touches again";
}

// With an alert over an action sheet, the alert on top takes the touches: the sheet's buttons
// answer again only once the alert has gone.
TEST(TouchDelivery, OnlyTheTopmostOfTwoAlertsTakesTouches) {
  TestEnvironment env;
  Screen s;
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  auto clicks = std::make_shared<AlertClicks>();
  auto sheet = std::make_shared<UIActionSheet>("", clicks, "Cancel", "", std::vector<std::string>{"One"});
  sheet->showInView(s.window);
  auto alert = std::make_shared<UIAlertView>("Sure?", "", clicks, "No", std::vector<std::string>{});
  alert->show();
  const CGRect one = sheet->buttonFrameOnScreen(0, screen);
  const CGPoint onOne{CGRectGetMidX(one), CGRectGetMidY(one)};
  EXPECT_EQ(tapAtScreenPoint(onOne).outcome, TapOutcome::Unanswered);
  EXPECT_TRUE(clicks->clicked.empty());
  const CGRect no = alert->buttonFrameOnScreen(0, screen);
  EXPECT_EQ(tapAtScreenPoint({CGRectGetMidX(no), CGRectGetMidY(no)}).answered, alert);
  EXPECT_EQ(tapAtScreenPoint(onOne).answered, sheet);
  EXPECT_EQ(clicks->clicked, (std::vector<std::int64_t>{0, 0}));
  EXPECT_FALSE(sheet->isVisible());
}

namespace {
class Actions : public NSObject {
  VELNORIA_OBJECT(Actions, NSObject)
 public:
  std::vector<std::string> sent;
  static void registerMethods(platform::MethodTable<Actions>& t) {
    t.method("log", &Actions::log);
    t.method("picture", &Actions::picture);
    t.method("edit:", &Actions::edit);
    t.method("custom", &Actions::custom);
    t.method("off", &Actions::off);
  }
  void log() { sent.push_back("log"); }
  void picture() { sent.push_back("picture"); }
  void edit(Id) { sent.push_back("edit"); }
  void custom() { sent.push_back("custom"); }
  void off() { sent.push_back("off"); }
};

// A bar item showing a 20-point square picture that sends "picture".
std::shared_ptr<UIBarButtonItem> pictureItem(const std::shared_ptr<Actions>& actions) {
  return UIBarButtonItem::initWithImageStyleTargetAction(
      UIImage::imageWithCGImage(CGImage::createFromStraightRGBA(20, 20, std::vector<std::uint8_t>(20 * 20 * 4, 90))),
      UIBarButtonItemStylePlain, actions, "picture");
}

// The bar of a navigation controller in the window, showing `second` pushed over `first`, laid out.
std::shared_ptr<UINavigationBar> barShowing(TestEnvironment& env, const std::shared_ptr<UIWindow>& window,
                                            const std::shared_ptr<UIViewController>& first,
                                            const std::shared_ptr<UIViewController>& second) {
  auto nav = UINavigationController::initWithRootViewController(first);
  window->setRootViewController(nav);
  nav->pushViewControllerAnimated(second, false);
  env.runUntilIdle();
  auto bar = nav->navigationBar();
  bar->layoutIfNeeded();
  return bar;
}
}  // namespace

// A navigation bar answers a finger on each kind of item where it shows it (a title, a picture, a
// system item's word, an item's own view) and on its back button; a disabled item takes the tap
// and sends nothing.
TEST(TouchDelivery, ANavigationBarsItemsOfEveryKindAndItsBackButtonAnswerAFingerWhereTheyAreShown) {
  TestEnvironment env;
  auto window = std::make_shared<UIWindow>();  // the screen's size, as the bar is
  window->makeKeyAndVisible();
  auto actions = std::make_shared<Actions>();
  auto first = std::make_shared<UIViewController>();
  first->setTitle("First");
  auto second = std::make_shared<UIViewController>();
  second->setTitle("Second");
  auto log = UIBarButtonItem::initWithTitleStyleTargetAction("Log", UIBarButtonItemStylePlain, actions, "log");
  auto picture = pictureItem(actions);
  auto edit = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemEdit, actions, "edit:");
  auto off = UIBarButtonItem::initWithTitleStyleTargetAction("Off", UIBarButtonItemStylePlain, actions, "off");
  off->setEnabled(false);
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 40, 30));
  button->addTargetActionForControlEvents(actions, "custom", UIControlEventTouchUpInside);
  auto custom = UIBarButtonItem::initWithCustomView(button);
  second->navigationItem()->setRightBarButtonItems(NSArray::make({log, picture, edit, off, custom}));
  auto bar = barShowing(env, window, first, second);
  auto nav = cast<UINavigationController>(window->rootViewController());

  // What the bar draws itself: the back button and the items without a view of their own.
  const auto parts = bar->touchableParts();
  std::vector<std::string> titles;
  for (const auto& part : parts) titles.push_back(part.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"First", "Log", "", "Edit", "Off"}));
  auto centreOf = [&](const std::shared_ptr<UIBarButtonItem>& item) {
    for (const auto& part : parts)
      if (part.item == item) return bar->convertPointToView({CGRectGetMidX(part.frame), CGRectGetMidY(part.frame)}, nullptr);
    ADD_FAILURE() << "no part for " << (item ? item->description() : "the back button");
    return CGPointZero;
  };
  struct Touch {
    std::shared_ptr<UIBarButtonItem> item;
    TapOutcome outcome;
    std::vector<std::string> sent;
  };
  const std::vector<Touch> touches = {
      {log, TapOutcome::Delivered, {"log"}},
      {picture, TapOutcome::Delivered, {"log", "picture"}},
      {edit, TapOutcome::Delivered, {"log", "picture", "edit"}},
      {off, TapOutcome::Disabled, {"log", "picture", "edit"}},
  };
  for (const Touch& t : touches) {
    SCOPED_TRACE(t.item->description());
    const auto result = tapAtScreenPoint(centreOf(t.item));
    EXPECT_EQ(result.outcome, t.outcome);
    EXPECT_EQ(result.answered, bar);
    EXPECT_EQ(actions->sent, t.sent);
  }
  // The item with a view of its own is that view, a subview of the bar.
  const auto centre = visibleCentreOnScreen(*button);
  ASSERT_TRUE(centre);
  EXPECT_EQ(tapAtScreenPoint(*centre).answered, button);
  ASSERT_FALSE(actions->sent.empty());
  EXPECT_EQ(actions->sent.back(), "custom");
  // Between the items the bar answers nothing; the back button pops.
  EXPECT_EQ(tapAtScreenPoint(bar->convertPointToView({100, 22}, nullptr)).outcome, TapOutcome::Unanswered);
  EXPECT_EQ(tapAtScreenPoint(centreOf(nullptr)).outcome, TapOutcome::Delivered);
  env.fastForwardBy(1);
  EXPECT_EQ(nav->topViewController(), first);
  window->setHidden(true);
}

// A finger on a navigation bar need not hit an item's drawn box: each item takes taps in an area
// at least 44 points wide and high about where it shows (the whole bar's height), and a tap held
// by two items' areas goes to the nearer. A tap near no item reaches none.
TEST(TouchDelivery, ABarItemTakesATapWithinFortyFourPointsAndTheNearestItemWins) {
  TestEnvironment env;
  auto window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  auto actions = std::make_shared<Actions>();
  auto first = std::make_shared<UIViewController>();
  auto second = std::make_shared<UIViewController>();
  second->setTitle("Second");
  // A back button of a picture only, smaller than a finger (a custom view), on the left; a
  // titled item and a small picture on the right.
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 24, 30));
  back->addTargetActionForControlEvents(actions, "custom", UIControlEventTouchUpInside);
  second->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(back));
  auto go = UIBarButtonItem::initWithTitleStyleTargetAction("Go", UIBarButtonItemStylePlain, actions, "log");
  auto picture = pictureItem(actions);
  second->navigationItem()->setRightBarButtonItems(NSArray::make({picture, go}));
  auto bar = barShowing(env, window, first, second);

  CGRect goFrame{}, pictureFrame{};
  for (const auto& part : bar->touchableParts()) {
    if (part.item == go) goFrame = part.frame;
    if (part.item == picture) pictureFrame = part.frame;
  }
  const CGRect backFrame = back->frame();
  ASSERT_LT(backFrame.size.width, 44);
  ASSERT_LT(CGRectGetWidth(goFrame), 40);
  ASSERT_EQ(CGRectGetMinX(pictureFrame) - CGRectGetMaxX(goFrame), 8) << "the items' margin";
  const CGFloat mid = CGRectGetMidY(bar->bounds());
  struct Touch {
    const char* where;
    CGPoint inBar;
    const char* sent;  // null: nothing answers
  };
  const std::vector<Touch> touches = {
      {"above the back button's box", {CGRectGetMidX(backFrame), 2}, "custom"},
      {"below it", {CGRectGetMidX(backFrame), CGRectGetMaxY(backFrame) + 4}, "custom"},
      {"left of it, at the bar's edge", {2, mid}, "custom"},
      {"right of it, within 44 points", {CGRectGetMaxX(backFrame) + 9, mid}, "custom"},
      {"right of it, beyond 44 points", {CGRectGetMaxX(backFrame) + 11, mid}, nullptr},
      {"the bar's middle", {CGRectGetMidX(bar->bounds()), mid}, nullptr},
      {"between the two right items, nearer the title", {CGRectGetMaxX(goFrame) + 2, mid}, "log"},
      {"between the two right items, nearer the picture", {CGRectGetMinX(pictureFrame) - 2, mid}, "picture"},
      {"above the picture", {CGRectGetMidX(pictureFrame), 1}, "picture"},
  };
  for (const Touch& t : touches) {
    SCOPED_TRACE(t.where);
    actions->sent.clear();
    const auto result = tapAtScreenPoint(bar->convertPointToView(t.inBar, nullptr));
    EXPECT_EQ(result.outcome, t.sent ? TapOutcome::Delivered : TapOutcome::Unanswered);
    EXPECT_EQ(actions->sent, t.sent ? std::vector<std::string>{t.sent} : std::vector<std::string>{});
    if (t.sent && std::string(t.sent) == "custom") {
      EXPECT_EQ(result.answered, back);
    }
  }
  // A disabled item near the finger takes the tap and sends nothing.
  go->setEnabled(false);
  actions->sent.clear();
  EXPECT_EQ(tapAtScreenPoint(bar->convertPointToView({CGRectGetMaxX(goFrame) + 2, mid}, nullptr)).outcome,
            TapOutcome::Disabled);
  EXPECT_TRUE(actions->sent.empty());
  window->setHidden(true);
}

// A view that an animation block moves or fades takes no touch until the animation ends: hit
// testing passes over it and what it holds, to the view behind. A block that allows user
// interaction, an animation added to the layer itself, an old-style animation, a change of
// colour and a block that has ended hold nothing; for an event aimed at rest
// (UIEvent::aimedAtRest) nothing is passed over.
TEST(TouchDelivery, AViewMovedOrFadedByAnAnimationBlockTakesNoTouchUntilItEnds) {
  TestEnvironment env;
  Screen s;
  auto behind = s.button(CGRectMake(0, 0, 320, 480), s.window);
  behind->setTag(1);
  auto panel = std::make_shared<UIView>(CGRectMake(0, 100, 320, 200));
  panel->setTag(2);
  s.window->addSubview(panel);
  auto inside = s.button(CGRectMake(10, 10, 100, 40), panel);
  inside->setTag(3);
  const CGPoint onInside{60, 130}, onPanel{200, 250};
  auto block = [](std::uint64_t options, std::function<void()> change) {
    UIView::animateWithDurationDelayOptionsAnimationsCompletion(0.3, 0, options, std::move(change), nullptr);
  };
  struct Case {
    const char* what;
    std::function<void()> animate;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"a slide (frame)", [&] { block(0, [&] { panel->setFrame(CGRectMake(0, 110, 320, 200)); }); }, true},
      {"a move of the centre", [&] { block(0, [&] { panel->setCenter(CGPointMake(160, 210)); }); }, true},
      {"a change of bounds", [&] { block(0, [&] { panel->setBounds(CGRectMake(0, 0, 320, 210)); }); }, true},
      {"a turn (transform)",
       [&] { block(0, [&] { panel->setTransform(CGAffineTransformMakeScale(0.9, 0.9)); }); }, true},
      {"a fade in", [&] {
         panel->setAlpha(0);
         block(0, [&] { panel->setAlpha(1); });
       }, true},
      {"a spring",
       [&] {
         UIView::animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptionsAnimationsCompletion(
             0.3, 0, 0.7, 0, 0, [&] { panel->setCenter(CGPointMake(160, 210)); }, nullptr);
       },
       true},
      {"a delayed slide, still waiting",
       [&] {
         UIView::animateWithDurationDelayOptionsAnimationsCompletion(
             0.1, 0.2, 0, [&] { panel->setCenter(CGPointMake(160, 210)); }, nullptr);
       },
       true},
      {"a block allowing user interaction",
       [&] { block(UIViewAnimationOptionAllowUserInteraction, [&] { panel->setCenter(CGPointMake(160, 210)); }); }, false},
      {"a change of colour", [&] { block(0, [&] { panel->setBackgroundColor(UIColor::redColor()); }); }, false},
      {"a layer animation repeating without end",
       [&] {
         auto pulse = CABasicAnimation::animationWithKeyPath("opacity");
         pulse->setFromValue(NSNumber::make(1.0));
         pulse->setToValue(NSNumber::make(0.2));
         pulse->setDuration(0.3);
         pulse->setRepeatCount(kCARepeatForever);
         panel->layer()->addAnimationForKey(pulse, "breath");
       },
       false},
      {"an old-style animation",
       [&] {
         UIView::beginAnimationsContext(nullptr, nullptr);
         UIView::setAnimationDuration(0.3);
         panel->setCenter(CGPointMake(160, 210));
         UIView::commitAnimations();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.animate();
    EXPECT_EQ(panel->animationHoldsTouches(), c.holds);
    // The finger lands behind the panel, on it or on its button; at rest, on the panel's tree.
    EXPECT_EQ(hitTestScreenPoint(onInside)->tag(), c.holds ? 1 : 3);
    EXPECT_EQ(hitTestScreenPoint(onPanel)->tag(), c.holds ? 1 : 2);
    const auto atRest = UIEvent::aimedAtRest();
    EXPECT_EQ(hitTestScreenPoint(onInside, atRest)->tag(), 3);
    EXPECT_EQ(coveringViewAt(inside, onInside, atRest), nullptr);
    EXPECT_EQ(coveringViewAt(inside, onInside) != nullptr, c.holds);
    const auto tapped = tapAtScreenPoint(onInside);
    EXPECT_EQ(tapped.answered ? tapped.answered->tag() : 0, c.holds ? 1 : 3);
    // Once the animation has ended, the panel's button takes the finger again.
    env.fastForwardBy(1);
    panel->layer()->removeAllAnimations();
    EXPECT_FALSE(panel->animationHoldsTouches());
    EXPECT_EQ(tapAtScreenPoint(onInside).answered, inside);
    env.runUntilIdle();
    panel->setFrame(CGRectMake(0, 100, 320, 200));
    panel->setTransform(CGAffineTransformIdentity);
  }
}

// A drag put down on a control is tracked by it: lifted inside, it is the control's touch up
// inside (a tap of the button, which the drag reports as answered); lifted outside, its touch up
// outside, which answers nothing. A disabled control answers neither.
TEST(TouchDelivery, AControlTracksADragPutDownOnItAndAnswersWhereTheFingerLifts) {
  TestEnvironment env;
  Screen s;
  auto button = s.button(CGRectMake(100, 200, 120, 40), s.window);
  std::vector<std::string> events;
  button->addBlockForControlEvents([&](UIControl& c) { events.push_back(c.isHighlighted() ? "down" : "?"); },
                                   UIControlEventTouchDown);
  button->addBlockForControlEvents([&](UIControl&) { events.push_back("up inside"); }, UIControlEventTouchUpInside);
  button->addBlockForControlEvents([&](UIControl&) { events.push_back("up outside"); }, UIControlEventTouchUpOutside);
  struct Case {
    const char* what;
    CGPoint to;
    bool enabled;
    bool answered;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"lifted inside", {200, 230}, true, true, {"down", "up inside"}},
      {"lifted outside", {160, 100}, true, false, {"down", "up outside"}},
      {"disabled", {200, 230}, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    s.counter->taps = 0;
    button->setEnabled(c.enabled);
    const DragResult dragged = dragOnScreen({120, 210}, c.to, 0.3);
    EXPECT_EQ(dragged.view, button);
    EXPECT_FALSE(dragged.recognized);
    EXPECT_EQ(dragged.controlAnswered, c.answered);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(s.counter->taps, c.answered ? 1 : 0);
    EXPECT_FALSE(button->isHighlighted());
  }
}
