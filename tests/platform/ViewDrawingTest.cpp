// What views draw: texts where their views are and in their colours, controls in their states,
// layers' strokes, masks, gradients, shadows and group opacity, alerts over the screen, the
// navigation controller's placement under its bar, and bad input drawing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "tests/platform/ImageTestPixels.h"

using platform::testkit::TestEnvironment;
using RGBA = CGImage::RGBA8;

namespace {

// A view tree drawn at a scale over white.
struct Picture {
  CGImageRef image;
  CGFloat scale = 2;

  // Takes points and truncates to a pixel: at scale 2, x = 50 reads column 100, the first of that
  // point's two columns. The point must lie inside the picture.
  RGBA at(CGFloat x, CGFloat y) const {
    return image->pixelAt(static_cast<std::size_t>(x * scale), static_cast<std::size_t>(y * scale));
  }
  // The box (in points) around the pixels that pass the test; empty when none does.
  CGRect box(const std::function<bool(RGBA)>& test) const {
    // Tracks the smallest and largest passing column and row in pixels; -1 means none has passed
    // yet, and x0 alone is enough to tell, as all four are set by the first hit.
    long x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    for (std::size_t y = 0; y < image->height(); ++y)
      for (std::size_t x = 0; x < image->width(); ++x) {
        if (!test(image->pixelAt(x, y))) continue;
        const long lx = static_cast<long>(x), ly = static_cast<long>(y);
        if (x0 < 0 || lx < x0) x0 = lx;
        if (y0 < 0 || ly < y0) y0 = ly;
        if (lx > x1) x1 = lx;
        if (ly > y1) y1 = ly;
      }
    if (x0 < 0) return CGRectZero;
    // Both end pixels belong to the box, hence the + 1: columns 0 to 99 at scale 2 give a width of
    // 100 / 2 = 50 points.
    return CGRectMake(static_cast<double>(x0) / scale, static_cast<double>(y0) / scale,
                      static_cast<double>(x1 - x0 + 1) / scale, static_cast<double>(y1 - y0 + 1) / scale);
  }
  // Counts pixels, not points, so at scale 2 one fully covered square point adds four.
  std::size_t count(const std::function<bool(RGBA)>& test) const {
    std::size_t n = 0;
    for (std::size_t y = 0; y < image->height(); ++y)
      for (std::size_t x = 0; x < image->width(); ++x) n += test(image->pixelAt(x, y));
    return n;
  }
};

// Renders the view's layer into a new opaque context of the view's size, painted white first so
// that uncovered places read as white. The image has to be taken before the context is ended, and
// begin and end must stay paired or the context would remain current for later drawing.
Picture draw(const std::shared_ptr<UIView>& view, CGFloat scale = 2) {
  UIGraphicsBeginImageContextWithOptions(view->bounds().size, true, scale);
  auto ctx = UIGraphicsGetCurrentContext();
  ctx->setFillColor(1, 1, 1, 1);
  ctx->fillRect(view->bounds());
  view->layer()->renderInContext(*ctx);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return {image->CGImage(), scale};
}

// One channel below 200 is enough, so black, red, green and the tint all count, while white and
// the palest edges of smoothed glyphs do not.
bool ink(RGBA p) { return p.r < 200 || p.g < 200 || p.b < 200; }
// The colour and tolerance are captured by value because the returned test outlives this call.
std::function<bool(RGBA)> near(RGBA c, int tolerance = 24) {
  return [c, tolerance](RGBA p) { return imagetest::near(p, c, tolerance); };
}
// Allows half a point on each side, which is one pixel at scale 2, for smoothed edges that spill
// over the frame.
bool inside(const CGRect& inner, const CGRect& outer) {
  return CGRectContainsRect(CGRectInset(outer, -0.5, -0.5), inner);
}

std::shared_ptr<UIView> whiteRoot(CGFloat w, CGFloat h) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, w, h));
  root->setBackgroundColor(UIColor::whiteColor());
  return root;
}

}  // namespace

