#pragma once
// JSON reading and writing of value trees, over JsonCpp. Reading is strict JSON (RFC 8259) in
// UTF-8: no comments anywhere, nothing after the value, numbers without a leading zero or "+"
// and with digits after "." and in the exponent, no raw control characters inside strings, no
// member named twice in one object, no NUL byte. Objects become dictionaries, arrays arrays,
// numbers numbers, null the null marker. Malformed input of any kind (wrong syntax, text that is
// not UTF-8, nesting deeper than kMaxDepth, a top-level scalar without the option) gives null
// and an error; it never throws.
#include <memory>

#include "platform/core/Values.h"

enum NSJSONReadingOptions : unsigned {
  NSJSONReadingMutableContainers = 1 << 0,  // containers are always mutable here
  NSJSONReadingMutableLeaves = 1 << 1,
  NSJSONReadingFragmentsAllowed = 1 << 2,   // a top-level value that is no array or object
};

enum NSJSONWritingOptions : unsigned {
  NSJSONWritingPrettyPrinted = 1 << 0,
  NSJSONWritingSortedKeys = 1 << 1,         // keys are always sorted here
  NSJSONWritingFragmentsAllowed = 1 << 2,
};

class NSJSONSerialization {
 public:
  // How deep arrays and objects may nest.
  static constexpr int kMaxDepth = 512;
  // The error domain and code of a failed read or write.
  static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
  static constexpr long long kErrorCode = 3840;

  // The value tree of the JSON text; null (and `error` set when given) when it is not JSON.
  static Id JSONObjectWithDataOptionsError(const NSData& data, unsigned options,
                                           std::shared_ptr<NSError>* error = nullptr);
  // The JSON text of a value tree of texts, numbers, the null marker, arrays and dictionaries;
  // null (and `error` set) for anything else, a number that is not finite, or a top-level
  // scalar without the option.
  static std::shared_ptr<NSData> dataWithJSONObjectOptionsError(const Id& object, unsigned options,
                                                                std::shared_ptr<NSError>* error = nullptr);
  static bool isValidJSONObject(const Id& object);
};
