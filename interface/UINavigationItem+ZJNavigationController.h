#pragma once
// The navigation item's array form of its left and right bar items, by packing: the array
// becomes one packing view (a ZJCustomBarItemView tagged kPackingTag, holding the items' custom
// views side by side and the array itself in its userData), set as the side's single item.
//
// install() replaces, once per process and for every navigation item, the four array accessors
// of UINavigationItem's method table ("setLeftBarButtonItems:", "setRightBarButtonItems:",
// "leftBarButtonItems", "rightBarButtonItems") with the operations below; a second install does
// nothing. The single-item accessors stay the platform's own and write the item's storage
// directly, so nothing here comes back into itself, and the application's single items show as
// before (the array getters then answer null for them). Main thread only.
#include <cstdint>
#include <memory>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

namespace UINavigationItemZJNavigationController {

void install();
bool isInstalled();

// Packs the array against the side's current item and sets the result with the platform's
// single-item setter of that side.
void setLeftBarButtonItems(UINavigationItem& item, const std::shared_ptr<NSArray>& items);
void setRightBarButtonItems(UINavigationItem& item, const std::shared_ptr<NSArray>& items);
// The array last packed into the side's packing view; null for a side without one.
std::shared_ptr<NSArray> leftBarButtonItems(const UINavigationItem& item);
std::shared_ptr<NSArray> rightBarButtonItems(const UINavigationItem& item);

// The packing step: null items clear the current packing view's array and answer null; otherwise
// the current item's packing view (the answer is then the current item) or a new one in a new
// item is filled with the custom views of the items in order (items without one are skipped but
// stay in the array).
std::shared_ptr<UIBarButtonItem> newItemForBarButtonItemsForOrgBarButtonItemIsForLeft(
    UINavigationItem& item, const std::shared_ptr<NSArray>& items, const std::shared_ptr<UIBarButtonItem>& orgItem,
    bool isForLeft);
// The userData of the item's custom view when it is a ZJCustomBarItemView, else null.
std::shared_ptr<NSArray> itemsOfOrgBarButtonItem(const UINavigationItem& item,
                                                 const std::shared_ptr<UIBarButtonItem>& orgItem);

// With a label as title view: sets its line-break mode and answers YES; else changes nothing, NO.
bool setTitleLineBreakMode(UINavigationItem& item, std::int64_t lineBreakMode);
// With a label as title view: sets its text alignment; else nothing.
void setTitleAlignment(UINavigationItem& item, std::int64_t alignment);

}  // namespace UINavigationItemZJNavigationController
