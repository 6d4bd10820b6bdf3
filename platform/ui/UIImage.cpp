#include "platform/ui/UIImage.h"

#include <functional>

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  return std::make_shared<UIImage>(name, CGSizeZero, 1);
}

std::shared_ptr<UIImage> UIImage::imageWithSize(CGSize size, CGFloat scale, std::string name) {
  return std::make_shared<UIImage>(std::move(name), size, scale > 0 ? scale : 1);
}

bool UIImage::isEqual(const NSObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const UIImage*>(other);
  // Named artwork is the same image by name; unnamed images only by identity.
  return o && !name_.empty() && o->name_ == name_ && o->size_ == size_ && o->scale_ == scale_;
}

std::size_t UIImage::hash() const { return std::hash<std::string>()(name_); }

std::string UIImage::description() const {
  return "<UIImage: " + (name_.empty() ? std::string("(unnamed)") : "'" + name_ + "'") + " " +
         CGFloatDescription(size_.width) + "x" + CGFloatDescription(size_.height) + ">";
}
