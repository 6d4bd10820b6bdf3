#pragma once
// The debug panel: a table titled "岚舟第8个男人的地盘" of the registered actions and switches.
// A switch row shows its stored value in a switch (changing the switch stores it); a tap on a
// switch row flips the value, a tap on an action row runs the action. User defaults are written
// to disk whenever the panel disappears. Main thread only.
#include <cstdint>
#include <memory>

#include "interface/ZJTableBaseViewController.h"

// A row of the panel, from the nib "ZJDebugManViewCell" (reuse identifier "Cell").
class ZJDebugManViewCell : public UITableViewCell {
  VELNORIA_OBJECT(ZJDebugManViewCell, UITableViewCell)
 public:
  using UITableViewCell::UITableViewCell;

  std::shared_ptr<UISwitch> boolSwitch() const { return boolSwitch_; }
  void setBoolSwitch(std::shared_ptr<UISwitch> s) { boolSwitch_ = std::move(s); }
  std::shared_ptr<UILabel> mainTitleLabel() const { return mainTitleLabel_; }
  void setMainTitleLabel(std::shared_ptr<UILabel> l) { mainTitleLabel_ = std::move(l); }

  // The switch off and hidden, the title empty.
  void reset();
  void setSelectedAnimated(bool selected, bool animated) override;

 private:
  std::shared_ptr<UISwitch> boolSwitch_;
  std::shared_ptr<UILabel> mainTitleLabel_;
};

class ZJDebugManViewController : public ZJTableBaseViewController {
  VELNORIA_OBJECT(ZJDebugManViewController, ZJTableBaseViewController)
 public:
  static constexpr const char* kTitle = "岚舟第8个男人的地盘";
  static constexpr const char* kCellIdentifier = "Cell";

  // The base's init, then the title.
  ZJDebugManViewController();

  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                 const std::shared_ptr<NSIndexPath>& ip) override;
  // The switch of a row changed: its state is stored into the row's switch item.
  void onSwitchValueChanged(const Id& sender);
  void onDidSelectedOfCellCellType(const std::shared_ptr<UITableViewCell>& cell, std::int64_t cellType) override;

  static void registerMethods(platform::MethodTable<ZJDebugManViewController>& t) {
    t.method("onSwitchValueChanged:", &ZJDebugManViewController::onSwitchValueChanged);
  }

 private:
  void _init();
};