TEST(ViewDrawing, ButtonTitlesAreDrawnInsideTheButtonInTheStatesColour) {
  TestEnvironment env;
  // These are the colours given to the button below for its states, so each case can look for its
  // own and for one that must not appear.
  const RGBA red{255, 0, 0, 255}, grey{128, 128, 128, 255}, tint{0, 122, 255, 255};
  // A faded (highlighted) system title: the tint at 0.2 over white.
  const RGBA faded{204, 228, 255, 255};
  struct Case {
    const char* name;
    std::function<void(UIButton&)> setUp;
    RGBA expected;
    RGBA absent;
  } cases[] = {
      {"normal", [](UIButton&) {}, red, grey},
      {"disabled", [](UIButton& b) { b.setEnabled(false); }, grey, red},
      {"selected", [](UIButton& b) { b.setSelected(true); }, tint, red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = whiteRoot(200, 100);
    auto button = std::make_shared<UIButton>(CGRectMake(40, 30, 120, 40));
    // Only the normal state gets a title. The disabled and selected cases therefore also show that
    // a state without its own title falls back to the normal one while using its own colour.
    button->setTitleForState("立即试用", UIControlStateNormal);
    button->setTitleColorForState(UIColor::redColor(), UIControlStateNormal);
    button->setTitleColorForState(UIColor::grayColor(), UIControlStateDisabled);
    button->setTitleColorForState(UIColor::colorWithRedGreenBlueAlpha(0, 122.0 / 255, 1, 1), UIControlStateSelected);
    root->addSubview(button);
    // The state is changed after the button is in the tree with all its colours set, so the
    // picture depends on the state alone.
    c.setUp(*button);
    env.runUntilIdle();
    const auto picture = draw(root);
    const CGRect title = picture.box(ink);
    ASSERT_FALSE(CGRectIsEmpty(title)) << "the title is drawn";
    EXPECT_TRUE(inside(title, button->frame())) << NSStringFromCGRect(title);
    // Only the solid middle of the strokes has the full colour, as the edges blend with white, so
    // a modest count is asked for and not an exact one.
    EXPECT_GT(picture.count(near(c.expected)), 20u);
    EXPECT_EQ(picture.count(near(c.absent)), 0u);
  }
  // A highlighted system button fades its title.
  auto root = whiteRoot(200, 100);
  auto system = UIButton::buttonWithType(UIButtonTypeSystem);
  system->setFrame(CGRectMake(40, 30, 120, 40));
  system->setTitleForState("注册", UIControlStateNormal);
  root->addSubview(system);
  env.runUntilIdle();
  // Finding the tint here first gives the later count of zero its meaning: the same pixels were
  // there before the highlight.
  EXPECT_GT(draw(root).count(near(tint)), 20u);
  system->setHighlighted(true);
  const auto highlighted = draw(root);
  EXPECT_EQ(highlighted.count(near(tint)), 0u);
  // The faded colour is the tint mixed with white: red 0.2 × 0 + 0.8 × 255 = 204 and green 0.2 ×
  // 122 + 0.8 × 255 ≈ 228. The narrower tolerance keeps it apart from both the tint and white.
  EXPECT_GT(highlighted.count(near(faded, 12)), 20u);
}

TEST(ViewDrawing, ButtonPicturesStretchByTheirCapsAndDarkenWhenHighlighted) {
  TestEnvironment env;
  // A 3 × 3 picture: a blue frame around a red centre, caps of one pixel.
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      // Only the pixel at column 1, row 1 is the centre; the other eight form the frame. Pixels
      // are appended row by row as red, green, blue, alpha.
      const bool centre = x == 1 && y == 1;
      px.insert(px.end(), {static_cast<std::uint8_t>(centre ? 255 : 0), 0, static_cast<std::uint8_t>(centre ? 0 : 255), 255});
    }
  auto picture = UIImage::imageWithCGImage(CGImage::createFromStraightRGBA(3, 3, px))
                     ->resizableImageWithCapInsetsResizingMode(UIEdgeInsetsMake(1, 1, 1, 1), UIImageResizingModeStretch);
  auto root = whiteRoot(100, 60);
  auto button = std::make_shared<UIButton>(CGRectMake(10, 10, 80, 40));
  button->setBackgroundImageForState(picture, UIControlStateNormal);
  root->addSubview(button);
  env.runUntilIdle();
  // At scale 1 a point is a pixel, so a cap of one pixel is exactly one column. The button starts
  // at x = 10, which makes column 10 blue and column 11 already the stretched red centre.
  auto shot = draw(root, 1);
  EXPECT_TRUE(imagetest::near(shot.at(50, 30), RGBA{255, 0, 0, 255}, 2)) << "the centre stretches";
  EXPECT_TRUE(imagetest::near(shot.at(10, 30), RGBA{0, 0, 255, 255}, 2)) << "the caps keep their width";
  EXPECT_TRUE(imagetest::near(shot.at(11, 30), RGBA{255, 0, 0, 255}, 2));
  EXPECT_TRUE(imagetest::near(shot.at(5, 30), RGBA{255, 255, 255, 255}, 0));
  button->setHighlighted(true);
  shot = draw(root, 1);
  // The highlight leaves about 0.7 of the colour: 0.7 × 255 = 178.5, read as 179.
  EXPECT_TRUE(imagetest::near(shot.at(50, 30), RGBA{179, 0, 0, 255}, 3)) << "darkened where it has ink";
  // The point at x = 5 lies left of the button, so it must stay pure white, with no tolerance.
  EXPECT_TRUE(imagetest::near(shot.at(5, 30), RGBA{255, 255, 255, 255}, 0)) << "and nowhere else";
}

TEST(ViewDrawing, SecureFieldsShowDotsAndEmptyFieldsTheirPlaceholder) {
  TestEnvironment env;
  // Hands back the root along with the field: the root is what gets drawn, the field is what its
  // frame and description are read from.
  auto field = [](const std::string& text, bool secure) {
    auto root = whiteRoot(220, 44);
    auto f = std::make_shared<UITextField>(CGRectMake(10, 2, 200, 40));
    f->setText(text);
    f->setSecureTextEntry(secure);
    f->setTextColor(UIColor::blackColor());
    f->setPlaceholder("请输入您的密码");
    f->setPlaceholderColor(UIColor::greenColor());
    root->addSubview(f);
    return std::make_pair(root, f);
  };
  // The two letters differ in width, so a field that sized its dots by the hidden glyphs would not
  // match the two bullets typed in clear below.
  auto [secureRoot, secure] = field("Wi", true);
  auto [dotsRoot, dots] = field("\u2022\u2022", false);
  auto [plainRoot, plain] = field("Wi", false);
  const auto secureShot = draw(secureRoot), dotsShot = draw(dotsRoot), plainShot = draw(plainRoot);
  ASSERT_GT(secureShot.count(ink), 0u);
  // The comparison is byte for byte, so the dots must share the font, spacing and place of
  // ordinary bullets. The next check proves that the pictures are not equal merely because the
  // text is not drawn.
  EXPECT_EQ(secureShot.image->premultipliedBytes(), dotsShot.image->premultipliedBytes()) << "a dot for each character";
  EXPECT_NE(secureShot.image->premultipliedBytes(), plainShot.image->premultipliedBytes());
  EXPECT_NE(secure->description().find("text = '\u2022\u2022'"), std::string::npos) << "the tree names what is drawn";
  EXPECT_EQ(secureShot.count(near({0, 255, 0, 255})), 0u) << "no placeholder over a text";

  auto [emptyRoot, empty] = field("", true);
  const auto emptyShot = draw(emptyRoot);
  EXPECT_GT(emptyShot.count(near({0, 255, 0, 255})), 20u) << "the placeholder in its colour";
  // The green placeholder counts as ink because its red and blue are below 200.
  EXPECT_TRUE(inside(emptyShot.box(ink), empty->frame()));
}

