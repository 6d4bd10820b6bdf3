/*
 * Converts between JSON bytes and trees of platform objects, with JsonCpp values as the step
 * between. Reading checks the encoding, parses strictly, checks the top-level type and then builds
 * the tree; writing turns the tree into a JsonCpp value and prints it. The two recursive
 * converters stop at the first element they cannot represent and pass a message up through the
 * problem string, which the public methods wrap in an error object. Nothing partial is returned on
 * failure.
 */
#include "platform/core/NSJSONSerialization.h"

#include <json/json.h>

#include <cmath>
#include <sstream>
#include <string_view>

#include "platform/core/Text.h"
#include "platform/json/JsonReader.h"

namespace {

std::shared_ptr<NSError> jsonError(const std::string& message) {
  return NSError::make(NSJSONSerialization::kErrorDomain, NSJSONSerialization::kErrorCode,
                       NSDictionary::make({{"NSDebugDescription", NSString::make(message)},
                                           {"NSLocalizedDescription", NSString::make(message)}}));
}

// The value tree of a parsed value; null when a text in it is not UTF-8 (a lone "\udc00").
Id fromJson(const Json::Value& v, std::string* problem) {
  switch (v.type()) {
    case Json::nullValue: return NSNull::null();
    case Json::booleanValue: return NSNumber::make(v.asBool());
    case Json::intValue: return NSNumber::make(static_cast<long long>(v.asLargestInt()));
    case Json::uintValue: {
      const unsigned long long u = v.asLargestUInt();
      // Numbers that fit a signed 64-bit integer are stored as signed, whichever type the parser
      // chose. 9223372036854775807 becomes signed, while 9223372036854775808 stays unsigned.
      if (u <= static_cast<unsigned long long>(INT64_MAX)) return NSNumber::make(static_cast<long long>(u));
      return NSNumber::make(u);
    }
    case Json::realValue: return NSNumber::make(v.asDouble());
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      v.getString(&begin, &end);
      std::string s(begin ? begin : "", begin ? static_cast<std::size_t>(end - begin) : 0);
      if (!platform::text::isValidUtf8(s)) {
        *problem = "A text holds an invalid character.";
        return nullptr;
      }
      return NSString::make(std::move(s));
    }
    case Json::arrayValue: {
      auto a = NSMutableArray::make();
      a->mutableItems().reserve(v.size());
      for (const auto& e : v) {
        Id item = fromJson(e, problem);
        // A JSON null arrives as an NSNull object, so a null pointer here means failure. The
        // problem text is already set, and the half-built array is dropped.
        if (!item) return nullptr;
        a->addObject(std::move(item));
      }
      return a;
    }
    case Json::objectValue: {
      auto d = NSMutableDictionary::make();
      for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string key = it.name();
        if (!platform::text::isValidUtf8(key)) {
          *problem = "A key holds an invalid character.";
          return nullptr;
        }
        Id item = fromJson(*it, problem);
        if (!item) return nullptr;
        d->setObjectForKey(std::move(item), key);
      }
      return d;
    }
  }
  return nullptr;
}

// The JSON value of a tree; false (with `problem` set) for what JSON cannot hold.
bool toJson(const Id& v, Json::Value* out, int depth, std::string* problem) {
  // The top value has depth 0 and each container adds one: in [[1]] the inner array is checked at
  // 1 and the number at 2. The limit also ends the recursion for a container that holds itself.
  if (depth > NSJSONSerialization::kMaxDepth) {
    *problem = "The value nests too deep.";
    return false;
  }
  if (isNSNull(v)) {
    *out = Json::Value(Json::nullValue);
    return true;
  }
  if (auto s = cast<NSString>(v)) {
    if (!platform::text::isValidUtf8(s->str())) {
      *problem = "A text is not valid UTF-8.";
      return false;
    }
    *out = Json::Value(s->str().data(), s->str().data() + s->str().size());
    return true;
  }
  if (auto n = cast<NSNumber>(v)) {
    // Booleans are tested first, since they too are NSNumber objects and must come out as true or
    // false, not 1 or 0. The unsigned case is kept apart so that values above the signed range
    // keep their size.
    if (n->isBool()) {
      *out = Json::Value(n->boolValue());
    } else if (n->isFloat()) {
      // JSON has no notation for NaN or infinity.
      if (!std::isfinite(n->doubleValue())) {
        *problem = "A number is not finite.";
        return false;
      }
      *out = Json::Value(n->doubleValue());
    } else if (n->isUnsigned()) {
      *out = Json::Value(static_cast<Json::UInt64>(n->unsignedLongLongValue()));
    } else {
      *out = Json::Value(static_cast<Json::Int64>(n->longLongValue()));
    }
    return true;
  }
  if (auto a = cast<NSArray>(v)) {
    *out = Json::Value(Json::arrayValue);
    for (const Id& e : *a) {
      Json::Value item;
      // The child is built in its own value and moved in after it succeeds; a failure at any depth
      // unwinds through every caller.
      if (!toJson(e, &item, depth + 1, problem)) return false;
      out->append(std::move(item));
    }
    return true;
  }
  if (auto d = cast<NSDictionary>(v)) {
    *out = Json::Value(Json::objectValue);
    for (const auto& [key, value] : *d) {
      if (!platform::text::isValidUtf8(key)) {
        *problem = "A key is not valid UTF-8.";
        return false;
      }
      Json::Value item;
      if (!toJson(value, &item, depth + 1, problem)) return false;
      (*out)[key] = std::move(item);
    }
    return true;
  }
  *problem = std::string("Invalid type in JSON write (") + (v ? v->className() : "nil") + ").";
  return false;
}

