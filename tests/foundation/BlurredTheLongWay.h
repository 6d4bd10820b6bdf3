#pragma once
// The blur of UIImageX (blurImageWithRadiusTintColorSaturationDeltaFactorMaskImage) made the long
// way, for the tests that hold its shorter ways to it.
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/ui/Accelerate.h"
#include "platform/ui/UIKit.h"

namespace imagetest {

// The effect made the long way, drawing through image contexts at every step as the helper's
// description goes: the image drawn into a clear context, the blur's three box passes and the
// saturation matrix between that and a second one, the result laid over the image (masked) in a
// third, then the tint.
inline std::shared_ptr<UIImage> blurredTheLongWay(const UIImage& image, CGFloat radius,
                                                  const std::shared_ptr<UIColor>& tint, CGFloat saturation,
                                                  const std::shared_ptr<UIImage>& mask) {
  const CGSize size = image.size();
  const CGRect rect{CGPointZero, size};
  const CGFloat scale = UIScreen::mainScreen()->scale();
  auto upright = [&](CGContext& ctx) {
    ctx.scaleCTM(1, -1);
    ctx.translateCTM(0, -size.height);
  };
  auto buffer = [](CGContext& ctx) { return vImage_Buffer{ctx.data(), ctx.height(), ctx.width(), ctx.bytesPerRow()}; };
  UIGraphicsBeginImageContextWithOptions(size, false, scale);
  auto input = UIGraphicsGetCurrentContext();
  upright(*input);
  input->drawImage(rect, image.CGImage());
  UIGraphicsBeginImageContextWithOptions(size, false, scale);
  auto output = UIGraphicsGetCurrentContext();
  vImage_Buffer in = buffer(*input), out = buffer(*output);
  auto side = static_cast<std::uint32_t>(std::floor(radius * scale * 3.0 * std::sqrt(2 * M_PI) / 4 + 0.5));
  side += side % 2 == 0;
  for (int pass = 0; pass < 3; ++pass) {
    vImageBoxConvolve_ARGB8888(&in, &out, side, side, kvImageEdgeExtend);
    std::swap(in, out);
  }
  const double s = saturation;
  const double m[16] = {0.0722 + 0.9278 * s, 0.0722 - 0.0722 * s, 0.0722 - 0.0722 * s, 0,
                        0.7152 - 0.7152 * s, 0.7152 + 0.2848 * s, 0.7152 - 0.7152 * s, 0,
                        0.2126 - 0.2126 * s, 0.2126 - 0.2126 * s, 0.2126 + 0.7873 * s, 0,
                        0,                   0,                   0,                   1};
  std::int16_t fixed[16];
  for (int i = 0; i < 16; ++i) fixed[i] = static_cast<std::int16_t>(std::lround(m[i] * 256));
  vImageMatrixMultiply_ARGB8888(&in, &out, fixed, 256, kvImageNoFlags);
  auto effect = (out.data == input->data() ? input : output)->createImage();
  UIGraphicsEndImageContext();
  UIGraphicsEndImageContext();
  UIGraphicsBeginImageContextWithOptions(size, false, scale);
  auto result = UIGraphicsGetCurrentContext();
  upright(*result);
  result->drawImage(rect, image.CGImage());
  result->saveGState();
  if (mask) result->clipToMask(rect, mask->CGImage());
  result->drawImage(rect, effect);
  result->restoreGState();
  if (tint) {
    result->setFillColorWithColor(tint);
    result->fillRect(rect);
  }
  auto made = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return made;
}

}  // namespace imagetest