TEST(ViewDrawing, LabelsCutTextThatDoesNotFitWithAnEllipsis) {
  TestEnvironment env;
  // A store row's name label: 50 points for a seven-character product name.
  auto root = whiteRoot(200, 50);
  // Six of the seven characters are full width, about 15 points each at this font size, so the
  // text needs some 90 points and cannot fit in 50.
  auto name = std::make_shared<UILabel>(CGRectMake(24, 0, 50, 49));
  name->setFont(UIFont::systemFontOfSize(15));
  name->setText("产品会员3个月");
  root->addSubview(name);
  const CGRect shown = draw(root).box(ink);
  ASSERT_FALSE(CGRectIsEmpty(shown));
  EXPECT_TRUE(inside(shown, name->frame())) << NSStringFromCGRect(shown);
  // Wide enough, the whole text shows.
  name->setFrame(CGRectMake(24, 0, 150, 49));
  // The first drawing was held to the 50 point frame, so growing by more than 40 points means that
  // the characters cut before are now drawn.
  EXPECT_GT(draw(root).box(ink).size.width, shown.size.width + 40);
}

TEST(ViewDrawing, NavigationBarsShowTheTitleTheBackButtonAndTheItems) {
  TestEnvironment env;
  auto first = std::make_shared<UIViewController>();
  first->setTitle("First");
  auto second = std::make_shared<UIViewController>();
  second->setTitle("标题");
  second->navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::initWithTitleStyleTargetAction("Edit", UIBarButtonItemStylePlain, nullptr, ""));
  auto nav = UINavigationController::initWithRootViewController(first);
  // Pushed without animation, so the bar is already in its final state when it is drawn. The first
  // controller below it on the stack is what gives the bar a back button.
  nav->pushViewControllerAnimated(second, false);
  env.runUntilIdle();
  auto bar = nav->navigationBar();
  auto root = whiteRoot(bar->frame().size.width, 64);
  // The bar is moved out of the controller's view into a plain white root, so the picture holds
  // the bar and nothing of the content under it.
  bar->removeFromSuperview();
  root->addSubview(bar);
  env.runUntilIdle();
  const auto shot = draw(root);
  const CGRect barFrame = bar->frame();
  // All three channels must be dark, which leaves out the tinted buttons, whose blue is 255.
  const CGRect title = shot.box([](RGBA p) { return p.r < 60 && p.g < 60 && p.b < 60; });
  ASSERT_FALSE(CGRectIsEmpty(title)) << "the title in black";
  EXPECT_NEAR(CGRectGetMidX(title), CGRectGetMidX(barFrame), 2) << "centred";
  EXPECT_TRUE(inside(title, barFrame));
  const auto tinted = near({0, 122, 255, 255}, 40);
  std::size_t leftInk = 0, rightInk = 0;
  for (std::size_t y = 0; y < shot.image->height(); ++y)
    for (std::size_t x = 0; x < shot.image->width(); ++x) {
      // A tinted pixel is turned from pixels to points and counted as left if it lies in the first
      // third of the bar, otherwise as right. In a bar 375 points wide the border is at 125, so
      // pixel column 300 at scale 2 is at 150 and counts as right.
      if (!tinted(shot.image->pixelAt(x, y))) continue;
      (static_cast<double>(x) / shot.scale < barFrame.size.width / 3 ? leftInk : rightInk) += 1;
    }
  EXPECT_GT(leftInk, 20u) << "the back button in the tint";
  EXPECT_GT(rightInk, 20u) << "the item's title in the tint";
}

TEST(ViewDrawing, ControlsDrawTheirState) {
  TestEnvironment env;
  const RGBA green{77, 217, 99, 255}, tint{0, 122, 255, 255};
  auto root = whiteRoot(300, 60);
  // The frame has no size, so the switch has to bring its own: the checks below want more than 100
  // green pixels, all of them inside its frame.
  auto on = std::make_shared<UISwitch>(CGRectMake(10, 10, 0, 0));
  on->setOn(true);
  auto off = std::make_shared<UISwitch>(CGRectMake(80, 10, 0, 0));
  auto segments = std::make_shared<UISegmentedControl>(std::vector<std::string>{"月", "年"});
  segments->setFrame(CGRectMake(150, 10, 120, 30));
  // The control spans x 150 to 270, so its two halves meet at 210. The probes at 215 and 155 lie
  // five points into the second and the first segment, near the top and away from the titles.
  segments->setSelectedSegmentIndex(1);
  for (auto v : std::vector<std::shared_ptr<UIView>>{on, off, segments}) root->addSubview(v);
  const auto shot = draw(root);
  // The box surrounds every green pixel in the picture, so green in the other switch at x = 80
  // would stretch it past this frame.
  EXPECT_TRUE(inside(shot.box(near(green)), on->frame())) << "only the switch that is on is green";
  EXPECT_GT(shot.count(near(green)), 100u);
  EXPECT_FALSE(CGRectIsEmpty(shot.box(ink)));
  // The selected segment is filled with the tint; the other one is not.
  EXPECT_TRUE(imagetest::near(shot.at(215, 14), tint, 30));
  EXPECT_TRUE(imagetest::near(shot.at(155, 14), RGBA{255, 255, 255, 255}, 10));
}

namespace {
// One row: a cell with a text and a checkmark.
class OneRow : public UITableViewDataSource {
 public:
  std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t) override { return 1; }
  // Builds a fresh cell at each call and ignores the index path, which is enough for a table of
  // one row.
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) override {
    auto cell = std::make_shared<UITableViewCell>();
    cell->textLabel()->setText("关于墨桥");
    cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
    return cell;
  }
};
}  // namespace

