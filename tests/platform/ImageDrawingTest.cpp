#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "tests/platform/ImageTestPixels.h"

using RGBA = CGImage::RGBA8;
using imagetest::numbered;

namespace {
std::shared_ptr<UIImage> drawn(CGSize size, CGFloat scale, const std::function<void(CGContext&)>& draw) {
  UIGraphicsBeginImageContextWithOptions(size, false, scale);
  if (auto ctx = UIGraphicsGetCurrentContext()) draw(*ctx);
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

RGBA at(const std::shared_ptr<UIImage>& image, std::size_t x, std::size_t y) { return image->CGImage()->pixelAt(x, y); }
}  // namespace

TEST(ImageContext, FillsInPixelsOfTheScaleAndGivesAnImageOfTheSize) {
  auto image = drawn({3, 2}, 2, [](CGContext& ctx) {
    ctx.setFillColorWithColor(UIColor::redColor());
    ctx.fillRect(CGRectMake(0, 0, 3, 2));
    ctx.setFillColorWithColor(UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, 0.5));
    ctx.fillRect(CGRectMake(1, 1, 1, 1));  // device pixels (2, 2) to (3, 3)
  });
  ASSERT_TRUE(image && image->CGImage());
  EXPECT_EQ(image->size(), CGSizeMake(3, 2));
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->CGImage()->width(), 6u);
  EXPECT_EQ(image->CGImage()->height(), 4u);
  EXPECT_EQ(at(image, 0, 0), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(at(image, 5, 3), (RGBA{255, 0, 0, 255}));
  // Half blue over red (the engine rounds to within one step).
  EXPECT_TRUE(imagetest::near(at(image, 2, 2), RGBA{128, 0, 128, 255}, 1));
  EXPECT_TRUE(imagetest::near(at(image, 3, 3), RGBA{128, 0, 128, 255}, 1));
  EXPECT_EQ(at(image, 4, 2), (RGBA{255, 0, 0, 255}));
}

TEST(ImageContext, ZeroSizesGiveEmptyImagesAndHugeOnesNone) {
  auto empty = drawn({0, 10}, 1, [](CGContext& ctx) { ctx.fillRect(CGRectMake(0, 0, 10, 10)); });
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->CGImage(), nullptr);
  EXPECT_EQ(empty->size(), CGSizeMake(0, 10));

  UIGraphicsBeginImageContextWithOptions({100000, 100000}, false, 1);
  EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
  EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
  UIGraphicsEndImageContext();
  EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr) << "begin and end stay paired";

  // Contexts nest.
  UIGraphicsBeginImageContext({1, 1});
  auto outer = UIGraphicsGetCurrentContext();
  UIGraphicsBeginImageContext({2, 2});
  EXPECT_NE(UIGraphicsGetCurrentContext(), outer);
  UIGraphicsEndImageContext();
  EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
  UIGraphicsEndImageContext();
}

TEST(ImageContext, OpaqueContextsHaveNoAlpha) {
  auto image = drawn({2, 2}, 1, [](CGContext&) {});
  EXPECT_EQ(at(image, 0, 0).a, 0);
  UIGraphicsBeginImageContextWithOptions({2, 2}, true, 1);
  UIGraphicsGetCurrentContext()->setFillColorWithColor(UIColor::colorWithRedGreenBlueAlpha(1, 1, 1, 0.5));
  UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 2, 2));
  auto opaque = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_TRUE(opaque->CGImage()->isOpaque());
  EXPECT_EQ(at(opaque, 1, 1).a, 255);
}

