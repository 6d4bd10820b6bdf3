#pragma once
// The JSON texts the sandbox writes and reads.
#include <json/json.h>

#include <string>
#include <string_view>

namespace sandbox {

// One line without indentation; bytes that are not UTF-8 go out as they are (`utf8`), or escaped
// so that the text stays valid JSON whatever it carries.
std::string compactJson(const Json::Value& value, bool utf8 = true);

// The sandbox's one JSON reader (scripts/check-json-readers holds that no other file of the
// sandbox makes a JsonCpp reader). Strict JSON: an object or an array, no comments, no key twice,
// nothing after it. False when the text is not, with the reader's reasons on one line in
// `error`; a text nested deeper than the reader reads (1,000 levels) is not, and never throws.
bool readStrictJson(std::string_view text, Json::Value& out, std::string* error = nullptr);

}  // namespace sandbox
