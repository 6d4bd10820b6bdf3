#pragma once
// A nil-safe dictionary setter.
#include <optional>
#include <string>

#include "platform/core/Values.h"

namespace NSMutableDictionarySafeSetObject {

// Sets the object for the key only when both are present; otherwise the dictionary stays as it
// was (a nil object does not remove an existing value).
void safeSetObjectForKey(NSMutableDictionary& dictionary, const Id& object, const std::optional<std::string>& key);

}  // namespace NSMutableDictionarySafeSetObject
