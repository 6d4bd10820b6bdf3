// The application's state, local notifications, URL opening and status bar (its windows are
// in UIWindow.cpp).
#include "platform/ui/UIApplication.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/core/NSURL.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/DeviceState.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace {
std::string lower(std::string s) {
  // The unsigned char parameter matters: passing a negative char to tolower is undefined.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  // The check above proves there is a character to keep, so the second search cannot fail. For a
  // blank, mqq and a tab, b is 1, the last match is 3 and the length is 3.
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
// Makes the scheduled notification separate from the caller's, so reassigning the caller's fields
// later does not alter it.
std::shared_ptr<UILocalNotification> copyOf(const UILocalNotification& n) {
  auto c = UILocalNotification::make();
  c->fireDate = n.fireDate;
  c->timeZone = n.timeZone;
  c->repeatInterval = n.repeatInterval;
  c->soundName = n.soundName;
  c->alertBody = n.alertBody;
  c->applicationIconBadgeNumber = n.applicationIconBadgeNumber;
  c->userInfo = n.userInfo ? NSDictionary::make(n.userInfo->map()) : nullptr;
  return c;
}
}  // namespace

std::string UILocalNotification::description() const {
  std::ostringstream s;
  s << "fire=" << (fireDate ? fireDate->description() : "(null)") << " zone=" << (timeZone ? timeZone->name() : "(null)")
    << " repeat=" << repeatInterval << " sound=" << soundName.value_or("(null)")
    << " badge=" << applicationIconBadgeNumber << " body=" << alertBody.value_or("(null)")
    << " userInfo=" << (userInfo ? userInfo->description() : "(null)");
  return s.str();
}

UIApplicationState UIApplication::applicationState() const {
  std::lock_guard<std::mutex> g(m_);
  return state_;
}

// Only records the value; telling the delegate is up to the caller.
void UIApplication::setApplicationState(UIApplicationState state) {
  std::lock_guard<std::mutex> g(m_);
  state_ = state;
}

bool UIApplication::canOpenURL(const std::shared_ptr<NSURL>& url) const {
  if (!url || !url->scheme() || url->scheme()->empty()) return false;
  // Both sides are lowered before comparing, so HTTPS counts as https.
  const std::string scheme = lower(*url->scheme());
  if (scheme == "http" || scheme == "https") return true;
  // The setting is read on each call, so a change takes effect at once. Items must match whole:
  // with mqq,weixin listed, mq is refused. Empty items match nothing, as the scheme is not empty
  // here.
  std::istringstream list(platform::device::DeviceState::setting("VELNORIA_URL_SCHEMES").value_or(""));
  for (std::string item; std::getline(list, item, ',');)
    if (lower(trimmed(item)) == scheme) return true;
  return false;
}

bool UIApplication::openURL(const std::shared_ptr<NSURL>& url) {
  // Asked before the lock is taken, so the settings lookup does not run while m_ is held.
  const bool opens = canOpenURL(url);
  std::lock_guard<std::mutex> g(m_);
  // Refused URLs are recorded as well, a null one as an empty string, so the list has one entry
  // per call.
  openedURLs_.push_back(url ? url->absoluteString() : std::string());
  return opens;
}

std::vector<std::string> UIApplication::openedURLs() const {
  std::lock_guard<std::mutex> g(m_);
  return openedURLs_;
}

void UIApplication::offerCall(const std::string& telephoneURL) {
  std::lock_guard<std::mutex> g(m_);
  offeredCalls_.push_back(telephoneURL);
}

std::vector<std::string> UIApplication::offeredCalls() const {
  std::lock_guard<std::mutex> g(m_);
  return offeredCalls_;
}

Id UIApplication::delegate() const {
  std::lock_guard<std::mutex> g(m_);
  return delegate_;
}

void UIApplication::setDelegate(const Id& delegate) {
  std::lock_guard<std::mutex> g(m_);
  delegate_ = delegate;
}

void UIApplication::scheduleLocalNotification(const std::shared_ptr<UILocalNotification>& notification) {
  if (!notification) return;
  // Copied outside the lock, which then covers only the append.
  auto copy = copyOf(*notification);
  std::lock_guard<std::mutex> g(m_);
  localNotifications_.push_back(std::move(copy));
}

