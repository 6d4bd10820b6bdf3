#include "member/core/ZjJsonMembers.h"

#include <limits>
#include <memory>

namespace zjmember {
namespace {

// What the wrapper tells of a member's JSON type without handing out the JsonCpp value: a
// signed integer, a string, or something else (whose text form then tells the rest).
enum class Kind { Absent, Integer, String, Other };

Kind kindOf(const ZjJsonValue& object, const std::string& name) {
  if (!object.isMember(name)) return Kind::Absent;
  std::unique_ptr<ZjJsonValue> member(object.getMember(name));
  if (member->isInt()) return Kind::Integer;
  if (member->isString()) return Kind::String;
  return Kind::Other;
}

// The text form of a scalar that is neither a signed integer nor a string: "true" or "false"
// for a boolean, only digits for an integer above 2^63 - 1, anything else for null, reals,
// arrays and objects (which also read as "true" but are told apart by isArray / isObject).
bool isScalarOther(const ZjJsonValue& object, const std::string& name) {
  std::unique_ptr<ZjJsonValue> member(object.getMember(name));
  return !member->isArray() && !member->isObject();  // null counts as both
}

}  // namespace

std::optional<std::string> stringMember(const ZjJsonValue& object, const std::string& name) {
  if (kindOf(object, name) != Kind::String) return std::nullopt;
  return object.getString(name);
}

std::optional<int64_t> int64Member(const ZjJsonValue& object, const std::string& name) {
  if (kindOf(object, name) != Kind::Integer) return std::nullopt;
  return object.getInt64(name);  // exact: a signed JSON integer always fits 64 bits
}

std::optional<int32_t> int32Member(const ZjJsonValue& object, const std::string& name) {
  const auto value = int64Member(object, name);
  if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

std::optional<uint64_t> uint64Member(const ZjJsonValue& object, const std::string& name) {
  switch (kindOf(object, name)) {
    case Kind::Integer: {
      const int64_t value = object.getInt64(name);
      if (value < 0) return std::nullopt;
      return static_cast<uint64_t>(value);
    }
    case Kind::Other: {
      // The reader keeps integers from 2^63 to 2^64 - 1 as unsigned ones, whose text is their
      // decimal digits; reals and booleans never read as digits only.
      if (!isScalarOther(object, name)) return std::nullopt;
      const std::string digits = object.getString(name);
      if (digits.empty() || digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
      }
      unsigned long long value = 0;
      for (char c : digits) {
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (std::numeric_limits<unsigned long long>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
      }
      return static_cast<uint64_t>(value);
    }
    default:
      return std::nullopt;
  }
}

std::optional<bool> boolMember(const ZjJsonValue& object, const std::string& name) {
  switch (kindOf(object, name)) {
    case Kind::Integer:
      return object.getInt64(name) != 0;
    case Kind::Other: {
      if (!isScalarOther(object, name)) return std::nullopt;
      const std::string text = object.getString(name);  // null reads as "", reals as digits
      if (text == "true") return true;
      if (text == "false") return false;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace zjmember
