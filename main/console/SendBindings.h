#pragma once
// `send`'s own table of typed bindings: the operations a developer calls through the console on
// objects whose classes answer no message by name of their own (the portal request, the
// activity manager and its activities, the servers, the loggers, ...).
//
// Each binding names the class of its receivers, the message as `send` takes it ("sendSms:type:")
// and how the message's arguments become the C++ member's parameters; it calls the member
// directly. The classes themselves are left as they are: nothing is added to their method tables.
//
//   sendMessage(portal, "getBandWidth", {})        // VZBandWidthOperateRequest::getBandWidth()
//   sendMessage(root, "onPressMeasureNet", {})     // no binding: the object's own message by name
//
// A message is looked up class by class from the receiver's own up: at each, the class's own
// message by name, then this table's binding for the class; else the object's forwarding.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

namespace velnoria {

struct SendBinding {
  // The class whose objects (and its subclasses' objects) answer the message; `send OBJECT ?`
  // lists the message under this class.
  const platform::ClassInfo* receiverClass = nullptr;
  std::string message;
  // Reads the arguments (missing ones are nil) and calls the receiver's member; the answer, or
  // nil for none. A receiver that is not of receiverClass's type answers nil.
  std::function<Id(NSObject& receiver, const std::vector<Id>& args)> call;
};

// Every binding, once built.
const std::vector<SendBinding>& sendBindings();
// The binding that answers the message for the object: its own class's, else the nearest
// superclass's; null when none does, or a nearer class answers the message by name itself.
const SendBinding* sendBindingFor(const NSObject& object, const std::string& message);
// The messages bound for exactly this class, in name order.
std::vector<std::string> boundMessagesOf(const platform::ClassInfo& cls);

// Whether the object answers the message: through a binding or by name.
bool answersMessage(const NSObject& object, const std::string& message);
// Sends the message: through its binding, else by name. Missing arguments are nil.
Id sendMessage(const Id& object, const std::string& message, const std::vector<Id>& args = {});

}  // namespace velnoria
