/*
 * Holds the steps the main screens share, as free functions that work on a navigation controller,
 * button or screen passed in. willAppear opens the page log and didAppear hides the bar;
 * willDisappear undoes both, so the calls have to stay paired. Nothing is kept here between calls:
 * the one lasting mark is the first-run flag in the user defaults.
 */
#include "main/MainScreenParts.h"

#include "foundation/NSObject+X.h"
#include "foundation/UIImage+X.h"
#include "main/FirstGuideView.h"
#include "platform/Foundation.h"
#include "platform/core/NSURL.h"
#include "service/ReportManager.h"
#include "service/YJPrivateTools.h"
#include "internal/InternalTestVC.h"

namespace MainScreenParts {
namespace {
constexpr const char* kPageName = "RootPage";
constexpr const char* kDefaultAvatar = "root_default_avator";
constexpr const char* kAppHasInstalledKey = "AppHasInstalled";
}  // namespace

void makeNavigationBarTransparent(const std::shared_ptr<UINavigationController>& nav) {
  if (!nav) return;
  auto bar = nav->navigationBar();
  // Empty images rather than null, because UIKit takes null as a request for its default
  // background and hairline.
  bar->setBackgroundImageForBarMetrics(UIImage::imageWithSize(CGSizeZero), UIBarMetricsDefault);
  bar->setShadowImage(UIImage::imageWithSize(CGSizeZero));
  bar->setBackgroundColor(UIColor::clearColor());
}

void willAppear(const std::shared_ptr<UINavigationController>& nav) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  // Read before the flag is written below; in the other order the guide would never show. Presence
  // alone counts, so even a stored false means installed.
  Id installed = defaults->objectForKey(kAppHasInstalledKey);
  ReportManager::sharedInstance()->beginLogPageView(kPageName);
  if (!installed) {
    if (nav) nav->view()->addSubview(std::make_shared<FirstGuideView>());
    defaults->setBoolForKey(true, kAppHasInstalledKey);
  }
}

void didAppear(const std::shared_ptr<UINavigationController>& nav) {
  if (nav) nav->setNavigationBarHidden(true);
}

void willDisappear(const std::shared_ptr<UINavigationController>& nav) {
  if (nav) nav->setNavigationBarHidden(false);
  ReportManager::sharedInstance()->endLogPageView(kPageName);
}

void refreshAvatar(const NSObject* receiver, const std::shared_ptr<UIButton>& avatar,
                   const std::optional<std::string>& pictureUrl) {
  if (!avatar) return;
  if (!pictureUrl || pictureUrl->empty()) {
    avatar->setBackgroundImageForState(UIImage::imageNamed(kDefaultAvatar), UIControlStateNormal);
    return;
  }
  // A heap cell shared by both closures: the background one fills it, the main-queue one reads it
  // afterwards. It stays null when the download yields no image, which selects the default
  // picture. The second closure also keeps the button alive until then.
  auto image = std::make_shared<std::shared_ptr<UIImage>>();
  NSObjectX::asyncTaskReturnOnMain(
      receiver, [image, url = *pictureUrl] { *image = UIImageX::imageWithURL(url); },
      [image, avatar] {
        avatar->setBackgroundImageForState(*image ? *image : UIImage::imageNamed(kDefaultAvatar), UIControlStateNormal);
      });
}

void openWifiSettingsOrPrompt(const std::string& prompt) {
  auto app = UIApplication::sharedApplication();
  auto url = NSURL::URLWithString("prefs:root=WIFI");
  if (app->canOpenURL(url)) {
    app->openURL(url);
  } else {
    YJPrivateTools::showPromptBox(prompt);
  }
}

void presentInternalTestMenu(UIViewController& screen) {
  auto menu = UINavigationController::initWithRootViewController(std::make_shared<InternalTestVC>());
  screen.presentViewControllerAnimatedCompletion(menu, true, nullptr);
}

}  // namespace MainScreenParts