TEST(ViewDrawing, TableCellsDrawTheirAccessoryAndSeparator) {
  TestEnvironment env;
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 44));
  auto rows = std::make_shared<OneRow>();
  table->setDataSource(rows);
  table->reloadData();
  env.runUntilIdle();
  // Checked before drawing, because the accessory and the separator checks mean nothing unless the
  // row's cell has been laid out.
  ASSERT_EQ(table->visibleCells().size(), 1u);
  const auto shot = draw(table);
  const CGRect check = shot.box(near({0, 122, 255, 255}, 40));
  // The table is 320 points wide, so the whole checkmark has to lie in its last 40.
  EXPECT_GT(check.origin.x, 280) << "the checkmark at the right, in the tint";
  const CGRect line = shot.box([](RGBA p) { return imagetest::near(p, RGBA{199, 199, 204, 255}, 8); });
  EXPECT_NEAR(line.origin.x, 15, 1) << "the separator starts 15 points in";
  // The line can be as thin as one pixel, half a point at scale 2; the tolerance of 0.6 lets its
  // lower edge be one pixel off the bottom but not two.
  EXPECT_NEAR(CGRectGetMaxY(line), 44, 0.6) << "along the bottom";
  EXPECT_FALSE(CGRectIsEmpty(shot.box([](RGBA p) { return p.r < 60; }))) << "the text label";
}

TEST(ViewDrawing, AlertsAreDrawnOverTheScreenWithTheirTexts) {
  TestEnvironment env;
  auto alert = std::make_shared<UIAlertView>("未登录岚舟账户", "确认不需要登录后购买吗？", nullptr, "取消",
                                             std::vector<std::string>{"确定"});
  // The context is opened by hand because the alert paints itself into the current context at a
  // given screen size, where the draw helper renders a view's layer. The call must therefore sit
  // between begin and end.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(375, 667), true, 1);
  auto ctx = UIGraphicsGetCurrentContext();
  ctx->setFillColor(1, 1, 1, 1);
  ctx->fillRect(CGRectMake(0, 0, 375, 667));
  alert->drawOnScreen(CGSizeMake(375, 667));
  Picture shot{UIGraphicsGetImageFromCurrentImageContext()->CGImage(), 1};
  UIGraphicsEndImageContext();
  // White under black at 0.4 leaves 0.6 × 255 = 153.
  EXPECT_TRUE(imagetest::near(shot.at(5, 5), RGBA{153, 153, 153, 255}, 2)) << "the screen is dimmed";
  const CGRect black = shot.box([](RGBA p) { return p.r < 60 && p.g < 60 && p.b < 60; });
  // This is a box 270 wide in the middle of the screen: (375 - 270) / 2 = 52.5 from the left, and
  // rows 200 to 467 lie evenly about the middle at 333.5.
  EXPECT_TRUE(inside(black, CGRectMake(52, 200, 270, 267))) << "title and message in the middle box";
  const CGRect buttons = shot.box(near({0, 122, 255, 255}, 40));
  ASSERT_FALSE(CGRectIsEmpty(buttons));
  EXPECT_GT(buttons.origin.y, CGRectGetMaxY(black)) << "the buttons below the texts";
  // The middle of the screen is at 187.5. Tinted ink that starts before it and ends after it,
  // below the texts, belongs to buttons on both sides.
  EXPECT_LT(buttons.origin.x, 187) << "two buttons side by side";
  EXPECT_GT(CGRectGetMaxX(buttons), 188);
}

TEST(LayerDrawing, StrokesFollowTheirWidthStartAndEndAndMaskTheirLayer) {
  TestEnvironment env;
  auto root = whiteRoot(100, 40);
  auto line = CAShapeLayer::layer();
  line->setFrame(CGRectMake(0, 0, 100, 20));
  // The path is in the layer's own coordinates and is used twice, for the visible line and for the
  // mask's band; each layer applies its own width and stroke end to it.
  auto path = UIBezierPath::bezierPath();
  path->moveToPoint(CGPointMake(0, 10));
  path->addLineToPoint(CGPointMake(100, 10));
  line->setPath(path);
  line->setStrokeColor(UIColor::blackColor());
  line->setLineWidth(4);
  line->setStrokeEnd(0.5);
  root->layer()->addSublayer(line);
  // A red layer masked by a thick band revealed to its middle (the trial chart's reveal).
  auto holder = CALayer::layer();
  holder->setFrame(CGRectMake(0, 20, 100, 20));
  holder->setBackgroundColor(UIColor::redColor());
  auto band = CAShapeLayer::layer();
  band->setFrame(holder->bounds());
  band->setPath(path);
  band->setStrokeColor(UIColor::blackColor());
  // A shape layer fills its path with black unless told otherwise; without a fill, the stroke
  // alone decides what the mask reveals.
  band->setFillColor(nullptr);
  // Centred on y = 10, a width of 40 reaches from -10 to 30 and so covers the full 20 points of
  // the holder's height.
  band->setLineWidth(40);
  band->setStrokeEnd(0.5);
  holder->setMask(band);
  root->layer()->addSublayer(holder);
  const auto shot = draw(root);
  // The mask gives only its coverage. Were its black painted too, this box would reach down past y
  // = 20 into the holder.
  const CGRect stroke = shot.box([](RGBA p) { return p.r < 60 && p.g < 60; });
  // The stroke lies two points to each side of y = 10, rows 8 to 12, and ends at 0.5 × 100 = 50.
  // These edges fall on whole pixels, so the box can be compared exactly.
  EXPECT_EQ(stroke, CGRectMake(0, 8, 50, 4)) << "half the line, four points wide";
  const CGRect shown = shot.box(near({255, 0, 0, 255}));
  EXPECT_EQ(shown, CGRectMake(0, 20, 50, 20)) << "the mask lets the left half through";
}

