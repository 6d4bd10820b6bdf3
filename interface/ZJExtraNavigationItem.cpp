/*
 * Makes copies of title settings in which the colours and the shadow offset are new objects built
 * from the source's values. Unset values stay null, so the copy falls back to defaults just as its
 * source does. The initialiser starts from mutableCopy and then replaces the font.
 */
#include "interface/ZJExtraNavigationItem.h"

namespace {
std::shared_ptr<UIColor> copyOf(const std::shared_ptr<UIColor>& c) {
  return c ? std::make_shared<UIColor>(c->components()) : nullptr;
}
std::shared_ptr<NSValue> copyOf(const std::shared_ptr<NSValue>& v) {
  return v ? std::make_shared<NSValue>(v->storage()) : nullptr;
}
}  // namespace

std::shared_ptr<ZJNavigationTitleSettings> ZJNavigationTitleSettings::initWithZJNavigationTitleSettings(
    const ZJNavigationTitleSettings& other) {
  auto copy = other.mutableCopy();
  // Asks for the font at its own point size instead of keeping the pointer that mutableCopy
  // shares.
  copy->titleFont_ = other.titleFont_ ? other.titleFont_->fontWithSize(other.titleFont_->pointSize()) : nullptr;
  return copy;
}

std::shared_ptr<ZJNavigationTitleSettings> ZJNavigationTitleSettings::mutableCopy() const {
  auto copy = std::make_shared<ZJNavigationTitleSettings>();
  copy->titleFont_ = titleFont_;
  copy->titleColor_ = copyOf(titleColor_);
  copy->titleShadowColor_ = copyOf(titleShadowColor_);
  copy->titleShadowOffset_ = copyOf(titleShadowOffset_);
  copy->titleLineBreakMode_ = titleLineBreakMode_;
  return copy;
}
