/*
 * Retimes the tab bar's implicit move so that it matches the navigation transitions. The hook adds
 * a second method to UITabBar and exchanges it with the platform's; from then on a layer's request
 * for an action reaches ZJNavi_actionForLayerForKey, which fetches the platform's action under the
 * exchanged name and adjusts it for one key.
 */
#include "interface/UITabBar+ZJNavigationCustomAnimation.h"

#include <atomic>
#include <mutex>

#include "foundation/NSObject+X.h"
#include "interface/ZJNavigationAnimatedTransitioning.h"
#include "platform/core/ThreadChecks.h"

namespace UITabBarZJNavigationCustomAnimation {

namespace {
constexpr const char* kPlatformAction = "actionForLayer:forKey:";
constexpr const char* kHookAction = "ZJNavi_actionForLayer:forKey:";
std::once_flag hooked;
std::atomic<bool> hookedFlag{false};
}  // namespace

void applyZJNaviHookForCustomAnimation() {
  platform::assertMainThread();
  std::call_once(hooked, [] {
    auto& cls = UITabBar::staticClass();
    // The method has to be in the class before the exchange below, which looks up both by name.
    cls.addInstanceMethod(kHookAction, std::make_shared<const platform::ImpFunction>(
                                           [](NSObject* self, const std::vector<Id>& args) -> Id {
                                             auto* bar = dynamic_cast<UITabBar*>(self);
                                             if (!bar) return nullptr;
                                             auto layer = args.size() > 0 ? cast<CALayer>(args[0]) : nullptr;
                                             // A missing key becomes an empty string, which is not
                                             // "position", so the platform's action passes through
                                             // unchanged.
                                             auto key = args.size() > 1 ? platform::stringValue(args[1]) : std::string();
                                             return ZJNavi_actionForLayerForKey(*bar, layer, key);
                                           }));
    NSObjectX::implInstanceMethodHookForClassOriginalMethodNewMethod(cls, kPlatformAction, kHookAction);
    hookedFlag = true;
  });
}

bool isHookApplied() { return hookedFlag; }

Id ZJNavi_actionForLayerForKey(UITabBar& tabBar, const std::shared_ptr<CALayer>& layer, const std::string& key) {
  // After the exchange this name runs the platform's action.
  Id action = tabBar.performSelector(kHookAction, {layer, NSString::make(key)});
  if (key != "position") return action;
  // The action is changed in place. A null action, or one that is not a CABasicAnimation, is
  // answered as it came.
  if (auto basic = cast<CABasicAnimation>(action)) {
    basic->setDuration(ZJNavigationAnimatedTransitioning::sharedDuration());
    basic->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut));
  }
  return action;
}

}  // namespace UITabBarZJNavigationCustomAnimation