// The screen shows a layer's presentation: a turn held at its end by a forwards fill, and a fade
// on its way, though the model values stay as they were.
TEST(LayerDrawing, AnimationsAreDrawnWhereTheyStandNow) {
  TestEnvironment env;
  auto root = whiteRoot(100, 100);
  // The needle's centre is (50, 50), so a quarter turn about it carries the needle from x 10 to 90
  // across to y 10 to 90 upright. The probes at (50, 15) and (15, 50) tell the two positions
  // apart.
  auto needle = std::make_shared<UIView>(CGRectMake(10, 48, 80, 4));  // across the middle
  needle->setBackgroundColor(UIColor::blackColor());
  root->addSubview(needle);
  auto fading = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  fading->setBackgroundColor(UIColor::blackColor());
  root->addSubview(fading);

  auto turn = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
  turn->setFromValue(NSNumber::make(0.0));
  turn->setToValue(NSNumber::make(M_PI / 2));
  turn->setDuration(1);
  // Both settings are needed. The turn lasts one second and is drawn after two, so without the
  // fill, or if it were removed on completion, the needle would be back across the middle.
  turn->setFillMode(kCAFillModeForwards);
  turn->setRemovedOnCompletion(false);
  needle->layer()->addAnimationForKey(turn, "turn");
  auto fade = CABasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(NSNumber::make(1.0));
  fade->setToValue(NSNumber::make(0.0));
  fade->setDuration(4);
  fading->layer()->addAnimationForKey(fade, "fade");
  // Two seconds are past the end of the turn but only half of the four second fade, so one picture
  // shows both an ended and a running animation.
  env.fastForwardBy(2);

  const auto shot = draw(root);
  EXPECT_TRUE(ink(shot.at(50, 15))) << "upright after its turn";
  EXPECT_FALSE(ink(shot.at(15, 50))) << "no longer across";
  // Black at half opacity over white gives 0.5 × 255, about 128.
  EXPECT_TRUE(imagetest::near(shot.at(5, 5), RGBA{128, 128, 128, 255}, 8)) << "half way through its fade";
  EXPECT_EQ(CGAffineTransformGetRotation(needle->transform()), 0) << "the model is unchanged";
}

namespace {
// How a case's change runs: inside a transaction, inside a view animation block, or as an
// explicit animation of a key path. Each runs one second on a straight timing curve.
enum class Change { Transaction, ViewBlock, Explicit };

// One row of the table test below. The build function is called twice, at the start value for the
// tree that moves and at the middle value for a still tree to compare with, so it must depend on
// nothing but its arguments.
struct AnimatedCase {
  const char* name;
  Change change;
  // The middle picture is built at (from + to) / 2, so the range has to be one in which the
  // property runs evenly from one number to the other.
  double from, to;
  // Puts the subject in the root with its property at `value`; answers the layer that animates
  // and how to set the property.
  std::function<std::pair<std::shared_ptr<CALayer>, std::function<void(double)>>(UIView& root, double value)> build;
  // Read only by explicit cases, the others leave it empty.
  const char* keyPath = "";  // of an explicit animation
};

// Adds a bare layer, not a view's own one. Core Animation animates changes to such a layer by
// itself, which the transaction cases depend on; a view's layer does so only within an animation
// block.
std::shared_ptr<CALayer> blackSquare(UIView& root, CGRect frame) {
  auto layer = CALayer::layer();
  layer->setFrame(frame);
  layer->setBackgroundColor(UIColor::blackColor());
  root.layer()->addSublayer(layer);
  return layer;
}

// A difference of up to 3 is taken as rounding and not counted. The size of the first picture is
// used for both, so the two must be equally large.
std::size_t differingPixels(const Picture& a, const Picture& b) {
  std::size_t n = 0;
  for (std::size_t y = 0; y < a.image->height(); ++y)
    for (std::size_t x = 0; x < a.image->width(); ++x) n += !imagetest::near(a.image->pixelAt(x, y), b.image->pixelAt(x, y), 3);
  return n;
}
}  // namespace

