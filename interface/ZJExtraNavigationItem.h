#pragma once
// One screen's navigation-bar look in a ZJNavigationController (its record in the controller's
// registry), and the title settings inside it. A value left unset (nil, or -1 for the alpha)
// falls back to the controller's default record.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

class ZJNavigationTitleSettings : public NSObject {
  VELNORIA_OBJECT(ZJNavigationTitleSettings, NSObject)
 public:
  // init: nothing set, the line-break mode truncating in the middle.
  ZJNavigationTitleSettings() = default;
  // initWithZJNavigationTitleSettings:: copies of the four values (font too), the same mode.
  static std::shared_ptr<ZJNavigationTitleSettings> initWithZJNavigationTitleSettings(
      const ZJNavigationTitleSettings& other);
  // Copies of the colours and the shadow offset, the same font object, the same mode.
  std::shared_ptr<ZJNavigationTitleSettings> mutableCopy() const;

  std::shared_ptr<UIFont> titleFont() const { return titleFont_; }
  void setTitleFont(std::shared_ptr<UIFont> f) { titleFont_ = std::move(f); }
  std::shared_ptr<UIColor> titleColor() const { return titleColor_; }
  void setTitleColor(std::shared_ptr<UIColor> c) { titleColor_ = std::move(c); }
  std::shared_ptr<UIColor> titleShadowColor() const { return titleShadowColor_; }
  void setTitleShadowColor(std::shared_ptr<UIColor> c) { titleShadowColor_ = std::move(c); }
  // A value holding a size.
  std::shared_ptr<NSValue> titleShadowOffset() const { return titleShadowOffset_; }
  void setTitleShadowOffset(std::shared_ptr<NSValue> v) { titleShadowOffset_ = std::move(v); }
  std::int64_t titleLineBreakMode() const { return titleLineBreakMode_; }
  void setTitleLineBreakMode(std::int64_t m) { titleLineBreakMode_ = m; }

 private:
  std::shared_ptr<UIFont> titleFont_;
  std::shared_ptr<UIColor> titleColor_;
  std::shared_ptr<UIColor> titleShadowColor_;
  std::shared_ptr<NSValue> titleShadowOffset_;
  std::int64_t titleLineBreakMode_ = NSLineBreakByTruncatingMiddle;
};

class ZJExtraNavigationItem : public NSObject {
  VELNORIA_OBJECT(ZJExtraNavigationItem, NSObject)
 public:
  // Makes a back button (no arguments).
  using BackButtonProc = std::function<std::shared_ptr<UIButton>()>;

  ZJExtraNavigationItem() = default;

  bool barIsTranslucent() const { return barIsTranslucent_; }
  void setBarIsTranslucent(bool t) { barIsTranslucent_ = t; }
  bool bNoPushAnimation() const { return bNoPushAnimation_; }
  void setBNoPushAnimation(bool b) { bNoPushAnimation_ = b; }
  bool bDisableScreenEdgeGesture() const { return bDisableScreenEdgeGesture_; }
  void setBDisableScreenEdgeGesture(bool b) { bDisableScreenEdgeGesture_ = b; }
  std::shared_ptr<UIColor> barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::shared_ptr<UIColor> c) { barTintColor_ = std::move(c); }
  // -1: unset.
  double barBackgroundAlpha() const { return barBackgroundAlpha_; }
  void setBarBackgroundAlpha(double a) { barBackgroundAlpha_ = a; }
  std::shared_ptr<ZJNavigationTitleSettings> titleSettings() const { return titleSettings_; }
  void setTitleSettings(std::shared_ptr<ZJNavigationTitleSettings> t) { titleSettings_ = std::move(t); }
  const BackButtonProc& backBtnCreateProc() const { return backBtnCreateProc_; }
  void setBackBtnCreateProc(BackButtonProc p) { backBtnCreateProc_ = std::move(p); }

 private:
  bool barIsTranslucent_ = true;
  bool bNoPushAnimation_ = false;
  bool bDisableScreenEdgeGesture_ = false;
  std::shared_ptr<UIColor> barTintColor_;
  double barBackgroundAlpha_ = -1.0;
  std::shared_ptr<ZJNavigationTitleSettings> titleSettings_;
  BackButtonProc backBtnCreateProc_;
};
