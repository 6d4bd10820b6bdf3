/*
 * Reads, compares and describes a boxed geometry value held in a variant, where the kind stored
 * decides what each method gives back.
 */
#include "platform/ui/NSValue.h"

namespace {
template <typename T>
T valueAs(const NSValue::Storage& s, T fallback = T{}) {
  // get_if gives null when another kind is held, so asking a boxed rectangle for a point yields
  // the fallback instead of throwing.
  if (auto* v = std::get_if<T>(&s)) return *v;
  return fallback;
}
}  // namespace

CGPoint NSValue::CGPointValue() const { return valueAs<CGPoint>(value_); }
CGSize NSValue::CGSizeValue() const { return valueAs<CGSize>(value_); }
CGRect NSValue::CGRectValue() const { return valueAs<CGRect>(value_); }
UIEdgeInsets NSValue::UIEdgeInsetsValue() const { return valueAs<UIEdgeInsets>(value_); }
CGAffineTransform NSValue::CGAffineTransformValue() const { return valueAs<CGAffineTransform>(value_); }

bool NSValue::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const NSValue*>(other);
  // Variants compare the kind before the contents, so a zero point and a zero size are not equal.
  return o && o->value_ == value_;
}

std::size_t NSValue::hash() const { return std::hash<std::string>()(description()); }

std::string NSValue::description() const {
  // The last branch takes whatever the earlier ones leave, now only the transform. A kind added to
  // Storage needs its own branch before it.
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, CGPoint>) return "NSPoint: " + NSStringFromCGPoint(v);
        else if constexpr (std::is_same_v<T, CGSize>) return "NSSize: " + NSStringFromCGSize(v);
        else if constexpr (std::is_same_v<T, CGRect>) return "NSRect: " + NSStringFromCGRect(v);
        else if constexpr (std::is_same_v<T, UIEdgeInsets>) return "UIEdgeInsets: " + NSStringFromUIEdgeInsets(v);
        else return "CGAffineTransform: " + NSStringFromCGAffineTransform(v);
      },
      value_);
}
