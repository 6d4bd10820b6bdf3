#include "interface/ZJInterfaceNibs.h"

#include <mutex>

#include "interface/ZJNavigationController.h"
#include "interface/ZJDebugManSysInfoViewController.h"
#include "interface/ZJDebugManViewController.h"
#include "interface/ZJTabBarController.h"
#include "interface/ZJTableBaseViewController.h"

namespace ZJInterfaceNibs {

void registerNibs() {
  static std::once_flag once;
  std::call_once(once, [] {
    UINib::registerNibNamed("ZJTabBarController", [](const Id&) {
      // The bar is decoded first, while the creation parameter is in its slot.
      auto bar = std::make_shared<ZJTabBar>();
      return std::vector<Id>{std::make_shared<ZJTabBarController>(bar)};
    });
    UINib::registerNibNamed("ZJNavigationController", [](const Id&) {
      auto bar = std::make_shared<ZJNavigationBar>();
      return std::vector<Id>{ZJNavigationController::initWithCoder(bar)};
    });
    // A table filling the view, connected to the owner as its outlet, data source and delegate.
    UINib::registerNibNamed("ZJTableBaseViewController", [](const Id& owner) {
      auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
      auto table = std::make_shared<UITableView>(view->bounds(), UITableViewStyleGrouped);
      view->addSubview(table);
      if (auto controller = cast<ZJTableBaseViewController>(owner)) {
        controller->setTableView(table);
        table->setDataSource(controller);
        table->setDelegate(controller);
      }
      return std::vector<Id>{view};
    });
    // A cell with its title on the left and its switch on the right, reused as "Cell".
    UINib::registerNibNamed("ZJDebugManViewCell", [](const Id&) {
      auto cell = std::make_shared<ZJDebugManViewCell>(UITableViewCellStyleDefault, "Cell");
      auto label = std::make_shared<UILabel>(CGRectMake(15, 0, 230, 44));
      auto theSwitch = std::make_shared<UISwitch>(CGRectMake(254, 6, 0, 0));
      cell->contentView()->addSubview(label);
      cell->contentView()->addSubview(theSwitch);
      cell->setMainTitleLabel(label);
      cell->setBoolSwitch(theSwitch);
      return std::vector<Id>{cell};
    });
    // A read-only text view filling the page.
    UINib::registerNibNamed("ZJDebugManSysInfoViewController", [](const Id& owner) {
      auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
      auto text = std::make_shared<UITextView>(view->bounds());
      text->setEditable(false);
      view->addSubview(text);
      if (auto page = cast<ZJDebugManSysInfoViewController>(owner)) {
        page->setTextView(text);
        page->setView(view);
      }
      return std::vector<Id>{view};
    });
  });
}

}  // namespace ZJInterfaceNibs
