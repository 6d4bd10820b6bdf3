#pragma once
// The interface descriptions ("nibs") the library carries, registered with the platform's nib
// loading as factories: "ZJTabBarController" (a ZJTabBarController with a ZJTabBar),
// "ZJNavigationController" (a ZJNavigationController with a ZJNavigationBar),
// "ZJTableBaseViewController" (a view with the table of a ZJTableBaseViewController owner),
// "ZJDebugManViewCell" (the debug panel's row) and "ZJDebugManSysInfoViewController" (the device
// page's view with its text view).
namespace ZJInterfaceNibs {

// Registers them once per process; the library's factories call it before they load a nib.
void registerNibs();

}  // namespace ZJInterfaceNibs