// Half way through a change, whichever way it animates (a property set in a transaction, as the
// dial's rings are; a view moved in an animation block, as the side bar's panel is; an animation
// of a part of a property added by hand), the picture is the one of the property set half way.
TEST(LayerDrawing, EveryAnimatedPropertyIsDrawnWhereItStandsImplicitOrExplicit) {
  TestEnvironment env;
  // The arc runs clockwise from π to 2π about the middle of the root, which is its upper half as y
  // grows downwards. Without a fill, the line is all that can change between pictures.
  auto stroke = [](UIView& root) {
    auto arc = CAShapeLayer::layer();
    arc->setFrame(root.bounds());
    arc->setPath(UIBezierPath::bezierPathWithArcCenterRadiusStartAngleEndAngleClockwise({50, 50}, 35, M_PI, 2 * M_PI, true));
    arc->setStrokeColor(UIColor::blackColor());
    arc->setFillColor(nullptr);
    arc->setLineWidth(8);
    root.layer()->addSublayer(arc);
    return arc;
  };
  using Built = std::pair<std::shared_ptr<CALayer>, std::function<void(double)>>;
  const std::vector<AnimatedCase> cases = {
      {"a ring's stroke end in a transaction", Change::Transaction, 0, 1,
       [&](UIView& root, double v) -> Built {
         auto arc = stroke(root);
         arc->setStrokeEnd(v);
         // The setter holds the layer by a shared pointer copied into it, so it can still be
         // called after this function has returned.
         return {arc, [arc](double x) { arc->setStrokeEnd(x); }};
       }},
      {"a line's width in a transaction", Change::Transaction, 2, 12,
       [&](UIView& root, double v) -> Built {
         auto arc = stroke(root);
         arc->setLineWidth(v);
         return {arc, [arc](double x) { arc->setLineWidth(x); }};
       }},
      {"a layer's position in a transaction", Change::Transaction, 20, 80,
       [](UIView& root, double v) -> Built {
         auto layer = blackSquare(root, CGRectMake(0, 40, 20, 20));
         // Moves the square's centre, so the x of the frame above is overridden: at 20 it covers
         // 10 to 30, and half way, at 50, it covers 40 to 60.
         layer->setPosition({v, 50});
         return {layer, [layer](double x) { layer->setPosition({x, 50}); }};
       }},
      {"a layer's size in a transaction", Change::Transaction, 10, 60,
       [](UIView& root, double v) -> Built {
         // The frame is centred on (50, 50) because the setter changes only the bounds, which grow
         // about the layer's position. Half way, a size of 35 covers 32.5 to 67.5, whole pixels at
         // scale 2.
         auto layer = blackSquare(root, CGRectMake(50 - v / 2, 50 - v / 2, v, v));
         return {layer, [layer](double x) { layer->setBounds(CGRectMake(0, 0, x, x)); }};
       }},
      {"a background colour in a transaction", Change::Transaction, 0, 1,
       [](UIView& root, double v) -> Built {
         auto layer = blackSquare(root, CGRectMake(10, 10, 80, 80));
         // Runs from black to white; half way is a mid grey, which differs from the black start
         // over the whole square.
         auto grey = [](double x) { return UIColor::colorWithRedGreenBlueAlpha(x, x, x, 1); };
         layer->setBackgroundColor(grey(v));
         return {layer, [layer, grey](double x) { layer->setBackgroundColor(grey(x)); }};
       }},
      {"a corner radius and a border in a transaction", Change::Transaction, 0, 20,
       [](UIView& root, double v) -> Built {
         auto layer = blackSquare(root, CGRectMake(10, 10, 80, 80));
         layer->setBorderColor(UIColor::redColor());
         // Sets two properties in one go, so both have to animate side by side: half way the
         // radius is 10 and the border 5. The same function gives the starting values, which keeps
         // their ratio the same in both trees.
         auto set = [layer](double x) {
           layer->setCornerRadius(x);
           layer->setBorderWidth(x / 2);
         };
         set(v);
         return {layer, set};
       }},
      {"a view moved in an animation block", Change::ViewBlock, -30, 50,
       [](UIView& root, double v) -> Built {
         // At -30 only 10 of the panel's 40 points are in view; half way, at 10, it is wholly
         // inside. The start thus also covers a view cut by the picture's edge.
         auto panel = std::make_shared<UIView>(CGRectMake(v, 0, 40, 100));
         panel->setBackgroundColor(UIColor::blackColor());
         root.addSubview(panel);
         return {panel->layer(), [panel](double x) { panel->setFrame(CGRectMake(x, 0, 40, 100)); }};
       }},
      {"a view faded in an animation block", Change::ViewBlock, 0, 1,
       [](UIView& root, double v) -> Built {
         // The view fills the root and starts at alpha 0, so the first picture is plain white
         // although the view is in the tree.
         auto dimming = std::make_shared<UIView>(root.bounds());
         dimming->setBackgroundColor(UIColor::blackColor());
         dimming->setAlpha(v);
         root.addSubview(dimming);
         return {dimming->layer(), [dimming](double x) { dimming->setAlpha(x); }};
       }},
      {"a layer's position.x animated by hand", Change::Explicit, 20, 80,
       [](UIView& root, double v) -> Built {
         auto layer = blackSquare(root, CGRectMake(0, 40, 20, 20));
         layer->setPosition({v, 50});
         // The explicit branch below animates through the key path and does not call this setter;
         // the model position stays at the start value.
         return {layer, [layer](double x) { layer->setPosition({x, 50}); }};
       },
       "position.x"},
      {"a layer's transform.scale animated by hand", Change::Explicit, 1, 3,
       [](UIView& root, double v) -> Built {
         auto layer = blackSquare(root, CGRectMake(40, 40, 20, 20));
         // Scaling is about the square's centre at (50, 50): a factor of 2 half way turns 40 to 60
         // into 30 to 70.
         layer->setTransform(CGAffineTransformMakeScale(v, v));
         return {layer, [layer](double x) { layer->setTransform(CGAffineTransformMakeScale(x, x)); }};
       },
       "transform.scale"},
  };
  // With a straight curve, half the time is half the value. An eased curve would be elsewhere
  // after 0.5 seconds, and the still picture would not match.
  auto linear = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
  for (const AnimatedCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto moving = whiteRoot(100, 100);
    const auto built = c.build(*moving, c.from);
    const auto& layer = built.first;
    const auto& set = built.second;
    // Taken before the change, to compare with both the first moment of the animation and the half
    // way picture.
    const auto start = draw(moving);
    switch (c.change) {
      case Change::Transaction:
        CATransaction::begin();
        // The usual quarter second of an implicit animation would be over at the half way check,
        // so the duration is set to one second.
        CATransaction::setAnimationDuration(1);
        CATransaction::setAnimationTimingFunction(linear);
        set(c.to);
        CATransaction::commit();
        break;
      case Change::ViewBlock:
        // The block captures by reference, which holds as long as it is run inside this call,
        // while the case and its setter are still in scope.
        UIView::animateWithDurationDelayOptionsAnimationsCompletion(1, 0, UIViewAnimationOptionCurveLinear, [&] { set(c.to); },
                                                                    nullptr);
        break;
      case Change::Explicit: {
        auto animation = CABasicAnimation::animationWithKeyPath(c.keyPath);
        // From and to are given in full because the layer's own value is left at the start
        // throughout.
        animation->setFromValue(NSNumber::make(c.from));
        animation->setToValue(NSNumber::make(c.to));
        animation->setDuration(1);
        animation->setTimingFunction(linear);
        layer->addAnimationForKey(animation, "by hand");
        break;
      }
    }
    // Without this, a change that took effect at once would be noticed only later, as a wrong
    // picture.
    EXPECT_FALSE(layer->animationKeys().empty());
    // No time has passed on the environment's clock, so the change must not be visible yet, even
    // where the property itself already holds its end value.
    EXPECT_EQ(differingPixels(draw(moving), start), 0u) << "at its start";
    env.fastForwardBy(0.5);
    auto halfWay = whiteRoot(100, 100);
    // Only the tree is wanted here, so the returned layer and setter are dropped; the root keeps
    // what was added to it. For the position case this is (20 + 80) / 2 = 50, set directly with no
    // animation.
    c.build(*halfWay, (c.from + c.to) / 2);
    const auto expected = draw(halfWay);
    // Keeps the next check honest: if the start and the middle looked alike, an animation that
    // stood still would pass it.
    EXPECT_GT(differingPixels(expected, start), 20u) << "the case shows a change";
    EXPECT_EQ(differingPixels(draw(moving), expected), 0u) << "half way";
    // Brings the total to 1.5 seconds, past the one second duration, so this case's animation has
    // ended before the next case starts.
    env.fastForwardBy(1);
  }
}

