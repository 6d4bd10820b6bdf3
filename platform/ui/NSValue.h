#pragma once
// A boxed geometry value (point, size, rectangle, edge insets or affine transform), as the
// platform passes them in dictionaries (keyboard frames) and animations (from and to values).
#include <memory>
#include <variant>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

class NSValue : public NSObject {
  VELNORIA_OBJECT(NSValue, NSObject)
 public:
  using Storage = std::variant<CGPoint, CGSize, CGRect, UIEdgeInsets, CGAffineTransform>;
  explicit NSValue(Storage v) : value_(v) {}

  static std::shared_ptr<NSValue> valueWithCGPoint(CGPoint p) { return std::make_shared<NSValue>(p); }
  static std::shared_ptr<NSValue> valueWithCGSize(CGSize s) { return std::make_shared<NSValue>(s); }
  static std::shared_ptr<NSValue> valueWithCGRect(CGRect r) { return std::make_shared<NSValue>(r); }
  static std::shared_ptr<NSValue> valueWithUIEdgeInsets(UIEdgeInsets i) { return std::make_shared<NSValue>(i); }
  static std::shared_ptr<NSValue> valueWithCGAffineTransform(CGAffineTransform t) {
    return std::make_shared<NSValue>(t);
  }

  const Storage& storage() const { return value_; }
  // The value as that kind; zero (identity for a transform) when the value is of another kind.
  CGPoint CGPointValue() const;
  CGSize CGSizeValue() const;
  CGRect CGRectValue() const;
  UIEdgeInsets UIEdgeInsetsValue() const;
  CGAffineTransform CGAffineTransformValue() const;

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  Storage value_;
};
