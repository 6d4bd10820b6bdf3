#pragma once
// Pictures and comparisons for the image tests.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ui/CGImage.h"

namespace imagetest {

// Every pixel its own colour: red = 10 x + 1, green = 10 y + 1, blue 7, opaque.
inline CGImageRef numbered(std::size_t w, std::size_t h) {
  std::vector<std::uint8_t> px;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      px.insert(px.end(), {static_cast<std::uint8_t>(10 * x + 1), static_cast<std::uint8_t>(10 * y + 1), 7, 255});
  return CGImage::createFromStraightRGBA(w, h, std::move(px));
}

// The left half red, the right half blue; with alpha, the top row half transparent.
inline CGImageRef halves(std::size_t w, std::size_t h, bool withAlpha = false) {
  std::vector<std::uint8_t> px;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const bool left = x < w / 2;
      px.insert(px.end(), {static_cast<std::uint8_t>(left ? 255 : 0), 0, static_cast<std::uint8_t>(left ? 0 : 255),
                           static_cast<std::uint8_t>(withAlpha && y == 0 ? 128 : 255)});
    }
  return CGImage::createFromStraightRGBA(w, h, std::move(px), !withAlpha);
}

// Each component within the tolerance.
inline bool near(CGImage::RGBA8 a, CGImage::RGBA8 b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         std::abs(a.a - b.a) <= tolerance;
}

}  // namespace imagetest
