#pragma once
// The tab bar's part in ZJNavigationController's transitions: once installed (once per process,
// on the main thread), a tab bar's implicit "position" animation takes the transitions' shared
// duration and the ease-out curve, so a tab bar that moves with the screens keeps pace with them.
// Every other key, and every other kind of view, keeps the platform's action.
#include <memory>
#include <string>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

namespace UITabBarZJNavigationCustomAnimation {

// Exchanges UITabBar's "actionForLayer:forKey:" with "ZJNavi_actionForLayer:forKey:"; a second
// call does nothing.
void applyZJNaviHookForCustomAnimation();
bool isHookApplied();

// What "actionForLayer:forKey:" answers on a tab bar once the hook is in: the platform's action
// (reached through the exchanged name), for "position" with the shared duration and ease-out.
Id ZJNavi_actionForLayerForKey(UITabBar& tabBar, const std::shared_ptr<CALayer>& layer, const std::string& key);

}  // namespace UITabBarZJNavigationCustomAnimation
