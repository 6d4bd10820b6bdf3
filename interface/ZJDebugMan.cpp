/*
 * Keeps debug switches and actions in a registry by key and mirrors them as rows in a panel.
 * Registering finds or makes the item, fills in its title and body, then adds a row under the
 * item's tag, which links the row back to the item. Switch values are read from and written to
 * user defaults on each call, so the items hold just the default. Apart from the registry, a touch
 * sequence on a host view ends in onRecognizerAction, which runs the single block kept for it.
 */
#include "interface/ZJDebugMan.h"

#include "foundation/NSBundle+X.h"
#include "interface/ZJDebugManGestureRecognizer.h"
#include "interface/ZJDebugManSysInfoViewController.h"
#include "interface/ZJDebugManViewController.h"
#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"

namespace {
// The last tag given out; tags start at 1 in each process.
platform::SharedValue<std::int64_t>& lastTag() {
  static auto& slot = platform::SharedValue<std::int64_t>::make(0);
  return slot;
}
}  // namespace

// ---- items

bool ZJDebugManItemSwitchBody::value() const {
  Id stored = NSUserDefaults::standardUserDefaults()->objectForKey(key());
  // Presence decides, not the value: a stored NO wins over a default of YES, and changing the
  // default has no effect once something is stored under the key.
  return stored ? platform::boolValue(stored) : defaultValue_;
}

void ZJDebugManItemSwitchBody::setValue(bool v) { NSUserDefaults::standardUserDefaults()->setBoolForKey(v, key()); }

// The counter is raised inside the accessor and the new number returned, so items get 1, 2, 3 in
// order of creation and do not share a tag within a process.
ZJDebugManItem::ZJDebugManItem() : tag_(lastTag().with([](std::int64_t& t) { return ++t; })) {}

// ---- registry

std::shared_ptr<ZJDebugManCore> ZJDebugManCore::sharedInstance() {
  static auto& slot = platform::SharedObject<ZJDebugManCore>::make();
  return slot.get();
}

std::shared_ptr<ZJDebugManItem> ZJDebugManCore::addBoolItemWithKey(const std::string& key) {
  // An existing item comes back whatever its type, so a key first used for an action yields an
  // item without a switch body. Callers therefore test the body before using it.
  if (auto item = itemOfKey(key)) return item;
  auto item = std::make_shared<ZJDebugManItem>();
  item->setType(ZJDebugManItem::kTypeSwitch);
  auto body = std::make_shared<ZJDebugManItemSwitchBody>();
  body->setKey(key);
  item->setSwitchBody(body);
  items_[key] = item;
  return item;
}

std::shared_ptr<ZJDebugManItem> ZJDebugManCore::addActionItemWithKey(const std::string& key) {
  if (auto item = itemOfKey(key)) return item;
  auto item = std::make_shared<ZJDebugManItem>();
  item->setType(ZJDebugManItem::kTypeAction);
  auto body = std::make_shared<ZJDebugManItemActionBody>();
  body->setKey(key);
  item->setActionBody(body);
  items_[key] = item;
  return item;
}

std::shared_ptr<ZJDebugManItem> ZJDebugManCore::itemOfKey(const std::string& key) const {
  auto it = items_.find(key);
  return it == items_.end() ? nullptr : it->second;
}

std::shared_ptr<ZJDebugManItem> ZJDebugManCore::itemOfTag(std::int64_t tag) const {
  // The map is ordered by key, so a tag needs a scan; tags are unique, so the first match is the
  // only one.
  for (const auto& [key, item] : items_)
    if (item->tag() == tag) return item;
  return nullptr;
}

// ---- facade

std::shared_ptr<ZJDebugMan> ZJDebugMan::sharedInstance() {
  static auto& slot = platform::SharedObject<ZJDebugMan>::make([] {
    auto man = std::make_shared<ZJDebugMan>();
    // Runs after make_shared and not in the constructor, because setUp passes self() to the
    // recogniser as its target, and that needs an object already owned by a shared pointer.
    man->setUp();
    return man;
  });
  return slot.get();
}

void ZJDebugMan::setUp() {
  recognizer_ = std::make_shared<ZJDebugManGestureRecognizer>(self(), "onRecognizerAction");
  recognizerActionBody_ = std::make_shared<ZJDebugManItemActionBody>();
  viewController_ = std::make_shared<ZJDebugManViewController>();
  sysInfoViewController_ =
      std::make_shared<ZJDebugManSysInfoViewController>("ZJDebugManSysInfoViewController", NSBundleX::zjBundle());
  // The order fixes the section numbers: actions are added first and become section 0, switches
  // follow as section 1.
  actionSec_ = viewController_->addSection();
  switchSec_ = viewController_->addSection();
}

void ZJDebugMan::attachGestureToViewActionBlockUserInfo(const std::shared_ptr<UIView>& view,
                                                        ZJDebugManItemActionBody::Action actionBlock,
                                                        const Id& userInfo) {
  platform::assertMainThread();
  // Has to precede the lines below: detaching takes the recognisers off the former view and also
  // clears the block and object, so doing it later would wipe the new ones.
  detachGestureFromView();
  recognizer_->attachToView(view);
  recognizerActionBody_->setAction(std::move(actionBlock));
  recognizerActionBody_->setUserInfo(userInfo);
}

void ZJDebugMan::detachGestureFromView() {
  recognizer_->detachFromView();
  // Dropping the block and object releases what they hold, and run() does nothing until the next
  // attach.
  recognizerActionBody_->setAction(nullptr);
  recognizerActionBody_->setUserInfo(nullptr);
}

// Registered without a trailing colon, so the recogniser calls it with no argument; the block gets
// the stored object instead.
void ZJDebugMan::onRecognizerAction() { recognizerActionBody_->run(); }

void ZJDebugMan::addBoolValueForKeyDefaultValueDisplayTitle(const std::string& key, bool defaultValue,
                                                            const std::string& title) {
  platform::assertMainThread();
  auto item = ZJDebugManCore::sharedInstance()->addBoolItemWithKey(key);
  item->setTitle(title);
  if (auto body = item->switchBody()) body->setDefaultValue(defaultValue);
  // Registering a key again updates the title and default but must not add a second row, so the
  // panel is asked for the tag first.
  if (!viewController_->indexPathOfCellType(item->tag())) viewController_->addCellTypeToSection(item->tag(), switchSec_);
}

void ZJDebugMan::addActionForKeyActionBlockUserInfoDisplayTitle(const std::string& key,
                                                                ZJDebugManItemActionBody::Action actionBlock,
                                                                const Id& userInfo, const std::string& title) {
  platform::assertMainThread();
  auto item = ZJDebugManCore::sharedInstance()->addActionItemWithKey(key);
  item->setTitle(title);
  if (auto body = item->actionBody()) {
    body->setAction(std::move(actionBlock));
    body->setUserInfo(userInfo);
  }
  if (!viewController_->indexPathOfCellType(item->tag())) viewController_->addCellTypeToSection(item->tag(), actionSec_);
}

void ZJDebugMan::setBoolValueForKey(bool value, const std::string& key) {
  auto item = ZJDebugManCore::sharedInstance()->itemOfKey(key);
  // An action's key is ignored just like an unknown one, since neither gives a switch body.
  if (auto body = item ? item->switchBody() : nullptr) body->setValue(value);
}

bool ZJDebugMan::boolValueOfKey(const std::string& key) const {
  auto item = ZJDebugManCore::sharedInstance()->itemOfKey(key);
  auto body = item ? item->switchBody() : nullptr;
  return body && body->value();
}
