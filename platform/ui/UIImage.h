#pragma once
// An image: its name (for artwork of the application package), size in points and scale.
// Headless: the interface framework needs only what an image is and how big it is.
#include <memory>
#include <string>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

class UIImage : public NSObject {
  VELNORIA_OBJECT(UIImage, NSObject)
 public:
  // The artwork of that name; artwork the package does not carry is an empty image that keeps
  // the name. Null for an empty name.
  static std::shared_ptr<UIImage> imageNamed(const std::string& name);
  // An empty image of a size (points) and scale.
  static std::shared_ptr<UIImage> imageWithSize(CGSize size, CGFloat scale = 1, std::string name = {});

  const std::string& name() const { return name_; }
  CGSize size() const { return size_; }
  CGFloat scale() const { return scale_; }

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;

  UIImage(std::string name, CGSize size, CGFloat scale) : name_(std::move(name)), size_(size), scale_(scale) {}

 private:
  std::string name_;
  CGSize size_;
  CGFloat scale_;
};
