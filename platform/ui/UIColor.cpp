/*
 * Makes colours and compares, hashes and prints them. A colour holds either four components or
 * two, and the number of components alone tells the forms apart. Equality and hash both go through
 * getRedGreenBlueAlpha, so the form a colour was made in doesn't matter to them, while the
 * description shows it.
 */
#include "platform/ui/UIColor.h"

#include <cstdio>
#include <functional>

std::shared_ptr<UIColor> UIColor::colorWithRedGreenBlueAlpha(double r, double g, double b, double a) {
  return std::make_shared<UIColor>(std::vector<double>{r, g, b, a});
}

std::shared_ptr<UIColor> UIColor::colorWithWhiteAlpha(double white, double alpha) {
  return std::make_shared<UIColor>(std::vector<double>{white, alpha});
}

std::shared_ptr<UIColor> UIColor::redColor() { return colorWithRedGreenBlueAlpha(1, 0, 0, 1); }
std::shared_ptr<UIColor> UIColor::greenColor() { return colorWithRedGreenBlueAlpha(0, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::blueColor() { return colorWithRedGreenBlueAlpha(0, 0, 1, 1); }
std::shared_ptr<UIColor> UIColor::yellowColor() { return colorWithRedGreenBlueAlpha(1, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::orangeColor() { return colorWithRedGreenBlueAlpha(1, 0.5, 0, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhiteAlpha(1, 1); }
std::shared_ptr<UIColor> UIColor::grayColor() { return colorWithWhiteAlpha(0.5, 1); }
std::shared_ptr<UIColor> UIColor::lightGrayColor() { return colorWithWhiteAlpha(2.0 / 3.0, 1); }
std::shared_ptr<UIColor> UIColor::darkGrayColor() { return colorWithWhiteAlpha(1.0 / 3.0, 1); }
std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhiteAlpha(0, 1); }
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhiteAlpha(0, 0); }
std::shared_ptr<UIColor> UIColor::darkTextColor() { return colorWithWhiteAlpha(0, 1); }

// A grey colour gives its white value for red, green and blue. Null pointers are skipped.
bool UIColor::getRedGreenBlueAlpha(double* r, double* g, double* b, double* a) const {
  const auto& c = components_;
  const bool grey = c.size() == 2;
  if (r) *r = c[0];
  if (g) *g = grey ? c[0] : c[1];
  if (b) *b = grey ? c[0] : c[2];
  if (a) *a = c.back();
  return true;
}

std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(double alpha) const {
  auto c = components_;
  // Alpha is last in both forms, so a grey colour stays grey: (0.5, 1) with alpha 0.3 becomes
  // (0.5, 0.3).
  c.back() = alpha;
  return std::make_shared<UIColor>(std::move(c));
}

bool UIColor::isEqual(const NSObject* other) const {
  auto* o = dynamic_cast<const UIColor*>(other);
  if (!o) return false;
  double r1, g1, b1, a1, r2, g2, b2, a2;
  getRedGreenBlueAlpha(&r1, &g1, &b1, &a1);
  o->getRedGreenBlueAlpha(&r2, &g2, &b2, &a2);
  // White (1, 1) equals RGB (1, 1, 1, 1); the values must match exactly.
  return r1 == r2 && g1 == g2 && b1 == b2 && a1 == a2;
}

std::size_t UIColor::hash() const {
  double r, g, b, a;
  getRedGreenBlueAlpha(&r, &g, &b, &a);
  // Hashes the RGB form, because equal colours must have equal hashes. Orange gives 1e9 + 0.5e6 +
  // 0 + 1 = 1000500001 before hashing.
  return std::hash<double>()(r * 1e9 + g * 1e6 + b * 1e3 + a);
}

std::string UIColor::description() const {
  char buf[96];
  if (components_.size() == 2)
    std::snprintf(buf, sizeof buf, "UIColor(white %g, alpha %g)", components_[0], components_[1]);
  else
    std::snprintf(buf, sizeof buf, "UIColor(%g, %g, %g, %g)", components_[0], components_[1],
                  components_[2], components_[3]);
  return buf;
}
