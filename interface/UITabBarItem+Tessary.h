#pragma once
// Tab-bar items whose title and image setters do nothing: install() replaces, once per process
// and for every tab-bar item, the "setTitle:" and "setImage:" of UITabBarItem's method table
// with the operations below (a second install does nothing). A title or image given through
// them, by any caller, the platform's own code included, is dropped and the item keeps what it
// had; the initialisers and the selected-image setter still set theirs. Main thread only.
#include <memory>
#include <string>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

namespace UITabBarItemTessary {

void install();
bool isInstalled();

// Take the argument and do nothing.
void setTitle(UITabBarItem& item, const std::string& title);
void setImage(UITabBarItem& item, const std::shared_ptr<UIImage>& image);

}  // namespace UITabBarItemTessary
