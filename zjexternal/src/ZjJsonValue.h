#pragma once
#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A handle that owns one JSON value (JsonCpp): members set and read by name, elements by index,
// parsing and compact writing. It never throws.
//
// Reading a member that is absent, or whose value cannot be read as the getter's type (a text
// read as a number, an array read as text, a number out of the getter's range), reads the
// boolean true: getInt and getInt64 give 1, getDouble 1.0, getBool true, getString "true",
// getMember and getAt a handle holding true. getIntWithDefault gives its own default instead.
// Other values convert as JsonCpp converts them (null reads as 0, false or an empty text; a
// boolean as 0 or 1, or "true" / "false"; a real number as its integral part).
//
// A null value counts as an empty array and as an empty object, and turns into an object at
// its first member set, or an array at its first append. Setting a member on an array or a
// scalar, or appending to an object or a scalar, does nothing.
//
// A handle is used by one thread at a time; handles share nothing.
class ZjJsonValue {
 public:
  // Nesting deeper than this fails a parse.
  static constexpr int kMaxParseDepth = 256;

  // An empty value of the type numbered as JsonCpp numbers them (0 null, 1 signed integer,
  // 2 unsigned integer, 3 real, 4 string, 5 boolean, 6 array, 7 object); any other number
  // gives null.
  explicit ZjJsonValue(int type = 0);
  // A string value (an empty one for a null pointer).
  explicit ZjJsonValue(const char* text);
  // A copy of the value.
  explicit ZjJsonValue(const Json::Value& value);
  ~ZjJsonValue();
  ZjJsonValue(const ZjJsonValue&) = delete;
  ZjJsonValue& operator=(const ZjJsonValue&) = delete;

  // Only a signed integer value (type 1).
  bool isInt() const;
  bool isString() const;
  // Also true for null.
  bool isArray() const;
  bool isObject() const;
  // Elements of an array, members of an object; 0 for every other type.
  int32_t size() const;
  // False for null and for anything that is not an object.
  bool isMember(const char* name) const;
  bool isMember(const std::string& name) const;

  void setInt(const std::string& name, int32_t value);
  void setInt64(const std::string& name, int64_t value);
  void setString(const std::string& name, const std::string& value);
  void setCString(const std::string& name, const char* value);
  // Sets a copy of the other handle's value.
  void setValue(const std::string& name, const ZjJsonValue& value);
  // Appends a copy of the other handle's value as the next element.
  void append(const ZjJsonValue& value);

  int32_t getInt(const std::string& name) const;
  int64_t getInt64(const std::string& name) const;
  double getDouble(const std::string& name) const;
  bool getBool(const std::string& name) const;
  std::string getString(const std::string& name) const;
  // The member's text, owned by this handle, valid while it lives and the member is unchanged;
  // an empty text when the member is absent or not a string.
  const char* getCString(const std::string& name) const;
  // The member when it is a signed integer that fits 32 bits; the default in every other case.
  int32_t getIntWithDefault(const std::string& name, int32_t defaultValue) const;
  // The member's type, numbered as the constructor numbers types (0 null, 1 signed integer, 2
  // unsigned integer, 3 real, 4 string, 5 boolean, 6 array, 7 object); -1 when there is no such
  // member. Nothing is copied.
  int32_t getMemberType(const std::string& name) const;
  // A new handle (the caller deletes it) holding a copy of the member, or true.
  ZjJsonValue* getMember(const std::string& name) const;
  // The member itself, read in place: valid while this handle lives and the member is unchanged
  // (as getCString's text is); null when there is no such member or this value is no object.
  // Nothing is copied, and the member is looked up once however it is read.
  const Json::Value* findMember(std::string_view name) const;
  // A new handle (the caller deletes it) holding a copy of the element, or true when there is
  // no such element (a negative index, an index past the end, a value that is not an array).
  ZjJsonValue* getAt(int32_t index) const;

  // Replaces the value by the parse of the text (comments accepted and dropped, any value at
  // the top, nesting at most kMaxParseDepth deep); false when the text is not JSON (anything
  // but blanks and comments after the value, a NUL byte or a member named twice in one object
  // included), and the value is then null.
  bool parse(std::string_view text);
  // The compact JSON text (no spaces or line breaks inside, members in the byte order of their
  // names, texts' bytes passed through as they are) followed by one "\n".
  std::string toString() const;
  // The member's text as toString writes it, without copying the member first; "true\n" when
  // there is no such member (as getMember's handle would write it).
  std::string getMemberText(const std::string& name) const;

 private:
  // Turns null into an object; false for any other type that is not an object.
  bool becomeObject();

  std::unique_ptr<Json::Value> value_;
};
