/*
 * Lets a single bar button item stand for an array of them. A setter hands the side's current item
 * to the packing function, which reuses or builds a ZJCustomBarItemView, and puts the result back
 * through the single-item setter; a getter reads the array out of that view's userData. The array
 * is therefore kept by the packing view and goes when the side's item is replaced from elsewhere.
 * After install() the array messages sent by name take the same path.
 */
#include "interface/UINavigationItem+ZJNavigationController.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "foundation/UIDevice+X.h"
#include "foundation/UIView+X.h"
#include "interface/ZJCustomBarItemView.h"

namespace UINavigationItemZJNavigationController {

namespace {
std::once_flag installed;
// A once_flag cannot be asked whether it has run, so this flag answers isInstalled(); it is set
// after the four replacements.
std::atomic<bool> installedFlag{false};

// Adapts a typed operation to the method table's form: the receiver is checked first, and one that
// is not a navigation item gets null without the body running.
platform::Imp imp(std::function<Id(UINavigationItem&, const std::vector<Id>&)> body) {
  return std::make_shared<const platform::ImpFunction>([body = std::move(body)](NSObject* self, const std::vector<Id>& args) -> Id {
    auto* item = dynamic_cast<UINavigationItem*>(self);
    return item ? body(*item, args) : nullptr;
  });
}

// A missing argument and one that is not an array both become null, which the setters treat as
// clearing the side.
std::shared_ptr<NSArray> firstArray(const std::vector<Id>& args) { return args.empty() ? nullptr : cast<NSArray>(args[0]); }
}  // namespace

void install() {
  std::call_once(installed, [] {
    auto& cls = UINavigationItem::staticClass();
    cls.replaceInstanceMethod("setLeftBarButtonItems:", imp([](UINavigationItem& item, const std::vector<Id>& args) {
                                setLeftBarButtonItems(item, firstArray(args));
                                return Id();
                              }));
    cls.replaceInstanceMethod("setRightBarButtonItems:", imp([](UINavigationItem& item, const std::vector<Id>& args) {
                                setRightBarButtonItems(item, firstArray(args));
                                return Id();
                              }));
    cls.replaceInstanceMethod("leftBarButtonItems", imp([](UINavigationItem& item, const std::vector<Id>&) -> Id {
                                return leftBarButtonItems(item);
                              }));
    cls.replaceInstanceMethod("rightBarButtonItems", imp([](UINavigationItem& item, const std::vector<Id>&) -> Id {
                                return rightBarButtonItems(item);
                              }));
    installedFlag = true;
  });
}

bool isInstalled() { return installedFlag; }

void setLeftBarButtonItems(UINavigationItem& item, const std::shared_ptr<NSArray>& items) {
  item.setLeftBarButtonItem(newItemForBarButtonItemsForOrgBarButtonItemIsForLeft(item, items, item.leftBarButtonItem(), true));
}

void setRightBarButtonItems(UINavigationItem& item, const std::shared_ptr<NSArray>& items) {
  item.setRightBarButtonItem(
      newItemForBarButtonItemsForOrgBarButtonItemIsForLeft(item, items, item.rightBarButtonItem(), false));
}

std::shared_ptr<NSArray> leftBarButtonItems(const UINavigationItem& item) {
  return itemsOfOrgBarButtonItem(item, item.leftBarButtonItem());
}

std::shared_ptr<NSArray> rightBarButtonItems(const UINavigationItem& item) {
  return itemsOfOrgBarButtonItem(item, item.rightBarButtonItem());
}

std::shared_ptr<UIBarButtonItem> newItemForBarButtonItemsForOrgBarButtonItemIsForLeft(
    UINavigationItem&, const std::shared_ptr<NSArray>& items, const std::shared_ptr<UIBarButtonItem>& orgItem,
    bool isForLeft) {
  // Null when the side is empty or holds the application's own item; such an item is then replaced
  // by a new one and is itself left unaltered.
  auto current = orgItem ? cast<ZJCustomBarItemView>(orgItem->customView()) : nullptr;
  if (!items) {
    // Anyone still holding the old item then reads null from it instead of an array that is no
    // longer shown.
    if (current) current->setUserData(nullptr);
    return nullptr;
  }
  std::shared_ptr<UIBarButtonItem> answer = orgItem;
  auto packing = current;
  if (!packing) {
    packing = std::make_shared<ZJCustomBarItemView>(CGRectZero);
    answer = UIBarButtonItem::initWithCustomView(packing);
  }
  // The array is stored whole, so the getter also gives back the items skipped below. An empty
  // array still makes a packing view, and the getter then answers an empty array, not null.
  packing->setUserData(items);
  // A reused packing view still holds the views of the previous array, which would otherwise stay
  // beside the new ones.
  UIViewX::clearSubviews(*packing);
  packing->setTag(ZJCustomBarItemView::kPackingTag);
  packing->zjcHelper()->setIsLeftItem(isForLeft);
  double width = 0, height = 0;
  for (const auto& element : *items) {
    auto barItem = cast<UIBarButtonItem>(element);
    auto view = barItem ? barItem->customView() : nullptr;
    if (!view) continue;
    packing->addSubview(view);
    // Widths add up and the height is the tallest: views of 30 x 44 and 50 x 30 give 80 x 44.
    width += view->bounds().size.width;
    height = std::max(height, view->bounds().size.height);
  }
  // The measured size is applied below system 7 alone, keeping the origin; on later systems this
  // function sets no frame.
  if (UIDeviceX::iosVersion() < 7) packing->setFrame(CGRect{packing->frame().origin, CGSizeMake(width, height)});
  return answer;
}

std::shared_ptr<NSArray> itemsOfOrgBarButtonItem(const UINavigationItem&, const std::shared_ptr<UIBarButtonItem>& orgItem) {
  auto packing = orgItem ? cast<ZJCustomBarItemView>(orgItem->customView()) : nullptr;
  return packing ? cast<NSArray>(packing->userData()) : nullptr;
}

bool setTitleLineBreakMode(UINavigationItem& item, std::int64_t lineBreakMode) {
  // The cast gives null for a missing title view as well as for one that is not a label.
  auto label = cast<UILabel>(item.titleView());
  if (!label) return false;
  label->setLineBreakMode(static_cast<NSLineBreakMode>(lineBreakMode));
  return true;
}

void setTitleAlignment(UINavigationItem& item, std::int64_t alignment) {
  if (auto label = cast<UILabel>(item.titleView())) label->setTextAlignment(static_cast<NSTextAlignment>(alignment));
}

}  // namespace UINavigationItemZJNavigationController
