/*
 * Lays out a column of equal buttons when the view loads and wires each to a selector on this
 * controller. A tap travels from the button through the name string to the method registered under
 * it, so those strings and the registered names must stay identical, colons included.
 */
#include "internal/ITCustomViewVC.h"

#include <utility>

void ITCustomViewVC::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  if (auto nav = navigationController()) {
    auto bar = nav->navigationBar();
    // The bar belongs to the navigation controller, so this look also applies to the other screens
    // on its stack. UIKit honours a custom shadow image only together with a custom background
    // image.
    bar->setBackgroundImageForBarMetrics(UIImage::imageWithSize(CGSizeMake(1, 1)), UIBarMetricsDefault);
    bar->setShadowImage(UIImage::imageWithSize(CGSizeMake(1, 1)));
    bar->setBarTintColor(UIColor::clearColor());
  }
  // One button a state, down the middle of the screen.
  const std::pair<const char*, const char*> states[] = {{"standby", "standby:"},
                                                        {"unaccelerate", "unaccelerate:"},
                                                        {"accelerating", "accelerating:"},
                                                        {"accelerated", "accelerated:"},
                                                        {"disable", "disable:"}};
  const CGFloat width = view()->bounds().size.width;
  CGFloat y = 100;
  for (const auto& [title, action] : states) {
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setTitleForState(title, UIControlStateNormal);
    button->setFrame(CGRectMake((width - 160) / 2, y, 160, 44));
    button->addTargetActionForControlEvents(self(), action, UIControlEventTouchUpInside);
    view()->addSubview(button);
    // A step of 54 is the 44 of a button plus a gap of 10, so the tops are 100, 154, 208, 262 and
    // 316.
    y += 54;
  }
}

void ITCustomViewVC::standby(const Id&) {}
void ITCustomViewVC::unaccelerate(const Id&) {}
void ITCustomViewVC::accelerating(const Id&) {}
void ITCustomViewVC::accelerated(const Id&) {}
void ITCustomViewVC::disable(const Id&) {}