TEST(LayerDrawing, GradientsShadowsAndSeeThroughGroups) {
  TestEnvironment env;
  auto root = whiteRoot(200, 100);
  auto gradient = CAGradientLayer::layer();
  gradient->setFrame(CGRectMake(0, 0, 100, 20));
  gradient->setColors(NSArray::make({UIColor::redColor(), UIColor::blueColor()}));
  // The points are fractions of the layer's size, so this runs from the middle of the left edge to
  // the middle of the right one.
  gradient->setStartPoint(CGPointMake(0, 0.5));
  gradient->setEndPoint(CGPointMake(1, 0.5));
  root->layer()->addSublayer(gradient);
  // Half see-through, with a child of the same colour over part of it: one colour throughout.
  auto faded = std::make_shared<UIView>(CGRectMake(120, 0, 60, 40));
  faded->setBackgroundColor(UIColor::blackColor());
  auto child = std::make_shared<UIView>(CGRectMake(0, 0, 30, 40));
  child->setBackgroundColor(UIColor::blackColor());
  faded->addSubview(child);
  // The group is flattened first and faded afterwards: black at 0.5 gives 128 everywhere. Fading
  // view and child one by one would give about 64 where they overlap, at x = 125.
  faded->setAlpha(0.5);
  root->addSubview(faded);
  auto shadowed = std::make_shared<UIView>(CGRectMake(20, 50, 60, 20));
  shadowed->setBackgroundColor(UIColor::whiteColor());
  // A layer's shadow opacity is zero by default, so no shadow would be drawn without this.
  shadowed->layer()->setShadowOpacity(1);
  // The view covers rows 50 to 70 and its shadow, 6 lower, rows 56 to 76 before blurring. Row 73
  // is therefore in the shadow alone, and row 45 is well above its reach.
  shadowed->layer()->setShadowOffset(CGSizeMake(0, 6));
  shadowed->layer()->setShadowRadius(2);
  root->addSubview(shadowed);
  // The same shadow inside a see-through view: drawn within its group, then faded with it.
  auto fadedHolder = std::make_shared<UIView>(CGRectMake(100, 45, 100, 55));
  // Just below 1, so the view counts as see-through while its colours barely change. The holder's
  // origin plus the inner frame gives x 120 to 180 and y 50 to 70, the same rows as the shadow
  // outside.
  fadedHolder->setAlpha(0.99);
  auto innerShadowed = std::make_shared<UIView>(CGRectMake(20, 5, 60, 20));
  innerShadowed->setBackgroundColor(UIColor::whiteColor());
  innerShadowed->layer()->setShadowOpacity(1);
  innerShadowed->layer()->setShadowOffset(CGSizeMake(0, 6));
  innerShadowed->layer()->setShadowRadius(2);
  fadedHolder->addSubview(innerShadowed);
  root->addSubview(fadedHolder);
  const auto shot = draw(root);
  // Two points in from the left and about two from the right, the gradient is within a few
  // hundredths of its end colours, hence the limits of 220 and 35.
  const RGBA left = shot.at(2, 10), right = shot.at(97, 10);
  EXPECT_GT(left.r, 220);
  EXPECT_LT(left.b, 35);
  EXPECT_GT(right.b, 220);
  EXPECT_LT(right.r, 35);
  EXPECT_EQ(shot.at(125, 20), shot.at(170, 20)) << "a see-through view is faded as one";
  EXPECT_TRUE(imagetest::near(shot.at(170, 20), RGBA{128, 128, 128, 255}, 2));
  EXPECT_LT(shot.at(50, 73).r, 160) << "the shadow falls below";
  EXPECT_EQ(shot.at(50, 45).r, 255) << "and not above";
  EXPECT_LT(shot.at(150, 73).r, 160) << "a shadow within a see-through view falls below too";
  EXPECT_GT(shot.at(150, 60).r, 250) << "with the view itself over it";
}

TEST(ViewDrawing, ImageViewsPlaceTheirPictureByTheContentMode) {
  TestEnvironment env;
  auto root = whiteRoot(100, 50);
  auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 100, 50));
  view->setImage(UIImage::imageWithCGImage(imagetest::halves(2, 2)));
  view->setContentMode(UIViewContentModeScaleAspectFit);
  root->addSubview(view);
  const CGRect fit = draw(root).box(ink);
  // The 2 × 2 picture is enlarged by the smaller of 100 / 2 and 50 / 2, so by 25, to 50 × 50, and
  // centred at (100 - 50) / 2 = 25.
  EXPECT_EQ(fit, CGRectMake(25, 0, 50, 50));
  view->setContentMode(UIViewContentModeCenter);
  // This mode does not scale: the picture stays 2 × 2 and starts at (100 - 2) / 2 = 49 and (50 -
  // 2) / 2 = 24.
  EXPECT_EQ(draw(root).box(ink), CGRectMake(49, 24, 2, 2));
}

