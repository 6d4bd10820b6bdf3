/*
 * Describes motion effects as plain data: an interpolating effect ties a key path to a minimum and
 * a maximum value, and a group holds a list of other effects under the same base type. Nothing
 * here reads the device's tilt or changes a view; the setters store what they are given and the
 * getters hand it back.
 */
#pragma once
// Motion effects (tilt-driven parallax). Headless: they are kept on the view to be read.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class UIMotionEffect : public NSObject {
  VELNORIA_OBJECT(UIMotionEffect, NSObject)
};

enum UIInterpolatingMotionEffectType : std::int64_t {
  UIInterpolatingMotionEffectTypeTiltAlongHorizontalAxis = 0,
  UIInterpolatingMotionEffectTypeTiltAlongVerticalAxis = 1,
};

class UIInterpolatingMotionEffect : public UIMotionEffect {
  VELNORIA_OBJECT(UIInterpolatingMotionEffect, UIMotionEffect)
 public:
  UIInterpolatingMotionEffect(std::string keyPath, UIInterpolatingMotionEffectType type)
      : keyPath_(std::move(keyPath)), type_(type) {}
  const std::string& keyPath() const { return keyPath_; }
  UIInterpolatingMotionEffectType type() const { return type_; }
  Id minimumRelativeValue() const { return minimum_; }
  void setMinimumRelativeValue(Id v) { minimum_ = std::move(v); }
  Id maximumRelativeValue() const { return maximum_; }
  void setMaximumRelativeValue(Id v) { maximum_ = std::move(v); }

 private:
  std::string keyPath_;
  UIInterpolatingMotionEffectType type_;
  // The two values are kept independently: neither setter checks the other's kind or order.
  Id minimum_, maximum_;
};

class UIMotionEffectGroup : public UIMotionEffect {
  VELNORIA_OBJECT(UIMotionEffectGroup, UIMotionEffect)
 public:
  const std::vector<std::shared_ptr<UIMotionEffect>>& motionEffects() const { return effects_; }
  // Replaces the whole list.
  void setMotionEffects(std::vector<std::shared_ptr<UIMotionEffect>> e) { effects_ = std::move(e); }

 private:
  std::vector<std::shared_ptr<UIMotionEffect>> effects_;
};
