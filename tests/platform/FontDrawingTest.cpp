// The application's font, "Source Han Sans CN", drawn: labels in it paint the glyphs of the
// installed CJK face (Noto Sans CJK SC), not missing-glyph boxes or a Latin face's stand-ins.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {

constexpr CGFloat kScale = 2;

// The box (in pixels) of the dark pixels of a label drawn over white, and their count.
struct Ink {
  long x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  std::size_t pixels = 0;
  CGImageRef image;
  long width() const { return x0 < 0 ? 0 : x1 - x0 + 1; }
  long height() const { return y0 < 0 ? 0 : y1 - y0 + 1; }
  bool dark(long x, long y) const {
    const auto p = image->pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    return p.r < 128 && p.g < 128 && p.b < 128;
  }
};

Ink drawLabel(const std::string& text, CGFloat size, CGRect* labelFrame = nullptr) {
  auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 80));
  root->setBackgroundColor(UIColor::whiteColor());
  auto label = std::make_shared<UILabel>(CGRectMake(20, 10, 260, 60));
  label->setFont(UIFont::fontWithNameSize("Source Han Sans CN", size));
  label->setTextColor(UIColor::blackColor());
  label->setText(text);
  root->addSubview(label);
  if (labelFrame) *labelFrame = label->frame();
  UIGraphicsBeginImageContextWithOptions(root->bounds().size, true, kScale);
  root->layer()->renderInContext(*UIGraphicsGetCurrentContext());
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  Ink ink;
  ink.image = image->CGImage();
  for (long y = 0; y < static_cast<long>(ink.image->height()); ++y)
    for (long x = 0; x < static_cast<long>(ink.image->width()); ++x) {
      if (!ink.dark(x, y)) continue;
      ++ink.pixels;
      if (ink.x0 < 0 || x < ink.x0) ink.x0 = x;
      if (ink.y0 < 0 || y < ink.y0) ink.y0 = y;
      if (x > ink.x1) ink.x1 = x;
      if (y > ink.y1) ink.y1 = y;
    }
  return ink;
}

// Characters set one after another from the left on one baseline, drawn into a bitmap context
// of their own on the calling thread (y down, as text is drawn); the context's pixels.
std::vector<std::uint8_t> drawCharacters(const UIFont& font, std::u32string_view text) {
  constexpr std::size_t kWidth = 1200, kHeight = 60;
  auto context = CGContext::createBitmap(kWidth, kHeight);
  context->scaleCTM(1, -1);
  context->translateCTM(0, -static_cast<CGFloat>(kHeight));
  context->setFillColor(0, 0, 0, 1);
  std::vector<CGPoint> at;
  CGFloat x = 2;
  for (char32_t c : text) {
    at.push_back({x, 40});
    x += font.advanceOfCharacter(c);
  }
  context->showCharactersAtPositions(font, text, at.data());
  const std::uint8_t* pixels = context->data();
  return {pixels, pixels + kWidth * kHeight * 4};
}

std::size_t inkedPixels(const std::vector<std::uint8_t>& bgra) {
  std::size_t n = 0;
  for (std::size_t i = 3; i < bgra.size(); i += 4) n += bgra[i] != 0;
  return n;
}

}  // namespace

TEST(ApplicationFont, ResolvesToTheInstalledCJKFace) {
  auto font = UIFont::fontWithNameSize("Source Han Sans CN", 20);
  EXPECT_EQ(font->faceFamilyName(), "Noto Sans CJK SC");
  std::string file;
  int index = -1;
  ASSERT_TRUE(font->faceFile(&file, &index));
  EXPECT_NE(file.find("NotoSansCJK"), std::string::npos) << file;
  for (char32_t c : {U'墨', U'桥', U'速', U'一', U'口'}) EXPECT_NE(font->glyphOfCharacter(c), 0u) << static_cast<int>(c);
}

TEST(ApplicationFont, AChineseLabelIsDrawnWithTheFacesGlyphs) {
  TestEnvironment env;
  constexpr CGFloat size = 40;
  // "一" is one horizontal stroke: flat and nearly an em wide. A missing-glyph box would be as
  // tall as it is wide.
  const Ink one = drawLabel("一", size);
  ASSERT_GT(one.pixels, 0u);
  EXPECT_GT(one.width(), size * kScale * 0.7);
  EXPECT_LT(one.height(), one.width() / 5);
  // "口" is a frame: ink all round, none in the middle.
  const Ink mouth = drawLabel("口", size);
  ASSERT_GT(mouth.pixels, 0u);
  EXPECT_GT(mouth.height(), size * kScale * 0.6);
  EXPECT_FALSE(mouth.dark((mouth.x0 + mouth.x1) / 2, (mouth.y0 + mouth.y1) / 2));
  // A line of four ideographs: four ems of glyphs, inside the label.
  CGRect frame;
  const Ink line = drawLabel("网络测速", size / 2, &frame);
  EXPECT_NEAR(static_cast<double>(line.width()), 4 * size / 2 * kScale, size / 2 * kScale * 0.3);
  EXPECT_GE(line.x0, frame.origin.x * kScale);
  EXPECT_LE(line.x1, CGRectGetMaxX(frame) * kScale);
  EXPECT_GE(line.y0, frame.origin.y * kScale);
  EXPECT_LE(line.y1, CGRectGetMaxY(frame) * kScale);
}

// Measuring and drawing share one face per font file: threads that measure and draw at once,
// with glyphs none of them has used before, in both weights, get what one thread alone gets.
TEST(ApplicationFont, ThreadsMeasureAndDrawWithTheSharedFaces) {
  const auto regular = UIFont::fontWithNameSize("Source Han Sans CN", 24);
  const std::u32string common = U"网络测速一口";
  const std::vector<std::uint8_t> alone = drawCharacters(*regular, common);
  ASSERT_GT(inkedPixels(alone), 0u);
  constexpr int kThreads = 4, kOwn = 40;
  std::vector<std::vector<std::uint8_t>> commonPictures(kThreads), ownPictures(kThreads);
  std::vector<CGFloat> ownWidths(kThreads), ownSizes(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Ideographs of a block the other tests leave alone, different on every thread; every
      // other thread in the bold weight.
      std::u32string own;
      for (int k = 0; k < kOwn; ++k) own += static_cast<char32_t>(0x5000 + i * kOwn + k);
      ownSizes[i] = 17 + i;
      const auto font = UIFont::fontWithNameSize(i % 2 ? "Source Han Sans CN Bold" : "Source Han Sans CN", ownSizes[i]);
      CGFloat width = 0;
      for (char32_t c : own) width += font->advanceOfCharacter(c);
      ownWidths[i] = width;
      ownPictures[i] = drawCharacters(*font, own);
      commonPictures[i] = drawCharacters(*regular, common);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    // Every ideograph of the face is one em wide.
    EXPECT_NEAR(ownWidths[i], kOwn * ownSizes[i], 1e-6) << "thread " << i;
    EXPECT_GT(inkedPixels(ownPictures[i]), static_cast<std::size_t>(kOwn * 20)) << "thread " << i;
    EXPECT_TRUE(commonPictures[i] == alone) << "thread " << i;
  }
}
