/*
 * Fills a table from the items held by the shared ZJDebugManCore and turns taps and switch changes
 * into actions or stored values. A row's cell type doubles as its item's tag, so drawing,
 * switching and tapping all find the item by the same key. The values live in the items' switch
 * bodies and the switches on screen mirror them, which is why the table is reloaded each time the
 * panel appears.
 */
#include "interface/ZJDebugManViewController.h"

#include "foundation/NSBundle+X.h"
#include "foundation/UIView+X.h"
#include "interface/ZJDebugMan.h"
#include "interface/ZJInterfaceNibs.h"

// ---- cell

void ZJDebugManViewCell::reset() {
  if (boolSwitch_) {
    boolSwitch_->setOn(false);
    boolSwitch_->setHidden(true);
  }
  if (mainTitleLabel_) mainTitleLabel_->setText("");
}

void ZJDebugManViewCell::setSelectedAnimated(bool selected, bool animated) {
  UITableViewCell::setSelectedAnimated(selected, animated);
}

// ---- panel

ZJDebugManViewController::ZJDebugManViewController() { _init(); }

void ZJDebugManViewController::_init() { setTitle(kTitle); }

void ZJDebugManViewController::viewDidAppear(bool animated) {
  ZJTableBaseViewController::viewDidAppear(animated);
  if (auto table = tableView()) table->reloadData();
}

void ZJDebugManViewController::viewDidDisappear(bool animated) {
  ZJTableBaseViewController::viewDidDisappear(animated);
  NSUserDefaults::standardUserDefaults()->synchronize();
}

std::shared_ptr<UITableViewCell> ZJDebugManViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const std::shared_ptr<NSIndexPath>& ip) {
  // The base class has the first say: a cell it supplies is returned untouched, and the item
  // lookup below is skipped.
  if (auto zero = ZJTableBaseViewController::tableViewCellForRowAtIndexPath(tableView, ip)) return zero;
  auto cell = cast<ZJDebugManViewCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    ZJInterfaceNibs::registerNibs();
    auto objects =
        NSBundleUINibLoading::loadNibNamedOwnerOptions(NSBundleX::zjBundle(), "ZJDebugManViewCell", nullptr, nullptr);
    // The nib's first top-level object has to be the cell. An empty nib or an object of another
    // class ends in a null return.
    cell = objects.empty() ? nullptr : cast<ZJDebugManViewCell>(objects.front());
    if (!cell) return nullptr;
    // Wired when the cell is made from the nib; a dequeued cell already has its target.
    if (auto s = cell->boolSwitch()) s->addTargetActionForControlEvents(self(), "onSwitchValueChanged:", UIControlEventValueChanged);
  }
  // A reused cell still carries its former row's title and switch. Clearing them first also means
  // that a type without a registered item shows an empty title and no switch.
  cell->reset();
  const std::int64_t type = cellTypeOfIndexPath(ip);
  cell->setTag(type);
  if (auto item = ZJDebugManCore::sharedInstance()->itemOfTag(type)) {
    if (auto label = cell->mainTitleLabel()) label->setText(item->title());
    if (item->type() == ZJDebugManItem::kTypeSwitch) {
      if (auto s = cell->boolSwitch()) {
        s->setHidden(false);
        // A switch item that has no body shows as off.
        s->setOn(item->switchBody() && item->switchBody()->value());
      }
    } else {
      if (auto s = cell->boolSwitch()) s->setHidden(true);
      cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    }
  }
  return cell;
}

void ZJDebugManViewController::onSwitchValueChanged(const Id& sender) {
  auto theSwitch = cast<UISwitch>(sender);
  auto table = tableView();
  if (!theSwitch || !table) return;
  // The sender is just the switch, so its row is found by climbing the superviews. The test is for
  // the exact class: a subclass of ZJDebugManViewCell would not match, and its change would not be
  // stored.
  auto cell = cast<UITableViewCell>(UIViewX::superviewByCompareProc(
      *theSwitch, [](const std::shared_ptr<UIView>& v) { return v->isMemberOfClass(ZJDebugManViewCell::staticClass()); }));
  // The table is asked for the cell's present position, since a reused cell may have moved to
  // another row. No position means nothing is stored.
  auto ip = cell ? table->indexPathForCell(cell) : nullptr;
  if (!ip) return;
  auto item = ZJDebugManCore::sharedInstance()->itemOfTag(cellTypeOfIndexPath(ip));
  if (auto body = item ? item->switchBody() : nullptr) body->setValue(theSwitch->isOn());
}

void ZJDebugManViewController::onDidSelectedOfCellCellType(const std::shared_ptr<UITableViewCell>& cell,
                                                          std::int64_t cellType) {
  if (auto item = ZJDebugManCore::sharedInstance()->itemOfTag(cellType)) {
    if (item->type() == ZJDebugManItem::kTypeAction) {
      if (auto body = item->actionBody()) body->run();
    } else if (auto body = item->switchBody()) {
      // The flip starts from the stored value, not from the switch: a stored true becomes false,
      // which is then written to the body and to the row's switch.
      const bool value = !body->value();
      body->setValue(value);
      if (auto row = cast<ZJDebugManViewCell>(cell))
        if (auto s = row->boolSwitch()) s->setOn(value);
    }
  }
  if (auto table = tableView()) table->deselectRowAtIndexPathAnimated(indexPathOfCellType(cellType), true);
}
