/*
 * Turns the title and image setters of tab-bar items into no-ops by replacing two entries of the
 * class's method table. A message sent by name lands in a closure that checks the receiver,
 * unpacks the first argument and passes it to setTitle or setImage below, whose empty bodies drop
 * it. The once-flag guards the replacement and the atomic flag reports it.
 */
#include "interface/UITabBarItem+Tessary.h"

#include <atomic>
#include <mutex>

namespace UITabBarItemTessary {

namespace {
std::once_flag installed;
std::atomic<bool> installedFlag{false};
}  // namespace

void install() {
  std::call_once(installed, [] {
    auto& cls = UITabBarItem::staticClass();
    cls.replaceInstanceMethod("setTitle:", std::make_shared<const platform::ImpFunction>(
                                               [](NSObject* self, const std::vector<Id>& args) -> Id {
                                                 if (auto* item = dynamic_cast<UITabBarItem*>(self))
                                                   setTitle(*item, args.empty() ? std::string() : platform::stringValue(args[0]));
                                                 return nullptr;
                                               }));
    cls.replaceInstanceMethod("setImage:", std::make_shared<const platform::ImpFunction>(
                                               [](NSObject* self, const std::vector<Id>& args) -> Id {
                                                 if (auto* item = dynamic_cast<UITabBarItem*>(self))
                                                   setImage(*item, args.empty() ? nullptr : cast<UIImage>(args[0]));
                                                 return nullptr;
                                               }));
    // Set last, so a true answer means that both setters have been replaced.
    installedFlag = true;
  });
}

bool isInstalled() { return installedFlag; }

void setTitle(UITabBarItem&, const std::string&) {}

void setImage(UITabBarItem&, const std::shared_ptr<UIImage>&) {}

}  // namespace UITabBarItemTessary
