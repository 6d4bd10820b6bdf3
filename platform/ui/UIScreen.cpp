/*
 * Serves one shared screen whose size and scale are read from the device state at construction and
 * may be changed afterwards. A mutex guards both values, since readers and setters may be on
 * different threads.
 */
#include "platform/ui/UIScreen.h"

#include "platform/home/SharedObject.h"
#include "platform/device/DeviceState.h"

#include <cstdio>
#include <cstdlib>

namespace {
// The screen the device state names (VELNORIA_SCREEN, "WxH[@S]", default 375x667@2).
void readSetting(CGSize* size, CGFloat* scale) {
  auto [w, h] = platform::device::DeviceState::screenSize();
  *size = CGSizeMake(w, h);
  *scale = platform::device::DeviceState::screenScale();
}
}  // namespace

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
  static auto& slot = platform::SharedObject<UIScreen>::make();
  return slot.get();
}

UIScreen::UIScreen() { readSetting(&size_, &scale_); }

CGRect UIScreen::bounds() const {
  std::lock_guard<std::mutex> g(m_);
  return CGRect{CGPointZero, size_};
}

CGFloat UIScreen::scale() const {
  std::lock_guard<std::mutex> g(m_);
  return scale_;
}

void UIScreen::setSize(CGSize size) {
  // The negated test refuses NaN as well as zero and negative sizes; the old size then stays.
  if (!(size.width > 0 && size.height > 0)) return;
  std::lock_guard<std::mutex> g(m_);
  size_ = size;
}

void UIScreen::setScale(CGFloat scale) {
  if (!(scale > 0)) return;
  std::lock_guard<std::mutex> g(m_);
  scale_ = scale;
}
