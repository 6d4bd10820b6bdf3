#pragma once
// What both main screens do alike: the transparent navigation bar, the first-run guide shown
// once, the page view "RootPage" with the bar hidden while the screen shows, the avatar's
// picture, the Wi-Fi settings and the internal test menu. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIKit.h"

namespace MainScreenParts {

// Empty background and shadow images and a clear colour.
void makeNavigationBarTransparent(const std::shared_ptr<UINavigationController>& nav);
// viewWillAppear: the page view begins; the first-run guide covers the navigation controller's
// view when "AppHasInstalled" is absent, which is then set.
void willAppear(const std::shared_ptr<UINavigationController>& nav);
// viewDidAppear / viewWillDisappear: the bar hidden, shown again; the page view ends.
void didAppear(const std::shared_ptr<UINavigationController>& nav);
void willDisappear(const std::shared_ptr<UINavigationController>& nav);
// The default picture without a URL; otherwise the picture is downloaded on the global queue and
// set on the main queue (the default one when the download gives nothing).
void refreshAvatar(const NSObject* receiver, const std::shared_ptr<UIButton>& avatar,
                   const std::optional<std::string>& pictureUrl);
// Opens "prefs:root=WIFI" when it can be opened, else shows `prompt`.
void openWifiSettingsOrPrompt(const std::string& prompt);
// The internal test menu in a navigation controller of its own, presented over `screen`.
void presentInternalTestMenu(UIViewController& screen);

}  // namespace MainScreenParts
