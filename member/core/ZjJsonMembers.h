#pragma once
// Typed reads of one member of a JSON object from the member service. Each gives the member's
// value only when the object has it with the expected JSON type and in the range of the target
// type; a member that is absent, of another type (a text "0" where a number belongs, null, an
// array) or out of range gives nullopt, so the caller treats it as absent.
#include <cstdint>
#include <optional>
#include <string>

#include "zjexternal/src/ZjJsonValue.h"

namespace zjmember {

// A JSON string (its bytes as received).
std::optional<std::string> stringMember(const ZjJsonValue& object, const std::string& name);
// A JSON integer that fits the type.
std::optional<int32_t> int32Member(const ZjJsonValue& object, const std::string& name);
std::optional<int64_t> int64Member(const ZjJsonValue& object, const std::string& name);
// A JSON integer from 0 to 2^64 - 1.
std::optional<uint64_t> uint64Member(const ZjJsonValue& object, const std::string& name);
// A JSON boolean, or a JSON integer (0 false, any other true).
std::optional<bool> boolMember(const ZjJsonValue& object, const std::string& name);

}  // namespace zjmember
