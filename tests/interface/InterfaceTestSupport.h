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

// An application delegate that only has a window, reached by message name as the library does.
class TestAppDelegate : public NSObject {
  VELNORIA_OBJECT(TestAppDelegate, NSObject)
 public:
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIWindow> windowMessage() { return window; }
  static void registerMethods(platform::MethodTable<TestAppDelegate>& t) {
    t.method("window", &TestAppDelegate::windowMessage);
  }
};

// A controller known by its title.
inline std::shared_ptr<UIViewController> named(const std::string& title) {
  auto vc = std::make_shared<UIViewController>();
  vc->setTitle(title);
  return vc;
}

// The title of a controller, "nil" for none.
inline std::string titleOf(const Id& object) {
  auto vc = cast<UIViewController>(object);
  return vc ? vc->title() : "nil";
}

// A plain view of one colour.
inline std::shared_ptr<UIView> colouredView(const CGRect& frame, std::shared_ptr<UIColor> colour) {
  auto v = std::make_shared<UIView>(frame);
  v->setBackgroundColor(std::move(colour));
  return v;
}

}  // namespace interfacetest
