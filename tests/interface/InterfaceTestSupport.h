#pragma once
// What the interface tests share: the process-wide categories installed before the first test,
// as the program installs them before its first window, and pixel readings of images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/Foundation.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

namespace interfacetest {

// The pixel at a point of the image (in points, at the image's scale), straight components.
inline CGImage::RGBA8 pixelAtPoint(const UIImage& image, double x, double y) {
  const double s = image.scale();
  return image.CGImage()->pixelAt(static_cast<std::size_t>(x * s), static_cast<std::size_t>(y * s));
}

inline bool near(CGImage::RGBA8 p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

inline std::string describe(CGImage::RGBA8 p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
         std::to_string(p.a) + ")";
}

// A plain view of one colour.
inline std::shared_ptr<UIView> colouredView(const CGRect& frame, std::shared_ptr<UIColor> colour) {
  auto v = std::make_shared<UIView>(frame);
  v->setBackgroundColor(std::move(colour));
  return v;
}

}  // namespace interfacetest
