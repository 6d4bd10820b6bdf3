/*
 * Guards dictionary writes: a null object or absent key makes the call do nothing.
 */
#include "service/NSMutableDictionary+SafeSetObject.h"

namespace NSMutableDictionarySafeSetObject {

void safeSetObjectForKey(NSMutableDictionary& dictionary, const Id& object, const std::optional<std::string>& key) {
  if (object && key) dictionary.setObjectForKey(object, *key);
}

}  // namespace NSMutableDictionarySafeSetObject
