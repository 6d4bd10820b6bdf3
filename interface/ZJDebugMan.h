#pragma once
// The in-app debug panel's facade, its registry and its items.
//
// A host registers named switches (whose values persist in user defaults under their keys) and
// named actions; the panel (ZJDebugManViewController) shows them as rows, actions in section 0
// and switches in section 1, each row's cell type being its item's tag. A hidden touch sequence
// on a view of the host's choice runs a block the host supplies; the panel and the device
// information page are handed out for the host to present. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/UIKit.h"

class ZJDebugManGestureRecognizer;
class ZJDebugManSysInfoViewController;
class ZJDebugManViewController;

class ZJDebugManItemBodyBase : public NSObject {
  VELNORIA_OBJECT(ZJDebugManItemBodyBase, NSObject)
 public:
  const std::string& key() const { return key_; }
  void setKey(std::string k) { key_ = std::move(k); }

 private:
  std::string key_;
};

class ZJDebugManItemActionBody : public ZJDebugManItemBodyBase {
  VELNORIA_OBJECT(ZJDebugManItemActionBody, ZJDebugManItemBodyBase)
 public:
  using Action = std::function<void(const Id& userInfo)>;
  const Action& action() const { return action_; }
  void setAction(Action a) { action_ = std::move(a); }
  Id userInfo() const { return userInfo_; }
  void setUserInfo(Id u) { userInfo_ = std::move(u); }
  // Runs the block with the object, when a block is set.
  void run() const {
    if (action_) action_(userInfo_);
  }

 private:
  Action action_;
  Id userInfo_;
};

class ZJDebugManItemSwitchBody : public ZJDebugManItemBodyBase {
  VELNORIA_OBJECT(ZJDebugManItemSwitchBody, ZJDebugManItemBodyBase)
 public:
  bool defaultValue() const { return defaultValue_; }
  void setDefaultValue(bool v) { defaultValue_ = v; }
  // The boolean stored in the standard user defaults under the key, else the default.
  bool value() const;
  // Stores the boolean as a number under the key.
  void setValue(bool v);

 private:
  bool defaultValue_ = false;
};

class ZJDebugManItem : public NSObject {
  VELNORIA_OBJECT(ZJDebugManItem, NSObject)
 public:
  enum Type : std::int64_t { kTypeAction = 0, kTypeSwitch = 1 };
  // Takes the next tag of the process-wide counter (the first item made is 1).
  ZJDebugManItem();

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  std::int64_t tag() const { return tag_; }
  std::int64_t type() const { return type_; }
  void setType(std::int64_t t) { type_ = t; }
  std::shared_ptr<ZJDebugManItemActionBody> actionBody() const { return actionBody_; }
  void setActionBody(std::shared_ptr<ZJDebugManItemActionBody> b) { actionBody_ = std::move(b); }
  std::shared_ptr<ZJDebugManItemSwitchBody> switchBody() const { return switchBody_; }
  void setSwitchBody(std::shared_ptr<ZJDebugManItemSwitchBody> b) { switchBody_ = std::move(b); }

 private:
  std::string title_;
  std::int64_t tag_;
  std::int64_t type_ = kTypeAction;
  std::shared_ptr<ZJDebugManItemActionBody> actionBody_;
  std::shared_ptr<ZJDebugManItemSwitchBody> switchBody_;
};

// The registry: items by key.
class ZJDebugManCore : public NSObject {
  VELNORIA_OBJECT(ZJDebugManCore, NSObject)
 public:
  static std::shared_ptr<ZJDebugManCore> sharedInstance();

  const std::map<std::string, std::shared_ptr<ZJDebugManItem>>& itemDict() const { return items_; }
  // The item under the key (of whatever type), else a new switch item (type 1) / action item
  // (type 0) filed under it.
  std::shared_ptr<ZJDebugManItem> addBoolItemWithKey(const std::string& key);
  std::shared_ptr<ZJDebugManItem> addActionItemWithKey(const std::string& key);
  std::shared_ptr<ZJDebugManItem> itemOfKey(const std::string& key) const;
  // The item of that tag; null when none.
  std::shared_ptr<ZJDebugManItem> itemOfTag(std::int64_t tag) const;

 private:
  std::map<std::string, std::shared_ptr<ZJDebugManItem>> items_;
};

class ZJDebugMan : public NSObject {
  VELNORIA_OBJECT(ZJDebugMan, NSObject)
 public:
  // Made once: the recogniser (target the facade, action "onRecognizerAction"), an empty action
  // body, the panel, the information page; then the panel's action and switch sections.
  static std::shared_ptr<ZJDebugMan> sharedInstance();

  // Detaches first, then attaches the touch sequence to the view and keeps the block and object.
  void attachGestureToViewActionBlockUserInfo(const std::shared_ptr<UIView>& view,
                                              ZJDebugManItemActionBody::Action actionBlock, const Id& userInfo);
  void detachGestureFromView();
  void onRecognizerAction();

  // Registers a switch (an item under the key is reused), sets its title and default, and gives
  // it a row in the switch section unless the panel has one for it.
  void addBoolValueForKeyDefaultValueDisplayTitle(const std::string& key, bool defaultValue, const std::string& title);
  // The same for an action, in the action section.
  void addActionForKeyActionBlockUserInfoDisplayTitle(const std::string& key,
                                                      ZJDebugManItemActionBody::Action actionBlock, const Id& userInfo,
                                                      const std::string& title);
  // Writes a registered switch; an unregistered key is ignored.
  void setBoolValueForKey(bool value, const std::string& key);
  // A registered switch's value; NO for an unregistered key, whatever user defaults hold.
  bool boolValueOfKey(const std::string& key) const;

  std::shared_ptr<ZJDebugManViewController> debugManViewController() const { return viewController_; }
  std::shared_ptr<ZJDebugManViewController> viewController() const { return viewController_; }
  std::shared_ptr<ZJDebugManSysInfoViewController> sysInfoViewController() const { return sysInfoViewController_; }
  std::shared_ptr<ZJDebugManGestureRecognizer> recognizer() const { return recognizer_; }
  std::shared_ptr<ZJDebugManItemActionBody> recognizerActionBody() const { return recognizerActionBody_; }
  std::int64_t actionSec() const { return actionSec_; }
  std::int64_t switchSec() const { return switchSec_; }

  static void registerMethods(platform::MethodTable<ZJDebugMan>& t) {
    t.method("onRecognizerAction", &ZJDebugMan::onRecognizerAction);
  }

 private:
  void setUp();
  std::int64_t actionSec_ = 0;
  std::int64_t switchSec_ = 1;
  std::shared_ptr<ZJDebugManSysInfoViewController> sysInfoViewController_;
  std::shared_ptr<ZJDebugManGestureRecognizer> recognizer_;
  std::shared_ptr<ZJDebugManItemActionBody> recognizerActionBody_;
  std::shared_ptr<ZJDebugManViewController> viewController_;
};