TEST(ViewDrawing, BadInputDrawsNothingAndNeverCrashes) {
  TestEnvironment env;
  auto root = whiteRoot(100, 100);
  // The views that must not appear are red and the one that must is blue, so one count of red
  // covers the bad frame, path and transform together.
  auto nanView = std::make_shared<UIView>(CGRectMake(NAN, 10, 20, 20));
  nanView->setBackgroundColor(UIColor::redColor());
  auto huge = std::make_shared<UILabel>(CGRectMake(-1e12, -1e12, 2e12, 2e12));
  huge->setText("大");
  huge->setFont(UIFont::systemFontOfSize(99999));
  auto wide = std::make_shared<UIView>(CGRectMake(0, 90, 1e9, 10));  // far larger than any picture
  wide->setBackgroundColor(UIColor::blueColor());
  auto turned = std::make_shared<UIView>(CGRectMake(10, 10, 10, 10));
  turned->setBackgroundColor(UIColor::redColor());
  // A scale of zero cannot be inverted, so drawing must not depend on mapping pixels back through
  // it.
  turned->setTransform(CGAffineTransformMakeScale(0, 0));
  auto pathLayer = CAShapeLayer::layer();
  auto path = UIBezierPath::bezierPath();
  path->moveToPoint(CGPointMake(0, 0));
  // Only the middle point is not a number. The finite points around it must not be joined up or
  // stroked on their own.
  path->addLineToPoint(CGPointMake(NAN, 50));
  path->addLineToPoint(CGPointMake(50, 50));
  pathLayer->setPath(path);
  pathLayer->setStrokeColor(UIColor::redColor());
  auto noImage = std::make_shared<UIImageView>(CGRectMake(0, 0, 50, 50));
  // There is no picture of this name, so the image view is left with nothing to draw.
  noImage->setImage(UIImage::imageNamed("no_such_artwork"));
  auto emptyButton = std::make_shared<UIButton>(CGRectMake(0, 0, 0, 0));
  emptyButton->setTitleForState("x", UIControlStateNormal);
  for (auto v : std::vector<std::shared_ptr<UIView>>{nanView, huge, wide, turned, noImage, emptyButton}) root->addSubview(v);
  root->layer()->addSublayer(pathLayer);
  const auto shot = draw(root);
  // The wide tolerance also catches red that has been blended at smoothed edges.
  EXPECT_EQ(shot.count(near({255, 0, 0, 255}, 60)), 0u) << "nothing red: the bad view, path and transform draw nothing";
  EXPECT_EQ(shot.box(near({0, 0, 255, 255})), CGRectMake(0, 90, 100, 10)) << "a huge view is cut to the picture";

  // An image context asked for a side past the limit is cut to it, not refused or allocated.
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(40000, 2), false, 1);
  ASSERT_TRUE(UIGraphicsGetCurrentContext());
  // Only the side past the limit is cut; the height of 2 is kept, as the size of the image shows.
  EXPECT_EQ(UIGraphicsGetCurrentContext()->width(), static_cast<std::size_t>(kUIGraphicsMaxContextSide));
  EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext()->size(), CGSizeMake(kUIGraphicsMaxContextSide, 2));
  UIGraphicsEndImageContext();
}

TEST(NavigationLayout, ContentStartsBelowTheBarUnlessItExtendsUnderASeeThroughOne) {
  TestEnvironment env;
  auto window = std::make_shared<UIWindow>();
  // The bar's 64 points are made up for in one place at most: either the view itself starts lower,
  // or it starts at the top and its scroll view is inset. With no scroll view first, neither
  // happens.
  struct Case {
    const char* name;
    std::uint64_t edges;
    bool translucent;
    bool firstSubviewScrolls;
    CGFloat viewTop;
    CGFloat insetTop;
  } cases[] = {
      {"extends under a see-through bar", UIRectEdgeAll, true, true, 0, 64},
      {"no edges", UIRectEdgeNone, true, true, 64, 0},
      {"opaque bar", UIRectEdgeAll, false, true, 64, 0},
      {"no scroll view", UIRectEdgeAll, true, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto vc = std::make_shared<UIViewController>();
    vc->setEdgesForExtendedLayout(c.edges);
    // Made in every case but added to the tree only in some, so in the last case its inset and
    // offset must simply remain zero.
    auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 375, 667));
    // The cast gives both branches of the conditional the same pointer type.
    vc->view()->addSubview(c.firstSubviewScrolls ? std::static_pointer_cast<UIView>(scroll)
                                                 : std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
    auto nav = UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
    // Set before the push, so the bar already has its look when the new controller's view is laid
    // out.
    nav->navigationBar()->setTranslucent(c.translucent);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewControllerAnimated(vc, false);
    env.runUntilIdle();
    EXPECT_EQ(vc->view()->frame().origin.y, c.viewTop);
    // The bottom edge stays put, so a view that starts at 64 is made shorter, 667 - 64 = 603, and
    // not pushed off the screen.
    EXPECT_EQ(CGRectGetMaxY(vc->view()->frame()), 667);
    EXPECT_EQ(scroll->contentInset().top, c.insetTop);
    // Scroll offsets run against the inset: with 64 points of inset the resting offset is -64,
    // which puts the content's first row right under the bar.
    EXPECT_EQ(scroll->contentOffset().y, -c.insetTop) << "the content's top shows below the bar";
  }
}
