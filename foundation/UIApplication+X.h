#pragma once
// The application's status bar and screen (class operations): orientation, the screen's
// content frame beneath the status bar, the status bar's height (measured once), and the bundle's
// name and versions. Main thread only, as the status bar is.
#include <string>

#include "platform/ui/UIKit.h"

namespace UIApplicationX {

// The status bar's orientation is portrait (1) or portrait upside down (2).
bool isStatusBarPortrait();
// The main screen's bounds, less a 20-point strip on the status bar's side while it is shown:
// 1: origin y 20, height - 20; 2: height - 20; 3: width - 20; 4: origin x 20, width - 20;
// any other orientation: the bounds.
CGRect mainScreenContentFrame();
// When the view of the key window's root view controller is in a window, its frame becomes
// mainScreenContentFrame.
void adjustRootViewFrameForStatusBarChanged();
// The smaller side of the status bar's frame, measured at the first call (with the status bar
// shown for the measurement when it is hidden) and the same value ever after.
double statusBarHeight();
// The main bundle's "CFBundleName", "CFBundleVersion", "CFBundleShortVersionString".
std::string bundleName();
std::string bundleVersion();
std::string bundleShortVersion();

}  // namespace UIApplicationX
