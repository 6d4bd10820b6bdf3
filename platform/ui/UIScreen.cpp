#include "platform/ui/UIScreen.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr CGSize kDefaultSize{375, 667};
constexpr CGFloat kDefaultScale = 2;

// "WxH" or "WxH@S"; anything else keeps the defaults.
void readSetting(CGSize* size, CGFloat* scale) {
  *size = kDefaultSize;
  *scale = kDefaultScale;
  const char* v = std::getenv("VELNORIA_SCREEN");
  if (!v) return;
  double w = 0, h = 0, s = 0;
  int n = std::sscanf(v, "%lfx%lf@%lf", &w, &h, &s);
  if (n >= 2 && w > 0 && h > 0 && w < 100000 && h < 100000) *size = CGSizeMake(w, h);
  if (n == 3 && s > 0 && s <= 4) *scale = s;
}
}  // namespace

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
  static auto* s = new std::shared_ptr<UIScreen>(std::make_shared<UIScreen>());
  return *s;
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
  if (!(size.width > 0 && size.height > 0)) return;
  std::lock_guard<std::mutex> g(m_);
  size_ = size;
}

void UIScreen::setScale(CGFloat scale) {
  if (!(scale > 0)) return;
  std::lock_guard<std::mutex> g(m_);
  scale_ = scale;
}

void UIScreen::resetForTesting() {
  std::lock_guard<std::mutex> g(m_);
  readSetting(&size_, &scale_);
}