namespace {
// Pixel buffers this large are handed from gone contexts and images to new ones.
constexpr CGFloat kSide = 200;

std::shared_ptr<UIImage> filled(const std::shared_ptr<UIColor>& color, bool opaque = false) {
  UIGraphicsBeginImageContextWithOptions({kSide, kSide}, opaque, 1);
  if (auto ctx = UIGraphicsGetCurrentContext(); ctx && color) {
    ctx->setFillColorWithColor(color);
    ctx->fillRect(CGRectMake(0, 0, kSide, kSide));
  }
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

// Whether every pixel is the colour.
bool allOf(const std::shared_ptr<UIImage>& image, RGBA colour) {
  if (!image || !image->CGImage()) return false;
  const auto& cg = *image->CGImage();
  for (std::size_t y = 0; y < cg.height(); ++y)
    for (std::size_t x = 0; x < cg.width(); ++x)
      if (cg.pixelAt(x, y) != colour) return false;
  return true;
}
}  // namespace

TEST(ImageContext, PixelsOfGoneContextsAndImagesNeverShowInNewOnes) {
  const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{0, 0, 0, 0}, black{0, 0, 0, 255};
  auto kept = filled(UIColor::redColor());
  for (int round = 0; round < 3; ++round) {
    // Red and blue pictures made and dropped: their buffers are free for the next contexts.
    filled(UIColor::redColor());
    filled(UIColor::blueColor());
    EXPECT_TRUE(allOf(filled(nullptr), clear)) << round;
    EXPECT_TRUE(allOf(filled(nullptr, true), black)) << round;
    auto blueOne = filled(UIColor::blueColor());
    EXPECT_TRUE(allOf(blueOne, blue)) << round;
    EXPECT_TRUE(allOf(kept, red)) << "a live image keeps its pixels, round " << round;
  }
  kept.reset();
  EXPECT_TRUE(allOf(filled(nullptr), clear));
}

TEST(ImageContext, ImagesGoSafelyOnOtherThreadsAndAtAThreadsExit) {
  const RGBA red{255, 0, 0, 255}, clear{0, 0, 0, 0};
  std::shared_ptr<UIImage> handedOver;
  std::thread worker([&] {
    // Made before the thread first draws, so it goes after the thread's buffers at its exit.
    thread_local std::vector<std::shared_ptr<UIImage>> heldToTheEnd;
    heldToTheEnd.push_back(filled(UIColor::redColor()));
    heldToTheEnd.push_back(filled(UIColor::redColor()));
    filled(UIColor::blueColor());
    handedOver = filled(UIColor::redColor());
    EXPECT_TRUE(allOf(filled(nullptr), clear));
  });
  worker.join();
  EXPECT_TRUE(allOf(handedOver, red));
  handedOver.reset();  // its buffer now serves this thread
  EXPECT_TRUE(allOf(filled(nullptr), clear));
}

TEST(ImageDrawing, EveryOrientationComesOutUpright) {
  // Stored pixels 3 × 2; the upright picture for each orientation, by the platform's definitions.
  auto raw = numbered(3, 2);
  auto rawAt = [&](std::size_t x, std::size_t y) { return raw->pixelAt(x, y); };
  struct Case {
    UIImageOrientation orientation;
    std::size_t w, h;
    std::function<RGBA(std::size_t, std::size_t)> expected;  // upright (x, y) from stored pixels
  } cases[] = {
      {UIImageOrientationUp, 3, 2, [&](auto x, auto y) { return rawAt(x, y); }},
      {UIImageOrientationDown, 3, 2, [&](auto x, auto y) { return rawAt(2 - x, 1 - y); }},
      {UIImageOrientationLeft, 2, 3, [&](auto x, auto y) { return rawAt(2 - y, x); }},
      {UIImageOrientationRight, 2, 3, [&](auto x, auto y) { return rawAt(y, 1 - x); }},
      {UIImageOrientationUpMirrored, 3, 2, [&](auto x, auto y) { return rawAt(2 - x, y); }},
      {UIImageOrientationDownMirrored, 3, 2, [&](auto x, auto y) { return rawAt(x, 1 - y); }},
      {UIImageOrientationLeftMirrored, 2, 3, [&](auto x, auto y) { return rawAt(y, x); }},
      {UIImageOrientationRightMirrored, 2, 3, [&](auto x, auto y) { return rawAt(2 - y, 1 - x); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    auto image = UIImage::imageWithCGImageScaleOrientation(raw, 1, c.orientation);
    ASSERT_EQ(image->size(), CGSizeMake(static_cast<double>(c.w), static_cast<double>(c.h)));
    auto out = drawn(image->size(), 1, [&](CGContext&) { image->drawAtPoint(CGPointZero); });
    for (std::size_t y = 0; y < c.h; ++y)
      for (std::size_t x = 0; x < c.w; ++x) EXPECT_EQ(at(out, x, y), c.expected(x, y)) << x << "," << y;
  }
}

TEST(ImageDrawing, DrawImageFollowsThePlatformSpaceAndFlippingMakesItUpright) {
  auto raw = numbered(2, 2);
  // In an image context (y down) the platform's drawImage shows the picture upside down ...
  auto plain = drawn({2, 2}, 1, [&](CGContext& ctx) { ctx.drawImage(CGRectMake(0, 0, 2, 2), raw); });
  EXPECT_EQ(at(plain, 0, 0), raw->pixelAt(0, 1));
  // ... and upright once the space is flipped.
  auto flipped = drawn({2, 2}, 1, [&](CGContext& ctx) {
    ctx.translateCTM(0, 2);
    ctx.scaleCTM(1, -1);
    ctx.drawImage(CGRectMake(0, 0, 2, 2), raw);
  });
  EXPECT_EQ(at(flipped, 0, 0), raw->pixelAt(0, 0));
  EXPECT_EQ(at(flipped, 1, 1), raw->pixelAt(1, 1));
  // A bitmap context has the platform's space: drawImage comes out upright there.
  auto bitmap = CGContext::createBitmap(2, 2);
  bitmap->drawImage(CGRectMake(0, 0, 2, 2), raw);
  EXPECT_EQ(bitmap->createImage()->pixelAt(1, 0), raw->pixelAt(1, 0));
}

TEST(ImageDrawing, ClipsRoundedShapesMasksAndBlendModes) {
  // A rounded clip: the corners stay empty, the middle of every edge is filled.
  auto rounded = drawn({20, 20}, 1, [](CGContext& ctx) {
    ctx.addPath(*UIBezierPath::bezierPathWithRoundedRectCornerRadius(CGRectMake(0, 0, 20, 20), 8));
    ctx.clip();
    ctx.setFillColorWithColor(UIColor::greenColor());
    ctx.fillRect(CGRectMake(0, 0, 20, 20));
  });
  EXPECT_EQ(at(rounded, 0, 0).a, 0);
  EXPECT_EQ(at(rounded, 19, 19).a, 0);
  EXPECT_EQ(at(rounded, 10, 0), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(at(rounded, 0, 10), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(at(rounded, 10, 10), (RGBA{0, 255, 0, 255}));

  // Even-odd: a frame of width 2.
  auto frame = drawn({10, 10}, 1, [](CGContext& ctx) {
    ctx.addRect(CGRectMake(0, 0, 10, 10));
    ctx.addRect(CGRectMake(2, 2, 6, 6));
    ctx.setFillColorWithColor(UIColor::blackColor());
    ctx.eoFillPath();
  });
  EXPECT_EQ(at(frame, 1, 5).a, 255);
  EXPECT_EQ(at(frame, 5, 5).a, 0);

  // Multiply tints; a mask image's alpha limits it; saved state comes back.
  std::vector<std::uint8_t> half(4 * 4 * 4, 0);
  for (std::size_t i = 0; i < 8; ++i) half[i * 4 + 3] = 255;  // the top two rows opaque
  auto mask = CGImage::createFromStraightRGBA(4, 4, half);
  auto tinted = drawn({4, 4}, 1, [&](CGContext& ctx) {
    ctx.setFillColorWithColor(UIColor::whiteColor());
    ctx.fillRect(CGRectMake(0, 0, 4, 4));
    ctx.saveGState();
    ctx.translateCTM(0, 4);
    ctx.scaleCTM(1, -1);
    ctx.clipToMask(CGRectMake(0, 0, 4, 4), mask);
    ctx.setBlendMode(kCGBlendModeMultiply);
    ctx.setFillColorWithColor(UIColor::colorWithRedGreenBlueAlpha(1, 0.5, 0, 1));
    ctx.fillRect(CGRectMake(0, 0, 4, 4));
    ctx.restoreGState();
    ctx.setFillColorWithColor(UIColor::blueColor());
    ctx.fillRect(CGRectMake(3, 3, 1, 1));  // not clipped any more
  });
  EXPECT_EQ(at(tinted, 0, 0), (RGBA{255, 128, 0, 255}));
  EXPECT_EQ(at(tinted, 0, 3), (RGBA{255, 255, 255, 255}));
  EXPECT_EQ(at(tinted, 3, 3), (RGBA{0, 0, 255, 255}));
}

TEST(ImageDrawing, PartsOfPixelImages) {
  auto raw = numbered(4, 3);
  auto part = CGImageCreateWithImageInRect(raw, CGRectMake(1, 1, 2, 5));  // cut at the image's edge
  ASSERT_TRUE(part);
  EXPECT_EQ(part->width(), 2u);
  EXPECT_EQ(part->height(), 2u);
  EXPECT_EQ(part->pixelAt(0, 0), raw->pixelAt(1, 1));
  EXPECT_EQ(CGImageCreateWithImageInRect(raw, CGRectMake(4, 0, 2, 2)), nullptr);
  EXPECT_EQ(CGImageCreateWithImageInRect(raw, CGRectMake(0, 0, NAN, 2)), nullptr);
  EXPECT_EQ(CGImageCreateWithImageInRect(nullptr, CGRectMake(0, 0, 1, 1)), nullptr);
}

TEST(ImageDrawing, InkBoundsHoldEveryPixelThatIsNotZero) {
  // Premultiplied bytes of a 5 x 4 image, all zero but the pixels listed.
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::size_t>> pixels;
    std::uint8_t red, alpha;
    bool opaque;
    CGImage::PixelRect ink;
  } cases[] = {
      {"all clear", {}, 0, 0, false, {0, 0, 0, 0}},
      {"one pixel", {{2, 1}}, 90, 128, false, {2, 1, 1, 1}},
      {"far apart", {{1, 3}, {4, 0}}, 90, 128, false, {1, 0, 4, 4}},
      {"a row's ends", {{0, 2}, {4, 2}}, 90, 128, false, {0, 2, 5, 1}},
      {"colour without alpha", {{3, 3}}, 9, 0, false, {3, 3, 1, 1}},  // puts colour down all the same
      {"opaque", {}, 0, 0, true, {0, 0, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes(5 * 4 * 4, 0);
    for (const auto& [x, y] : c.pixels) {
      bytes[(y * 5 + x) * 4] = c.red;
      bytes[(y * 5 + x) * 4 + 3] = c.alpha;
    }
    auto image = CGImage::createPremultiplied(5, 4, std::move(bytes), c.opaque);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->inkBounds(), c.ink);
  }
}

namespace {
// A picture with ink in its middle only (partly transparent, every pixel its own colour) and a
// clear margin round it; with `marked`, its corner pixels not quite clear, so that it has no clear
// margin at all.
CGImageRef inkInTheMiddle(bool marked) {
  constexpr std::size_t w = 120, h = 90;
  std::vector<std::uint8_t> px(w * h * 4, 0);
  for (std::size_t y = 30; y < 56; ++y)
    for (std::size_t x = 40; x < 71; ++x) {
      const auto a = static_cast<std::uint8_t>(60 + (x * 7 + y * 3) % 196);
      px[(y * w + x) * 4 + 0] = static_cast<std::uint8_t>(x * 5 % a);
      px[(y * w + x) * 4 + 1] = static_cast<std::uint8_t>(y * 9 % a);
      px[(y * w + x) * 4 + 2] = static_cast<std::uint8_t>((x + y) % a);
      px[(y * w + x) * 4 + 3] = a;
    }
  if (marked)
    for (std::size_t corner : {std::size_t{0}, w - 1, (h - 1) * w, h * w - 1}) px[corner * 4 + 3] = 1;
  return CGImage::createPremultiplied(w, h, std::move(px));
}

// A 160 x 160 context over a background of every pixel its own colour, with `image` drawn through
// `map` (pixel space to the context's, y down) at `alpha` in `blend`.
std::shared_ptr<UIImage> drawnOverBackground(const CGImageRef& image, const CGAffineTransform& map, CGFloat alpha,
                                             CGBlendMode blend = kCGBlendModeNormal) {
  return drawn({160, 160}, 1, [&](CGContext& ctx) {
    ctx.drawImage(CGRectMake(0, 0, 160, 160), numbered(16, 16));
    ctx.setAlpha(alpha);
    ctx.setBlendMode(blend);
    ctx.drawImageWithTransform(*image, map);
  });
}
}  // namespace

TEST(ImageDrawing, AnImageWithAClearMarginDrawsAsItsWholePicture) {
  // The image is drawn from its ink alone, and every pixel comes out as when the whole picture is
  // drawn (the same picture with its corners marked, so that it has no clear margin), but near
  // the marks: exactly where the map only places or flips it; where it scales, turns or shears
  // it, within the engine's fixed-point rounding of where it samples (a step or two in a few
  // pixels, as when the picture is moved by whole pixels). Maps that keep the scale, shrink it
  // (the engine then filters over more pixels), grow, turn, flip and shear it, at whole and
  // fractional offsets, over a background, partly transparent.
  const double turn = M_PI / 3;
  struct Case {
    const char* what;
    CGAffineTransform map;
    CGFloat alpha;
    bool exact;
  } cases[] = {
      {"placed", CGAffineTransformMakeTranslation(20, 30), 1, true},
      {"placed between pixels", CGAffineTransformMakeTranslation(20.4, 30.7), 0.6, true},
      {"flipped", CGAffineTransformMake(1, 0, 0, -1, 10, 140), 1, true},
      {"grown", CGAffineTransformMake(2.5, 0, 0, 2.5, -110, -70), 1, false},
      {"shrunk", CGAffineTransformMake(0.6, 0, 0, 0.6, 30.3, 20.5), 1, false},
      {"shrunk a lot", CGAffineTransformMake(0.3, 0, 0, 0.25, 50, 60), 0.8, false},
      {"turned", CGAffineTransformMake(std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 100.2, -20), 1,
       false},
      {"turned and grown", CGAffineTransformMake(1.3, 0.75, -0.75, 1.3, 60, -60), 0.9, false},
      {"sheared", CGAffineTransformMake(1, 0.2, 0.7, 0.9, -20, 10), 1, false},
  };
  const auto clearMargin = inkInTheMiddle(false), whole = inkInTheMiddle(true);
  const auto background = drawnOverBackground(whole, CGAffineTransformIdentity, 0);
  ASSERT_EQ(clearMargin->inkBounds(), (CGImage::PixelRect{40, 30, 31, 26}));
  ASSERT_EQ(whole->inkBounds(), (CGImage::PixelRect{0, 0, 120, 90}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto drawnFromInk = drawnOverBackground(clearMargin, c.map, c.alpha);
    const auto drawnWhole = drawnOverBackground(whole, c.map, c.alpha);
    // How far a marked corner's pixel reaches in the context: the engine's filter and a pixel.
    const double a = c.map.a, b = c.map.b, cc = c.map.c, d = c.map.d;
    const double stretch = std::sqrt(a * a + b * b + cc * cc + d * d);
    const double shrink = std::fabs(a * d - b * cc) / stretch;
    const double reach = (1 / shrink + 3) * stretch + 2;
    std::vector<CGPoint> marks;
    for (const CGPoint corner : {CGPointMake(0.5, 0.5), CGPointMake(119.5, 0.5), CGPointMake(0.5, 89.5),
                                 CGPointMake(119.5, 89.5)})
      marks.push_back(CGPointApplyAffineTransform(corner, c.map));
    int compared = 0, changed = 0, differing = 0;
    for (std::size_t y = 0; y < 160; ++y)
      for (std::size_t x = 0; x < 160; ++x) {
        const CGPoint centre = CGPointMake(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5);
        if (std::any_of(marks.begin(), marks.end(),
                        [&](CGPoint m) { return std::hypot(m.x - centre.x, m.y - centre.y) < reach; }))
          continue;
        ++compared;
        const RGBA fromInk = at(drawnFromInk, x, y), fromWhole = at(drawnWhole, x, y);
        if (fromInk != at(background, x, y)) ++changed;
        if (fromInk == fromWhole) continue;
        ++differing;
        ASSERT_FALSE(c.exact) << x << "," << y;
        ASSERT_TRUE(imagetest::near(fromInk, fromWhole, 2)) << x << "," << y;
      }
    EXPECT_GT(compared, 160 * 160 / 2);
    EXPECT_GT(changed, 50) << "the ink was drawn where it is compared";
    EXPECT_LE(differing, changed / 20);
  }

  // All clear: nothing put down; drawn as a copy, the clear picture replaces what was there.
  const auto clear = CGImage::createPremultiplied(120, 90, std::vector<std::uint8_t>(120 * 90 * 4, 0));
  for (const CGAffineTransform& map : {CGAffineTransformMakeTranslation(20, 30), CGAffineTransformMakeRotation(0.3)}) {
    const auto over = drawnOverBackground(clear, map, 1);
    EXPECT_EQ(over->CGImage()->premultipliedBytes(), background->CGImage()->premultipliedBytes());
  }
  const auto copied = drawnOverBackground(clearMargin, CGAffineTransformMakeTranslation(20, 30), 1, kCGBlendModeCopy);
  EXPECT_EQ(at(copied, 25, 35), RGBA{}) << "the clear margin copied too";
  EXPECT_EQ(at(copied, 15, 35), at(background, 15, 35)) << "outside the picture";
}

TEST(LayerRendering, BackgroundsSublayersImagesCornersAndHiddenViews) {
  platform::testkit::TestEnvironment env;
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 20, 10));
  root->setBackgroundColor(UIColor::redColor());
  auto child = std::make_shared<UIView>(CGRectMake(10, 0, 10, 10));
  child->setBackgroundColor(UIColor::blueColor());
  child->setAlpha(0.5);
  root->addSubview(child);
  auto hidden = std::make_shared<UIView>(CGRectMake(0, 0, 5, 5));
  hidden->setBackgroundColor(UIColor::greenColor());
  hidden->setHidden(true);
  root->addSubview(hidden);
  auto picture = std::make_shared<UIImageView>(CGRectMake(0, 5, 2, 2));
  picture->setImage(UIImage::imageWithCGImage(numbered(1, 1)));
  root->addSubview(picture);

  auto shot = drawn(root->bounds().size, 1, [&](CGContext& ctx) { root->layer()->renderInContext(ctx); });
  EXPECT_EQ(at(shot, 0, 0), (RGBA{255, 0, 0, 255})) << "the hidden view is not drawn";
  EXPECT_TRUE(imagetest::near(at(shot, 15, 5), RGBA{128, 0, 128, 255}, 1)) << "half blue over red";
  EXPECT_EQ(at(shot, 1, 6), (RGBA{1, 1, 7, 255})) << "the image view's picture, stretched";

  // Rounded corners clip the layer and what is inside it.
  root->layer()->setCornerRadius(5);
  root->layer()->setMasksToBounds(true);
  auto rounded = drawn(root->bounds().size, 1, [&](CGContext& ctx) { root->layer()->renderInContext(ctx); });
  EXPECT_EQ(at(rounded, 0, 0).a, 0);
  EXPECT_EQ(at(rounded, 19, 9).a, 0);
  EXPECT_EQ(at(rounded, 5, 2).a, 255);
}
