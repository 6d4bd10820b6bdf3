/*
 * Checks the UIImageX helpers on small made-up pictures whose pixels can be worked out by hand:
 * filling, fading, tinting, rounding, nine-slicing, cutting, turning, blurring, saving and
 * thumbnailing. A typical test builds a picture with halves or numbered, wraps it with uiImage,
 * calls a helper and reads single pixels back with at. The fixture supplies a resource folder and
 * a main screen scale of 2, on which the pixel counts in the blur and snapshot tests depend. Sizes
 * are in points while at takes pixels, so the two differ whenever an image's scale is not 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/NSFileManager+X.h"
#include "foundation/UIImage+X.h"
#include "platform/ui/Accelerate.h"
#include "platform/testing/TestEnvironment.h"
#include "tests/foundation/BlurredTheLongWay.h"
#include "tests/platform/ImageTestPixels.h"

using RGBA = CGImage::RGBA8;
using namespace UIImageX;

namespace {
using imagetest::blurredTheLongWay;
using imagetest::halves;
using imagetest::near;
using imagetest::numbered;

// The scale divides pixels into points: halves(4, 4) at scale 2 is an image of 2 × 2 points.
std::shared_ptr<UIImage> uiImage(const CGImageRef& cg, CGFloat scale = 1) {
  return UIImage::imageWithCGImageScaleOrientation(cg, scale, UIImageOrientationUp);
}

// Coordinates are pixels of the stored bitmap, whatever the scale or orientation. Neither pointer
// is checked, so a test has to know that the image exists and has pixels before calling this.
RGBA at(const std::shared_ptr<UIImage>& image, std::size_t x, std::size_t y) { return image->CGImage()->pixelAt(x, y); }

struct ImageFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  // Members are initialised in the order they are declared, so env has to stay above res, whose
  // value comes from it.
  std::string res = env.homeFolder() + "/resources";
  void SetUp() override {
    std::filesystem::create_directories(res);
    NSBundle::mainBundle()->setResourcePathForTesting(res);
    // Blur and snapshot results take their pixel density from this scale; with another value,
    // expectations such as 80 pixels for 40 points would no longer hold.
    UIScreen::mainScreen()->setScale(2);
  }
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the next line reads it. Binary mode keeps the image bytes unchanged.
  void write(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }
};

// A JPEG of the picture with the orientation entry, grown with comment segments to exactly `size` bytes.
std::string jpegOfSize(const CGImage& image, int orientation, std::size_t size) {
  // The encoded picture must not be longer than the requested size, and the gap must be either
  // zero or at least 4 bytes, the smallest comment segment. The callers ask for about 1 MiB from a
  // 40 × 20 picture, which leaves ample room.
  std::string jpeg = *platform::image::encodeJPEG(image, 0.9, orientation);
  // After the start marker and the orientation segment.
  const std::size_t at = 4 + ((static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]));
  std::size_t missing = size - jpeg.size();
  std::string padding;
  while (missing > 0) {
    // A segment is at most 65537 bytes: two for the marker and 65535, the largest value its
    // two-byte length can hold.
    std::size_t segment = std::min<std::size_t>(missing, 65537);
    // A rest of 1 to 3 bytes could not hold a marker and a length, so this segment leaves four
    // more bytes to the next. With 65539 missing, it becomes 65533 and the last one gets 6.
    if (missing - segment > 0 && missing - segment < 4) segment -= 4;
    // The stored length leaves out the marker but includes its own two bytes: a segment of 10
    // bytes stores 8 and carries 6 bytes of filler.
    const std::size_t length = segment - 2;
    // The length bytes are appended as single characters, so a zero byte is kept and does not end
    // the string.
    padding += std::string("\xFF\xFE") + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF);
    padding += std::string(segment - 4, 'p');
    missing -= segment;
  }
  jpeg.insert(at, padding);
  return jpeg;
}
}  // namespace

TEST_F(ImageFixture, AColourImageOfTheSizeAtScaleOne) {
  // Half alpha comes back as 128 beside a full red of 255, because the pixels are read as straight
  // colour, not multiplied by alpha. The tolerance of 1 allows for rounding 127.5.
  auto image = imageWithColorAndSize(UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 0.5), CGSizeMake(30, 20));
  ASSERT_TRUE(image && image->CGImage());
  EXPECT_EQ(image->size(), CGSizeMake(30, 20));
  EXPECT_EQ(image->scale(), 1);
  EXPECT_EQ(image->CGImage()->width(), 30u);
  // The first pixel, the last one and one in the middle, so a fill that stops short at an edge is
  // noticed.
  for (auto [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {29, 19}, {15, 10}})
    EXPECT_TRUE(near(at(image, x, y), {255, 0, 0, 128}, 1)) << x << "," << y;

  auto none = imageWithColorAndSize(UIColor::redColor(), CGSizeZero);
  ASSERT_TRUE(none) << "a zero size gives a zero-sized image, not none";
  EXPECT_EQ(none->size(), CGSizeZero);
  // A million points each way would be 10^12 pixels, or 4 × 10^12 bytes at four bytes a pixel.
  EXPECT_EQ(imageWithColorAndSize(UIColor::redColor(), CGSizeMake(1e6, 1e6)), nullptr) << "too large for pixels";
}

TEST_F(ImageFixture, FadedAndTintedCopies) {
  // 4 × 4 pixels at scale 2 are 2 × 2 points, and the copy is drawn at scale 1, so it also has
  // only 2 × 2 pixels.
  auto faded = imageWithImageAlpha(*uiImage(halves(4, 4), 2), 0.5);
  ASSERT_TRUE(faded);
  EXPECT_EQ(faded->size(), CGSizeMake(2, 2)) << "the image's size at scale 1";
  EXPECT_TRUE(near(at(faded, 0, 0), {255, 0, 0, 128}, 1));

  // White with a transparent top-left quarter, tinted orange: the tint only inside the shape.
  std::vector<std::uint8_t> px(4 * 4 * 4, 255);
  // Only the alpha byte, the fourth of each pixel, is cleared: for x = 1, y = 1 that is byte (1 ×
  // 4 + 1) × 4 + 3 = 23.
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t x = 0; x < 2; ++x) px[(y * 4 + x) * 4 + 3] = 0;
  auto shape = uiImage(CGImage::createFromStraightRGBA(4, 4, px));
  // The tint is drawn into the current context, so one has to be open first, and the result has to
  // be fetched before the context is ended.
  UIGraphicsBeginImageContext(CGSizeMake(4, 4));
  drawInRectColor(*shape, CGRectMake(0, 0, 4, 4), UIColor::colorWithRedGreenBlueAlpha(1, 0.5, 0, 1));
  auto tinted = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  EXPECT_TRUE(near(at(tinted, 3, 3), {255, 128, 0, 255}, 1));
  EXPECT_TRUE(near(at(tinted, 3, 0), {255, 128, 0, 255}, 1)) << "upright: the top right is inside";
  // Only alpha is compared, since the colour of a fully transparent pixel shows nothing.
  EXPECT_EQ(at(tinted, 0, 0).a, 0);
  drawInRectColor(*shape, CGRectMake(0, 0, 4, 4), UIColor::redColor());  // no context: nothing happens
}

TEST_F(ImageFixture, RoundedCornersCropToTheAspectAndKeepTheChosenSidesSquare) {
  // 40 × 20 cut to a square around its centre: columns 10 to 29, red then blue.
  auto source = uiImage(halves(40, 20));
  // Looks at the outermost pixel of a corner in the 20 × 20 result. With radius 6 its centre lies
  // 5.5 × √2, about 7.8, from the centre of the arc, so rounding leaves it less than opaque and
  // alpha 255 means a square corner.
  auto corner = [](const std::shared_ptr<UIImage>& img, bool right, bool bottom) {
    return at(img, right ? 19 : 0, bottom ? 19 : 0).a == 255;  // true: square
  };
  struct Case {
    // Flags for the sides whose corners stay square, combined with |; 0 rounds all four. Each flag
    // covers the two corners of its side, so bottom and top together leave nothing rounded.
    std::int64_t bits;
    bool tl, tr, bl, br;  // square corners
  } cases[] = {
      {0, false, false, false, false},
      {ZJImageCornerSquareRight, false, true, false, true},
      {ZJImageCornerSquareLeft, true, false, true, false},
      {ZJImageCornerSquareBottom, false, false, true, true},
      {ZJImageCornerSquareTop, true, true, false, false},
      {ZJImageCornerSquareBottom | ZJImageCornerSquareTop, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    // The reference size counts only as a proportion: 1 × 1 asks for a square, and the largest one
    // in 40 × 20 is 20 × 20.
    auto r = roundedCornersImageWithRefSizeAndCornerRadiusCornersType(*source, CGSizeMake(1, 1), 6, c.bits);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), CGSizeMake(20, 20));
    EXPECT_EQ(corner(r, false, false), c.tl);
    EXPECT_EQ(corner(r, true, false), c.tr);
    EXPECT_EQ(corner(r, false, true), c.bl);
    EXPECT_EQ(corner(r, true, true), c.br);
    // Result columns 9 and 10 are source columns 19 and 20, the last red and the first blue. Exact
    // colours show that the crop is centred and moves whole pixels without blending.
    EXPECT_EQ(at(r, 9, 10), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(at(r, 10, 10), (RGBA{0, 0, 255, 255}));
  }
  // A taller reference crops the height; a zero reference keeps the image's size.
  auto tall = roundedCornersImageWithRefSizeAndCornerRadiusCornersType(*source, CGSizeMake(4, 1), 2, 0);
  EXPECT_EQ(tall->size(), CGSizeMake(40, 10));
  // 8 × 6 pixels at scale 2 are 4 × 3 points, and the scale of 2 is carried over to the result.
  auto kept = roundedCornersImageWithRefSizeAndCornerRadiusCornersType(*uiImage(halves(8, 6), 2), CGSizeZero, 1, 0);
  EXPECT_EQ(kept->size(), CGSizeMake(4, 3));
  EXPECT_EQ(kept->scale(), 2);
}

TEST_F(ImageFixture, ResizableNamedImagesAndNineSlices) {
  write(res + "/bubble.png", *platform::image::encodePNG(*numbered(21, 30)));
  auto half = resizeableImageNamed("bubble");
  ASSERT_TRUE(half);
  // The default caps meet around a single stretchable pixel: top 15 and bottom 30 − 15 − 1 = 14,
  // left 10 and right 21 − 10 − 1 = 10.
  EXPECT_EQ(half->capInsets(), UIEdgeInsetsMake(15, 10, 14, 10));
  // Left and top are given, and the other two follow with one pixel between them: right 21 − 3 − 1
  // = 17, bottom 30 − 4 − 1 = 25.
  EXPECT_EQ(resizeableImageNamedCapLeftCapTop("bubble", 3, 4)->capInsets(), UIEdgeInsetsMake(4, 3, 25, 17));
  EXPECT_EQ(resizeableImageNamedCapInsets("bubble", UIEdgeInsetsMake(1, 2, 3, 4))->capInsets(), UIEdgeInsetsMake(1, 2, 3, 4));
  EXPECT_EQ(resizeableImageNamed(""), nullptr) << "nothing named";
  // An unknown name still gives an image, unlike an empty one. Its size is zero, so the same sum
  // yields 0 − 0 − 1 = −1 for bottom and right.
  EXPECT_EQ(resizeableImageNamed("absent")->capInsets(), UIEdgeInsetsMake(0, 0, -1, -1)) << "the empty fallback";

  // 3 × 3 pixels, one-point caps, redrawn to 7 × 5: corners kept, edges and centre stretched.
  auto raw = numbered(3, 3);
  auto nine = zj_stretchToImageWithCapInsetsNewSize(*uiImage(raw), UIEdgeInsetsMake(1, 1, 1, 1), CGSizeMake(7, 5));
  ASSERT_TRUE(nine);
  EXPECT_EQ(nine->size(), CGSizeMake(7, 5));
  // x and y are a pixel of the result, rx and ry the source pixel it must show. With caps of 1,
  // result columns 1 to 5 and rows 1 to 3 are the stretched middle, so both (3, 2) and (1, 3) come
  // from source pixel (1, 1).
  struct Probe {
    std::size_t x, y, rx, ry;
  } probes[] = {{0, 0, 0, 0}, {6, 0, 2, 0}, {0, 4, 0, 2}, {6, 4, 2, 2}, {3, 0, 1, 0},
                {0, 2, 0, 1}, {6, 2, 2, 1}, {3, 4, 1, 2}, {3, 2, 1, 1}, {1, 3, 1, 1}};
  for (const auto& p : probes) EXPECT_EQ(at(nine, p.x, p.y), raw->pixelAt(p.rx, p.ry)) << p.x << "," << p.y;
  // At scale 2 the pieces are cut from the pixels of the same points: the bottom-right corner
  // point is pixels 4 and 5 each way, drawn into one pixel (their mean).
  auto nine2 = zj_stretchToImageWithCapInsetsNewSize(*uiImage(numbered(6, 6), 2), UIEdgeInsetsMake(1, 1, 1, 1),
                                                     CGSizeMake(3, 3));
  EXPECT_EQ(at(nine2, 2, 2), (RGBA{46, 46, 7, 255}));
  // The top-left corner likewise averages pixels 0 and 1 each way.
  EXPECT_EQ(at(nine2, 0, 0), (RGBA{6, 6, 7, 255}));
}

TEST_F(ImageFixture, LoadingCuttingScalingAndTurning) {
  write(res + "/bubble.png", *platform::image::encodePNG(*numbered(21, 30)));
  auto scaled = imageNamedScale("bubble", 3);
  ASSERT_TRUE(scaled);
  // The file's 21 × 30 pixels are read at scale 3, which makes 7 × 10 points.
  EXPECT_EQ(scaled->size(), CGSizeMake(7, 10));
  EXPECT_EQ(imageNamedScale("absent", 3), nullptr) << "no pixels to wrap";
  auto part = imageNamedRect("bubble", CGRectMake(2, 3, 4, 5));
  EXPECT_EQ(part->size(), CGSizeMake(4, 5));
  EXPECT_EQ(at(part, 0, 0), numbered(21, 30)->pixelAt(2, 3));
  // The rectangle is clipped to the picture: from (20, 29) only the last column and the last row
  // remain, one pixel.
  EXPECT_EQ(imageWithContentsOfFileRect(res + "/bubble.png", CGRectMake(20, 29, 5, 5))->size(), CGSizeMake(1, 1));
  EXPECT_EQ(imageWithContentsOfFileRect(res + "/none.png", CGRectMake(0, 0, 5, 5)), nullptr);
  // Without a type the name alone still finds the PNG; a type that matches no file gives nothing.
  EXPECT_TRUE(imageWithFileInMainBundleOfType("bubble"));
  EXPECT_TRUE(imageWithFileInMainBundleOfType("bubble", "png"));
  EXPECT_EQ(imageWithFileInMainBundleOfType("bubble", "jpg"), nullptr);

  auto source = uiImage(halves(4, 2), 2);
  auto stretched = transformToSize(*source, CGSizeMake(8, 3));
  EXPECT_EQ(stretched->size(), CGSizeMake(8, 3));
  EXPECT_EQ(at(stretched, 0, 2), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(at(stretched, 7, 0), (RGBA{0, 0, 255, 255}));
  // The factor applies to the 4 × 2 pixels, not to the 2 × 1 points that scale 2 makes of them.
  auto halfSize = scaleImage(*source, 0.5);
  EXPECT_EQ(halfSize->size(), CGSizeMake(2, 1)) << "the pixels' size times the factor, at scale 1";
  EXPECT_EQ(halfSize->scale(), 1);

  // Stored 3 × 2, shown turned clockwise: the upright copy has the picture's pixels at scale 1.
  auto raw = numbered(3, 2);
  // Turned clockwise, upright pixel (x, y) is stored pixel (y, 1 − x): (0, 0) comes from (0, 1)
  // and (0, 2) from (2, 1). The scale of 2 does not reach the result, which is 2 × 3 points with
  // as many pixels.
  auto turned = UIImage::imageWithCGImageScaleOrientation(raw, 2, UIImageOrientationRight);
  auto up = imageRotateToUp(*turned);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->imageOrientation(), UIImageOrientationUp);
  EXPECT_EQ(up->size(), CGSizeMake(2, 3));
  EXPECT_EQ(at(up, 0, 0), raw->pixelAt(0, 1));
  EXPECT_EQ(at(up, 1, 0), raw->pixelAt(0, 0));
  EXPECT_EQ(at(up, 0, 2), raw->pixelAt(2, 1));
  // Mirroring swaps left and right only, so the first pixel is the last one of the stored top row.
  auto mirrored = imageRotateToUp(*UIImage::imageWithCGImageScaleOrientation(raw, 1, UIImageOrientationUpMirrored));
  EXPECT_EQ(at(mirrored, 0, 0), raw->pixelAt(2, 0));
  // The rectangle is measured on the upright picture, not the stored one. Pixel (1, 0) of the cut
  // is upright (1, 1), which is stored (1, 0).
  auto cut = getImageCutIntoRect(*turned, CGRectMake(0, 1, 2, 1));
  EXPECT_EQ(cut->size(), CGSizeMake(2, 1));
  EXPECT_EQ(at(cut, 1, 0), raw->pixelAt(1, 0));
  EXPECT_EQ(imageRotateToUp(*UIImage::imageWithSize({3, 3})), nullptr);
}

TEST_F(ImageFixture, ImageEffectsBlurSaturatesMasksAndTints) {
  // Main screen scale 2: the results have twice the pixels.
  auto edge = uiImage(halves(40, 40));
  auto blurred = blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(*edge, 2, nullptr, 1, nullptr);
  ASSERT_TRUE(blurred);
  EXPECT_EQ(blurred->size(), CGSizeMake(40, 40));
  EXPECT_EQ(blurred->CGImage()->width(), 80u);
  // The colours meet at pixel 40, so this one is 38 pixels away and must stay almost pure red.
  EXPECT_TRUE(near(at(blurred, 2, 40), {255, 0, 0, 255}, 2)) << "far from the edge";
  const RGBA mid = at(blurred, 40, 40);
  EXPECT_GT(mid.r, 60);
  EXPECT_GT(mid.b, 60) << "red and blue mixed at the edge";

  // Blur with the saturation taken away: grey by the red luma weight (0.2126); masked to the top half.
  auto red = uiImage(CGImage::createFromStraightRGBA(4, 4, std::vector<std::uint8_t>(64, 255)));
  std::vector<std::uint8_t> top(4 * 4 * 4, 0);
  // Eight pixels are the top two rows of the 4 × 4 mask. At twice the pixels they cover result
  // rows 0 to 3, so row 1 is inside and row 6 outside.
  for (std::size_t i = 0; i < 8; ++i) top[i * 4 + 3] = 255;
  auto onlyRed = imageWithColorAndSize(UIColor::redColor(), CGSizeMake(4, 4));
  auto mask = uiImage(CGImage::createFromStraightRGBA(4, 4, top));
  auto grey = blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(*onlyRed, 0.5, nullptr, 0, mask);
  ASSERT_TRUE(grey);
  // 0.2126 × 255 is about 54.2, the same in all three channels once saturation is gone.
  EXPECT_TRUE(near(at(grey, 3, 1), {54, 54, 54, 255}, 1));
  EXPECT_EQ(at(grey, 3, 6), (RGBA{255, 0, 0, 255})) << "outside the mask";
  // Saturation alone changes nothing: the effect is laid over the image only with a blur.
  auto same = blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(*onlyRed, 0, nullptr, 0, nullptr);
  EXPECT_EQ(at(same, 3, 3), (RGBA{255, 0, 0, 255}));
  // A tint covers the whole.
  auto tinted = blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(
      *onlyRed, 0, UIColor::colorWithWhiteAlpha(1, 0.5), 1, nullptr);
  // Half-transparent white over red leaves red at 255 and lifts green and blue to 0.5 × 255, about
  // 128.
  EXPECT_TRUE(near(at(tinted, 0, 0), {255, 128, 128, 255}, 1));
  // Refusals.
  EXPECT_EQ(blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(*uiImage(halves(1, 1), 2), 3, nullptr, 1, nullptr),
            nullptr)
      << "under one point";
  EXPECT_EQ(blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(*UIImage::imageWithSize({5, 5}), 3, nullptr, 1, nullptr),
            nullptr);
  EXPECT_EQ(blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(*red, 3, nullptr, 1, UIImage::imageWithSize({4, 4})),
            nullptr)
      << "a mask without pixels";
}

TEST_F(ImageFixture, ImageEffectsComeOutAsDrawnTheLongWay) {
  // A picture with every pixel its own colour, opaque and partly transparent, at the screen's
  // scale (its pixels the effect's one for one) and at another; blurred and desaturated, masked
  // to its top half, tinted.
  std::vector<std::uint8_t> px;
  // Red depends only on x and green only on y, and their largest values, 245 and 232, fit a byte
  // without wrapping, so no two pixels share a colour. Alpha runs from 100 to 164.
  for (std::size_t y = 0; y < 30; ++y)
    for (std::size_t x = 0; x < 36; ++x)
      px.insert(px.end(), {static_cast<std::uint8_t>(7 * x), static_cast<std::uint8_t>(8 * y),
                           static_cast<std::uint8_t>(x * y % 256), static_cast<std::uint8_t>(100 + (x + y) % 156)});
  const auto opaque = CGImage::createFromStraightRGBA(36, 30, px, true);
  const auto seeThrough = CGImage::createFromStraightRGBA(36, 30, px);
  std::vector<std::uint8_t> top(18 * 15 * 4, 0);
  // The mask has the 18 × 15 points of the picture at scale 2, and its first seven rows are
  // opaque.
  for (std::size_t i = 0; i < 18 * 7; ++i) top[i * 4 + 3] = 255;
  const auto mask = uiImage(CGImage::createFromStraightRGBA(18, 15, top), 1);
  const auto tint = UIColor::colorWithWhiteAlpha(0.97, 0.82);
  struct Case {
    const char* what;
    std::shared_ptr<UIImage> image;
    std::shared_ptr<UIImage> mask;
    std::shared_ptr<UIColor> tint;
  } cases[] = {
      {"opaque, at the screen's scale", uiImage(opaque, 2), nullptr, tint},
      {"opaque, masked", uiImage(opaque, 2), mask, nullptr},
      {"partly transparent", uiImage(seeThrough, 2), nullptr, tint},
      {"at another scale", uiImage(opaque, 1), nullptr, tint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto made = blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage(*c.image, 3, c.tint, 1.8, c.mask);
    const auto expected = blurredTheLongWay(*c.image, 3, c.tint, 1.8, c.mask);
    ASSERT_TRUE(made && expected);
    EXPECT_EQ(made->size(), expected->size());
    // The bytes must match exactly, with no tolerance. A shortcut in the effect that rounds
    // differently from the step-by-step drawing in blurredTheLongWay therefore fails here.
    EXPECT_EQ(made->CGImage()->premultipliedBytes(), expected->CGImage()->premultipliedBytes());
  }
}

TEST_F(ImageFixture, SnapshotsAndTheSnapshotBlurWhoseSmallLevelsLeaveItUnblurred) {
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 40, 20));
  view->setBackgroundColor(UIColor::whiteColor());
  view->setOpaque(true);
  // Covers the left half, which puts a hard edge at x = 20 points: between pixels 39 and 40 at
  // scale 2, between 19 and 20 at scale 1.
  auto black = std::make_shared<UIView>(CGRectMake(0, 0, 20, 20));
  black->setBackgroundColor(UIColor::blackColor());
  view->addSubview(black);

  auto shot = imageWithView(*view);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->size(), CGSizeMake(40, 20));
  EXPECT_EQ(shot->scale(), 2) << "the main screen's scale";
  EXPECT_TRUE(shot->CGImage()->isOpaque());
  EXPECT_EQ(at(shot, 39, 39), (RGBA{0, 0, 0, 255}));
  EXPECT_EQ(at(shot, 40, 0), (RGBA{255, 255, 255, 255}));

  struct Case {
    double level;
    bool blurred;
  } cases[] = {{0.1, true}, {0.0299, false}, {0.01, false}, {0, false}, {1.5, true}, {-1, true}, {NAN, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // The scale of 1 passed here overrides the screen's 2, so the result is 40 pixels wide, not
    // 80.
    auto b = blurImageWithViewScaleBlurLevel(*view, 1, c.level);
    ASSERT_TRUE(b && b->CGImage());
    EXPECT_EQ(b->CGImage()->width(), 40u);
    const RGBA left = at(b, 19, 10), right = at(b, 20, 10);
    if (c.blurred) {
      // Only the direction is checked, since the amount of mixing differs with the level: black
      // must have gained some white and white lost some.
      EXPECT_GT(left.r, 0);
      EXPECT_LT(right.r, 255);
    } else {
      EXPECT_EQ(left, (RGBA{0, 0, 0, 255}));
      EXPECT_EQ(right, (RGBA{255, 255, 255, 255}));
    }
  }
  // A level above 1 blurs with the side 49, wider than the side 9 of level 0.1.
  EXPECT_GT(at(blurImageWithViewScaleBlurLevel(*view, 1, 2), 10, 10).r, at(blurImageWithViewScaleBlurLevel(*view, 1, 0.1), 10, 10).r);
}

TEST_F(ImageFixture, TheWeightedRedrawBlurSpreadsSixPointsEachWay) {
  std::vector<std::uint8_t> px(20 * 4, 0);
  for (std::size_t x = 0; x < 20; ++x) px[x * 4 + 3] = 255;
  // Byte 40 is the red channel of pixel 10; the rest of the row is opaque black.
  px[10 * 4] = 255;  // one red column at x = 10
  auto line = uiImage(CGImage::createFromStraightRGBA(20, 1, px));
  auto blurred = imageWithGaussianBlur9(*line);
  ASSERT_TRUE(blurred);
  EXPECT_EQ(blurred->size(), CGSizeMake(20, 1));
  // Brightness has to fall with distance, from column 10 to 11 to 14, still show at 16, six points
  // away, and be gone at 17.
  EXPECT_GT(at(blurred, 10, 0).r, at(blurred, 11, 0).r);
  EXPECT_GT(at(blurred, 11, 0).r, at(blurred, 14, 0).r);
  EXPECT_GT(at(blurred, 16, 0).r, 0);
  EXPECT_EQ(at(blurred, 17, 0).r, 0) << "seven points away";
}

TEST_F(ImageFixture, PNGFilesInDocumentsAndJPEGFilesAnywhere) {
  auto image = uiImage(numbered(5, 4));
  ASSERT_TRUE(writeToFileInDomain(*image, "avatar.png"));
  auto back = imageWithFileInDomain("avatar.png");
  ASSERT_TRUE(back);
  // PNG loses nothing, so the bytes must come back identical.
  EXPECT_EQ(back->CGImage()->premultipliedBytes(), image->CGImage()->premultipliedBytes());
  EXPECT_FALSE(writeToFile(*UIImage::imageWithSize({2, 2}), res + "/empty.png")) << "no PNG data";
  EXPECT_FALSE(writeToFile(*image, res + "/no/such/folder/a.png"));
  EXPECT_EQ(imageWithFileInDomain("absent.png"), nullptr);

  // The picture written is the one passed as the argument, not the receiver. The call returns
  // nothing, so success is checked by loading the file again.
  writeCGImageRefToFilePath(*image, halves(6, 6), res + "/out.jpg");
  ASSERT_TRUE(UIImage::imageWithContentsOfFile(res + "/out.jpg"));
  writeCGImageRefToFilePath(*image, halves(6, 6), res + "/no/such/folder/out.jpg");  // nothing, no failure
  // The failed write must not have created the folders on its way either.
  EXPECT_FALSE(std::filesystem::exists(res + "/no"));
}

TEST_F(ImageFixture, ReductionFactorsByFileSize) {
  constexpr std::uint64_t MiB = 1048576;
  struct Case {
    // Each limit belongs to the larger factor: 2 MiB − 1 still gives 1, exactly 2 MiB gives 2. The
    // pairs at 2, 4 and 90 MiB test both sides of the step.
    std::uint64_t size, factor;
  } cases[] = {{0, 1},           {2 * MiB - 1, 1},  {2 * MiB, 2},      {4 * MiB - 1, 2},  {4 * MiB, 3},
               {5 * MiB, 4},     {8 * MiB, 5},      {12 * MiB, 6},     {16 * MiB, 7},     {20 * MiB, 8},
               {25 * MiB, 10},   {30 * MiB, 16},    {50 * MiB, 30},    {90 * MiB - 1, 30}, {90 * MiB, 100}};
  auto receiver = UIImage::imageWithSize({1, 1});
  const std::string path = res + "/sized.bin";
  for (const auto& c : cases) {
    // resize_file needs an existing file, so an empty one is created first; truncating also drops
    // the previous case's length.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(path, c.size);  // sparse: no real bytes written
    EXPECT_EQ(getImageScaleX(*receiver, path), c.factor) << c.size;
  }
  // A missing file counts as factor 1, no reduction.
  EXPECT_EQ(getImageScaleX(*receiver, res + "/absent"), 1u);
}

TEST_F(ImageFixture, ThumbnailsLoadFilesUpToOneMebibyteWholeAndLargerOnesReducedAndUpright) {
  auto receiver = UIImage::imageWithSize({1, 1});
  // Stored 40 × 20, to be shown turned clockwise (20 × 40).
  const std::string exact = jpegOfSize(*halves(40, 20), 6, kWholeFileLimit);
  const std::string oneMore = jpegOfSize(*halves(40, 20), 6, kWholeFileLimit + 1);
  ASSERT_EQ(exact.size(), 1048576u);
  write(res + "/exact.jpg", exact);
  write(res + "/more.jpg", oneMore);

  auto whole = getThumbnailFromPathThumbnailSizeSavePath(*receiver, res + "/exact.jpg", CGSizeZero, std::nullopt);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->imageOrientation(), UIImageOrientationRight) << "loaded whole: the orientation stays an attribute";
  EXPECT_EQ(whole->CGImage()->width(), 40u);

  auto source = CGImageSource::createWithURL(res + "/more.jpg");
  // The stored size, before the orientation is applied; the thumbnail below has width and height
  // swapped.
  EXPECT_EQ(getCGImageSize(*receiver, source), CGSizeMake(40, 20));
  // The longer side, 40, divided by the factor for the file's size.
  EXPECT_EQ(getMaxPixelsPath(*receiver, source, res + "/more.jpg"), 40u) << "factor 1 below 2 MiB";
  EXPECT_EQ(getCGImageSize(*receiver, CGImageSource::createWithData("nothing")), CGSizeZero);
  EXPECT_EQ(getCGImageSize(*receiver, nullptr), CGSizeZero);

  auto thumb = getThumbnailFromPathThumbnailSizeSavePath(*receiver, res + "/more.jpg", CGSizeZero, res + "/thumb.jpg");
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->imageOrientation(), UIImageOrientationUp) << "through a thumbnail: turned upright";
  EXPECT_EQ(thumb->CGImage()->width(), 20u);
  EXPECT_EQ(thumb->CGImage()->height(), 40u);
  // The stored left half is red and becomes the top after the clockwise turn. The wide tolerance
  // of 10 allows for JPEG loss.
  EXPECT_TRUE(near(at(thumb, 10, 2), {255, 0, 0, 255}, 10));
  auto saved = UIImage::imageWithContentsOfFile(res + "/thumb.jpg");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), CGSizeMake(20, 40));

  // A large file that is not an image, and no file at all.
  write(res + "/junk.jpg", std::string(kWholeFileLimit + 10, 'j'));
  EXPECT_EQ(getThumbnailFromPathThumbnailSizeSavePath(*receiver, res + "/junk.jpg", CGSizeZero, res + "/t2.jpg"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(res + "/t2.jpg"));
  EXPECT_EQ(getThumbnailFromPathThumbnailSizeSavePath(*receiver, res + "/absent.jpg", CGSizeZero, std::nullopt), nullptr);
}