// The top-level rule for writing: without the fragments option, a bare text, number or null is
// refused.
bool isContainer(const Id& v) { return cast<NSArray>(v) || cast<NSDictionary>(v); }

}  // namespace

Id NSJSONSerialization::JSONObjectWithDataOptionsError(const NSData& data, unsigned options,
                                                       std::shared_ptr<NSError>* error) {
  const auto* begin = reinterpret_cast<const char*>(data.bytes().data());
  std::string_view text(begin ? begin : "", data.length());
  // This has to come before the empty check, so that data holding just the mark is reported as
  // empty.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte-order mark
  auto fail = [&](const std::string& message) -> Id {
    if (error) *error = jsonError(message);
    return nullptr;
  };
  if (text.empty()) return fail("The data is empty.");
  if (!platform::text::isValidUtf8(text)) return fail("The data is not valid UTF-8.");
  Json::Value root;
  std::string parseErrors;
  // The parser gets the same depth constant that the writer checks against.
  const bool ok = platform::json::read(text, root, {.maxDepth = kMaxDepth, .grammar = platform::json::Grammar::Strict},
                                       &parseErrors);
  if (!ok) return fail("The data is not valid JSON: " + parseErrors);
  // The top-level type is known only after parsing, so malformed text is reported as invalid JSON
  // even when fragments are not allowed.
  if (!(options & NSJSONReadingFragmentsAllowed) && !root.isArray() && !root.isObject())
    return fail("The top-level value is not an array or object.");
  std::string problem;
  Id result = fromJson(root, &problem);
  if (!result) return fail(problem);
  return result;
}

std::shared_ptr<NSData> NSJSONSerialization::dataWithJSONObjectOptionsError(const Id& object, unsigned options,
                                                                            std::shared_ptr<NSError>* error) {
  auto fail = [&](const std::string& message) -> std::shared_ptr<NSData> {
    if (error) *error = jsonError(message);
    return nullptr;
  };
  if (!object) return fail("No value to write.");
  if (!(options & NSJSONWritingFragmentsAllowed) && !isContainer(object))
    return fail("The top-level value is not an array or object.");
  Json::Value root;
  std::string problem;
  if (!toJson(object, &root, 0, &problem)) return fail(problem);
  Json::StreamWriterBuilder builder;
  // An empty indentation makes the writer leave out line breaks as well, giving compact output.
  builder["indentation"] = (options & NSJSONWritingPrettyPrinted) ? "  " : "";
  builder["emitUTF8"] = true;
  // 17 significant digits are enough for a double to read back as the same value. The price is
  // longer text: 0.1 is written as 0.10000000000000001.
  builder["precision"] = 17;
  std::ostringstream out;
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  writer->write(root, &out);
  return NSData::make(out.str());
}

// Runs the writer's own conversion and throws the result away, so both agree on what is valid. It
// costs as much as building the whole value, and a top-level fragment is false here whatever the
// writing options would allow.
bool NSJSONSerialization::isValidJSONObject(const Id& object) {
  if (!isContainer(object)) return false;
  Json::Value root;
  std::string problem;
  return toJson(object, &root, 0, &problem);
}
