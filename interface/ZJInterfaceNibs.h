#pragma once
// The interface descriptions ("nibs") the library carries, registered with the platform's nib
// loading as factories: "ZJTabBarController" (a ZJTabBarController with a ZJTabBar) and
// "ZJNavigationController" (a ZJNavigationController with a ZJNavigationBar).
namespace ZJInterfaceNibs {

// Registers them once per process; the library's factories call it before they load a nib.
void registerNibs();

}  // namespace ZJInterfaceNibs
