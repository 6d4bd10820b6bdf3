#pragma once
// The application's shared objects as the console's `send` reaches them, by a short name or their
// class's name:
//
//   send activity questActivityInfo          // ActivityManager::sharedInstance()
//   send popup.activity promoteLink          // a path: each step a message without arguments
//   send member ?                            // the messages the object answers
//
// Objects whose classes answer no message by name (the servers, the activity manager, the
// portal request, ...) answer, through the console, the operations a developer calls on them:
// the console's own typed bindings (SendBindings.h), which leave the classes as they are.
#include <string>
#include <vector>

#include "platform/core/Values.h"

namespace velnoria {

struct SharedObjectEntry {
  std::string name;       // "activity"
  std::string className;  // "ActivityManager"
  Id (*get)();
};

// Every shared object, in the order `send ?` lists them.
const std::vector<SharedObjectEntry>& sharedObjects();
// The object a name or a path ("popup.activity") reaches; null with `error` set when none.
Id reachSharedObject(const std::string& path, std::string& error);
// The messages the object answers, by name or through a binding, its class's first, each line
// "Class: message message ...".
std::vector<std::string> messagesOf(const Id& object);

}  // namespace velnoria
