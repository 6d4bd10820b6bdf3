/*
 * Wraps one JsonCpp value so that its type is checked before a JsonCpp conversion or lookup that
 * would fail on the wrong type. Reads by name start at findMember, and the numeric ones then ask
 * toInteger or isScalarNumberOrNull whether a conversion exists. Setters first pass through
 * becomeObject, which decides whether the value may take members at all. Parsing replaces the
 * whole value, and both text outputs share compactText and its per-thread writer.
 */
#include "zjexternal/src/ZjJsonValue.h"

#include <json/writer.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "platform/json/JsonReader.h"

namespace {

// Built once, at first use, and shared by all threads; it is handed out const, and handles copy
// it, so setting members through a handle cannot alter it.
const Json::Value& absentValue() {
  static const Json::Value kTrue(true);
  return kTrue;
}

// d in [low, high + 1) for integer bounds low and high: truncation then fits.
template <class Int>
bool fitsAfterTruncation(double d) {
  const double low = static_cast<double>(std::numeric_limits<Int>::min());
  const double highExclusive = -low;  // 2^31 or 2^63, exactly representable
  // For 32 bits the open bounds are -2147483649 and 2147483648: -2147483648.5 passes and truncates
  // to -2147483648, while 2147483648.0 is refused. The check must precede the cast, because
  // converting an out-of-range double to an integer is undefined.
  return d > low - 1.0 && d < highExclusive;
}

// JsonCpp's integer conversion where it has one, else nothing (the caller reads true instead).
template <class Int>
bool toInteger(const Json::Value& v, Int& out) {
  switch (v.type()) {
    case Json::nullValue:
      out = 0;
      return true;
    case Json::intValue: {
      const Json::LargestInt i = v.asLargestInt();
      // Compared in JsonCpp's widest type before narrowing: 3000000000 is refused for int32_t but
      // accepted for int64_t.
      if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) return false;
      out = static_cast<Int>(i);
      return true;
    }
    case Json::uintValue: {
      const Json::LargestUInt u = v.asLargestUInt();
      if (u > static_cast<Json::LargestUInt>(std::numeric_limits<Int>::max())) return false;
      out = static_cast<Int>(u);
      return true;
    }
    case Json::realValue: {
      const double d = v.asDouble();
      if (!fitsAfterTruncation<Int>(d)) return false;  // NaN fails here too
      out = static_cast<Int>(d);
      return true;
    }
    case Json::booleanValue:
      out = v.asBool() ? 1 : 0;
      return true;
    default:
      return false;
  }
}

// The types that asDouble and asBool convert without failing; strings, arrays and objects must be
// kept away from them.
bool isScalarNumberOrNull(const Json::Value& v) {
  switch (v.type()) {
    case Json::nullValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
      return true;
    default:
      return false;
  }
}

// Building a writer is paid for once per thread, and since a writer keeps state while it writes,
// no two threads may share one.
Json::StreamWriter& threadWriter() {
  thread_local std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;  // bytes of other encodings (GB 18030) pass through unescaped
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  return *writer;
}

}  // namespace

// The range test comes before the cast so that only a real JsonCpp type number becomes a
// ValueType.
ZjJsonValue::ZjJsonValue(int type)
    : value_(std::make_unique<Json::Value>(type >= Json::nullValue && type <= Json::objectValue
                                               ? static_cast<Json::ValueType>(type)
                                               : Json::nullValue)) {}

ZjJsonValue::ZjJsonValue(const char* text) : value_(std::make_unique<Json::Value>(text != nullptr ? text : "")) {}

ZjJsonValue::ZjJsonValue(const Json::Value& value) : value_(std::make_unique<Json::Value>(value)) {}

ZjJsonValue::~ZjJsonValue() = default;

bool ZjJsonValue::isInt() const { return value_->type() == Json::intValue; }

bool ZjJsonValue::isString() const { return value_->type() == Json::stringValue; }

bool ZjJsonValue::isArray() const { return value_->isNull() || value_->type() == Json::arrayValue; }

bool ZjJsonValue::isObject() const { return value_->isNull() || value_->type() == Json::objectValue; }

int32_t ZjJsonValue::size() const {
  if (value_->type() != Json::arrayValue && value_->type() != Json::objectValue) return 0;
  const Json::ArrayIndex n = value_->size();
  // JsonCpp counts in an unsigned type, so a count above 2147483647 is capped instead of turning
  // negative.
  return n > static_cast<Json::ArrayIndex>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                                 : static_cast<int32_t>(n);
}

bool ZjJsonValue::isMember(const char* name) const { return name != nullptr && findMember(name) != nullptr; }

bool ZjJsonValue::isMember(const std::string& name) const { return findMember(name) != nullptr; }

const Json::Value* ZjJsonValue::findMember(std::string_view name) const {
  // JsonCpp's find rejects arrays and scalars, so they are answered here. The name is passed as a
  // begin and end pair and needs no terminating NUL.
  if (value_->type() != Json::objectValue) return nullptr;
  return value_->find(name.data(), name.data() + name.size());
}

// Setters must call this before indexing by name, which JsonCpp allows only on null or an object.
bool ZjJsonValue::becomeObject() {
  if (value_->isNull()) *value_ = Json::Value(Json::objectValue);
  return value_->type() == Json::objectValue;
}

