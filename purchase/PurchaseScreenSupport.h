#pragma once
// What the purchase screens do alike: start and stop the shared pay facade, reach the member
// facade through the login helper, the brand colour under and behind the navigation bar, the
// screen's size, and the "PAY" entry a purchase for an account writes. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/UIKit.h"

class LoginHelper;
class ZjMemberIosAdapter;
class ZjPayAdapter;

namespace PurchaseScreenSupport {

// The shared pay facade, started with the source "ios_zebqo" and the application's short version
// (a facade already started stays as it is), held by the calling screen until its
// `stopPayFacade`.
std::shared_ptr<ZjPayAdapter> startPayFacade();
// From a screen's destructor: clears the facade's delegate when it was that screen (whose weak
// reference is gone by then; another screen that took it keeps it) and lets go of the facade,
// which stops when no other screen holds it.
void stopPayFacade(const std::shared_ptr<ZjPayAdapter>& facade);
// The login helper's member facade, or the shared one.
std::shared_ptr<ZjMemberIosAdapter> memberOf(const std::shared_ptr<LoginHelper>& helper);
// RGB (16, 85, 134).
std::shared_ptr<UIColor> brandColour();
// The main screen's width and height.
CGFloat screenWidth();
CGFloat screenHeight();
// The value-added service id the purchase screens ask the user information for.
inline constexpr std::int64_t kUserInfoVasId = 14;
// The screen's view in the brand colour, laid out below the navigation bar, with a view of the
// same colour behind the bar (at y −64).
void paintBrandBackground(UIViewController& screen);
// User defaults "PAY" = "1", saved at once.
void markPurchased();

// The purchase screen a signed-in member is sent to, by the remote pay switch.
enum class PurchaseScreen { None, ThirdPay, MemberPay };
// With the switch on the Alipay and WeChat Pay screen, except for a suspended (isVip 2) upgrade
// member, who is shown `suspendedPrompt`; with it off the store screen, except for an upgrade
// member, who is shown the upgrade prompt when `promptUpgrade`. None for those refused.
PurchaseScreen purchaseScreenFor(ZjMemberIosAdapter& member, const std::string& suspendedPrompt,
                                 bool promptUpgrade = true);
// That screen, opened for `paySource`; nullptr for None.
std::shared_ptr<UIViewController> makePurchaseScreen(PurchaseScreen kind, const std::string& paySource);

}  // namespace PurchaseScreenSupport
