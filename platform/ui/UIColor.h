#pragma once
// The platform's colour object. A colour is kept as the platform keeps it: four components
// (red, green, blue, alpha) for colours made from RGB values, two (white, alpha) for the grey
// colours (white, black, gray, clear and colorWithWhite).
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class UIColor : public NSObject {
  VELNORIA_OBJECT(UIColor, NSObject)
 public:
  static std::shared_ptr<UIColor> colorWithRedGreenBlueAlpha(double red, double green, double blue, double alpha);
  static std::shared_ptr<UIColor> colorWithWhiteAlpha(double white, double alpha);
  static std::shared_ptr<UIColor> redColor();
  static std::shared_ptr<UIColor> greenColor();
  static std::shared_ptr<UIColor> blueColor();
  static std::shared_ptr<UIColor> yellowColor();
  static std::shared_ptr<UIColor> whiteColor();
  static std::shared_ptr<UIColor> grayColor();
  static std::shared_ptr<UIColor> lightGrayColor();
  static std::shared_ptr<UIColor> darkGrayColor();
  static std::shared_ptr<UIColor> blackColor();
  static std::shared_ptr<UIColor> clearColor();
  // The colour of dark text on light backgrounds (black).
  static std::shared_ptr<UIColor> darkTextColor();
  static std::shared_ptr<UIColor> orangeColor();

  // The components as stored: 4 (r, g, b, a) or 2 (white, a).
  const std::vector<double>& components() const { return components_; }
  std::size_t numberOfComponents() const { return components_.size(); }
  // The colour in RGB terms, whatever its form.
  bool getRedGreenBlueAlpha(double* red, double* green, double* blue, double* alpha) const;
  double alphaComponent() const { return components_.back(); }
  std::shared_ptr<UIColor> colorWithAlphaComponent(double alpha) const;

  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  std::string description() const override;

  explicit UIColor(std::vector<double> components) : components_(std::move(components)) {}

 private:
  std::vector<double> components_;
};