void ZjJsonValue::setInt(const std::string& name, int32_t value) {
  if (becomeObject()) (*value_)[name] = Json::Value(static_cast<Json::Int>(value));
}

void ZjJsonValue::setInt64(const std::string& name, int64_t value) {
  if (becomeObject()) (*value_)[name] = Json::Value(static_cast<Json::Int64>(value));
}

void ZjJsonValue::setString(const std::string& name, const std::string& value) {
  if (becomeObject()) (*value_)[name] = Json::Value(value);
}

void ZjJsonValue::setCString(const std::string& name, const char* value) {
  if (becomeObject()) (*value_)[name] = Json::Value(value != nullptr ? value : "");
}

void ZjJsonValue::setValue(const std::string& name, const ZjJsonValue& value) {
  // On a null handle, setting "a" to the handle itself gives {"a":null}; copying after
  // becomeObject would have captured the new object instead.
  Json::Value copy = *value.value_;  // first: the handle may be this one
  if (becomeObject()) (*value_)[name] = std::move(copy);
}

void ZjJsonValue::append(const ZjJsonValue& value) {
  // Copied before null becomes an array, since the argument may be this handle: [1] appended to
  // itself gives [1,[1]].
  Json::Value copy = *value.value_;
  if (value_->isNull()) *value_ = Json::Value(Json::arrayValue);
  if (value_->type() == Json::arrayValue) value_->append(std::move(copy));
}

// A stored 3.9 reads as 3 and a stored null as 0, but 3000000000 does not fit and reads as 1, the
// same as an absent member.
int32_t ZjJsonValue::getInt(const std::string& name) const {
  const Json::Value* v = findMember(name);
  int32_t out = 1;
  if (v == nullptr || !toInteger(*v, out)) return 1;
  return out;
}

int64_t ZjJsonValue::getInt64(const std::string& name) const {
  const Json::Value* v = findMember(name);
  int64_t out = 1;
  if (v == nullptr || !toInteger(*v, out)) return 1;
  return out;
}

double ZjJsonValue::getDouble(const std::string& name) const {
  const Json::Value* v = findMember(name);
  if (v == nullptr || !isScalarNumberOrNull(*v)) return 1.0;
  return v->asDouble();
}

bool ZjJsonValue::getBool(const std::string& name) const {
  const Json::Value* v = findMember(name);
  if (v == nullptr || !isScalarNumberOrNull(*v)) return true;
  return v->asBool();
}

// The one getter by name that tells an absent member (-1) from a stored null (0) or a stored true
// (5).
int32_t ZjJsonValue::getMemberType(const std::string& name) const {
  const Json::Value* v = findMember(name);
  return v == nullptr ? -1 : static_cast<int32_t>(v->type());
}

std::string ZjJsonValue::getString(const std::string& name) const {
  const Json::Value* v = findMember(name);
  if (v == nullptr || !(v->isString() || isScalarNumberOrNull(*v))) return "true";
  return v->asString();
}

const char* ZjJsonValue::getCString(const std::string& name) const {
  const Json::Value* v = findMember(name);
  // Unlike getString, numbers are not converted: the returned pointer must refer to text the
  // member itself holds, not to a temporary.
  if (v == nullptr || !v->isString()) return "";
  return v->asCString();
}

int32_t ZjJsonValue::getIntWithDefault(const std::string& name, int32_t defaultValue) const {
  const Json::Value* v = findMember(name);
  int32_t out = defaultValue;
  // The type test shuts out what toInteger would convert, so null, true and 2.0 all give the
  // default; toInteger then only checks the range.
  if (v == nullptr || v->type() != Json::intValue || !toInteger(*v, out)) return defaultValue;
  return out;
}

ZjJsonValue* ZjJsonValue::getMember(const std::string& name) const {
  const Json::Value* v = findMember(name);
  return new ZjJsonValue(v != nullptr ? *v : absentValue());
}

ZjJsonValue* ZjJsonValue::getAt(int32_t index) const {
  // The bounds check also protects the value: the pointer's target is not const here, and
  // JsonCpp's non-const index would add a null element for an index past the end.
  if (value_->type() != Json::arrayValue || index < 0 || static_cast<Json::ArrayIndex>(index) >= value_->size()) {
    return new ZjJsonValue(absentValue());
  }
  return new ZjJsonValue((*value_)[static_cast<Json::ArrayIndex>(index)]);
}

bool ZjJsonValue::parse(std::string_view text) {
  // Parsing into a local keeps the old value intact until reading is done, so the text may even
  // point into this handle's own string.
  Json::Value parsed;
  const bool ok = platform::json::read(text, parsed, {.maxDepth = kMaxParseDepth});
  *value_ = std::move(parsed);  // null when the text was not read
  return ok;
}

namespace {

// The writer adds no line end of its own with an empty indentation, so the closing newline is
// written here.
std::string compactText(const Json::Value& value) {
  std::ostringstream out;
  threadWriter().write(value, &out);
  out << '\n';
  return std::move(out).str();
}

}  // namespace

std::string ZjJsonValue::toString() const { return compactText(*value_); }

std::string ZjJsonValue::getMemberText(const std::string& name) const {
  const Json::Value* v = findMember(name);
  // The member is written in place, which spares the deep copy that getMember followed by toString
  // would make.
  return compactText(v != nullptr ? *v : absentValue());
}
