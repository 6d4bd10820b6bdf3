#pragma once
// The interface descriptions ("nibs") of the purchase screens, registered with the platform's nib
// loading under the screens' class names, which the base screen loads as their views:
//   "MemberPayViewController": the top image, the price area (the price table with the buy
//     button) and the tip area shown instead while loading or after a failure (the retry button
//     and its spinner), and the order-list and agreement buttons; the owner's outlets are set
//     and the buttons send onPressBuy:, onPressLoad:, onPressOrderButton: and onPressPotocol:
//     to it;
//   "PayOrderViewController": the list filling the view, with the owner as its data source and
//     delegate, and the header view of its first row.
namespace PurchaseNibs {

// Registers them once per process; the screens' initialisers call it.
void registerNibs();

}  // namespace PurchaseNibs
