#pragma once
// The interface descriptions ("nibs") of the purchase screens, registered with the platform's nib
// loading under the screens' class names, which the base screen loads as their views:
//   "MemberPayViewController": the top image, the price area (the price table with the buy
//     button) and the tip area shown instead while loading or after a failure (the retry button
//     and its spinner), and the order-list and agreement buttons; the owner's outlets are set
//     and the buttons send onPressBuy:, onPressLoad:, onPressOrderButton: and onPressPotocol:
//     to it;
//   "PayOrderViewController": the list filling the view, with the owner as its data source and
//     delegate, and the header view of its first row;
//   "ThirdPayViewController": the member-type picture and heading, the four price boxes (their
//     buttons tagged 2000 + box index, sending onPriceSelecPriceBT:) or the upgrade offer in
//     their place, the pay-way table (the owner its data source and delegate) with its height
//     constraint, the pay button (onPressPayButton:) below the table, and as a second top-level
//     object the success view with its card and button (onPressPayCompleButton:);
//   "ThirdPayTableViewCell": a pay-way row (its picture, name and choice mark), no owner.
namespace PurchaseNibs {

// Registers them once per process; the screens' initialisers call it.
void registerNibs();

}  // namespace PurchaseNibs