// The list is a copy but its pointers are not: changing a notification through one changes the
// scheduled one.
std::vector<std::shared_ptr<UILocalNotification>> UIApplication::scheduledLocalNotifications() const {
  std::lock_guard<std::mutex> g(m_);
  return localNotifications_;
}

void UIApplication::cancelAllLocalNotifications() {
  std::lock_guard<std::mutex> g(m_);
  localNotifications_.clear();
}

std::optional<std::int64_t> UIApplication::statusBarDataNetworkType() const {
  using platform::device::DeviceState;
  using platform::device::NetworkKind;
  switch (DeviceState::network().kind) {
    case NetworkKind::WiFi:
      return 5;
    case NetworkKind::Cellular: {
      // Trimmed but not lowered, so 4g in small letters matches none of the names and gives 0.
      const std::string type = trimmed(DeviceState::setting("VELNORIA_CELLULAR_TYPE").value_or(""));
      if (type.empty() || type == "4G") return 3;
      if (type == "3G") return 2;
      if (type == "2G") return 1;
      return 0;
    }
    case NetworkKind::None:
      break;
  }
  return std::nullopt;
}

namespace {
// Sends a rotation message to the controller and, when it forwards them, to its children.
void sendRotationMessage(const std::shared_ptr<UIViewController>& vc, const std::string& selector,
                         const std::vector<Id>& args) {
  // The controller hears the message before its children do. Each child is then asked the
  // forwarding question itself, so a branch ends at the first controller that does not say yes.
  if (vc->respondsToSelector(selector)) vc->performSelector(selector, args);
  if (!vc->respondsToSelector("shouldAutomaticallyForwardRotationMethods")) return;
  auto forwards = cast<NSNumber>(vc->performSelector("shouldAutomaticallyForwardRotationMethods"));
  if (!forwards || !forwards->boolValue()) return;
  for (const auto& child : vc->childViewControllers()) sendRotationMessage(child, selector, args);
}
}  // namespace

bool UIApplication::simulateRotationToInterfaceOrientationDuration(UIInterfaceOrientation orientation,
                                                                   double duration) {
  platform::assertMainThread();
  auto window = keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  // This and the refusal below return before anything is changed, so false leaves orientation and
  // frame as they were.
  if (!root) return false;
  if (root->respondsToSelector("shouldAutorotate")) {
    auto answer = cast<NSNumber>(root->performSelector("shouldAutorotate"));
    // Only a clear no stops the turn; a null answer counts as consent.
    if (answer && !answer->boolValue()) return false;
  }
  // Read before it is overwritten, since the completion block reports the orientation that was
  // left.
  const UIInterfaceOrientation old = statusBarOrientation_;
  setStatusBarOrientation(orientation);
  CGRect bounds = UIScreen::mainScreen()->bounds();
  const bool landscape =
      orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
  // Swaps only when shape and orientation disagree: bounds of 320 by 480 become 480 by 320 for
  // landscape and stay as they are for upside-down portrait.
  if (landscape != (bounds.size.width > bounds.size.height)) std::swap(bounds.size.width, bounds.size.height);
  // Set ahead of the animation call, so the view's new frame is not part of the animation block.
  root->view()->setFrame(bounds);
  // Both blocks capture root by value, which keeps the controller alive until the completion has
  // run, even if the window changes its root meanwhile.
  UIView::animateWithDurationAnimationsCompletion(
      duration,
      [root, orientation, duration] {
        sendRotationMessage(root, "willAnimateRotationToInterfaceOrientation:duration:",
                            {NSNumber::make(static_cast<long long>(orientation)), NSNumber::make(duration)});
      },
      [root, old](bool) {
        sendRotationMessage(root, "didRotateFromInterfaceOrientation:", {NSNumber::make(static_cast<long long>(old))});
      });
  return true;
}

void UIApplication::simulateMemoryWarning() {
  platform::assertMainThread();
  // The images go first, so controllers hear the warning when the named images are already
  // forgotten.
  platform::ui::forgetNamedImages();
  for (const auto& vc : UIViewController::livingControllers()) vc->didReceiveMemoryWarning();
}
