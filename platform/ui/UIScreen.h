#pragma once
// The handset's screen: its size in points and its scale (pixels per point). The size is a
// setting of the stand-in, so that a test or the demo can be any of the handsets the layouts
// were made for (320x480, 320x568, 375x667, 414x736); VELNORIA_SCREEN ("375x667@2") sets the
// size and scale the process starts with.
#include <memory>
#include <mutex>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

class UIScreen : public NSObject {
  VELNORIA_OBJECT(UIScreen, NSObject)
 public:
  static std::shared_ptr<UIScreen> mainScreen();

  // (0, 0, width, height) in points.
  CGRect bounds() const;
  CGFloat scale() const;

  // Changes the screen; views made later lay themselves out for the new size.
  void setSize(CGSize size);
  void setScale(CGFloat scale);

  UIScreen();

 private:
  mutable std::mutex m_;
  CGSize size_;
  CGFloat scale_;
};
