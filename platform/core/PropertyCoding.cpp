/*
 * Turns trees of property values into JSON text and back, makes independent copies of them, and
 * loads stored dictionaries from files. encode builds a JSON tree through toJson and writes it
 * out; decode parses text and rebuilds the objects through fromJson, whose containers come back
 * mutable. Both directions and the copy stop at the same nesting limit, and one bad element fails
 * the whole value instead of being dropped. File access is left to the platform's file helpers,
 * with the policy for unreadable files added on top.
 */
#include "platform/core/PropertyCoding.h"

#include "platform/home/AtomicFile.h"
#include "platform/json/JsonReader.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace platform::coding {
namespace {

// Every value is an object with one member naming its kind, so no text can pass for another kind:
// {"s": text} {"i": integer} {"u": unsigned} {"r": real} {"b": bool} {"d": base64} {"t": seconds}
// {"a": [..]} {"m": {key: ..}} {"n": null}
const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four 6-bit digits. A remainder of one or two bytes is
// padded with '='. For the single byte 77, v is 0x4D0000, the digits are 19 and 16, and the text
// is "TQ==".
std::string base64(const std::vector<uint8_t>& in) {
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap round for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (i < in.size()) {
    unsigned v = in[i] << 16;
    if (i + 1 < in.size()) v |= in[i + 1] << 8;
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += (i + 1 < in.size()) ? kB64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Collects 6 bits per character and emits a byte whenever 8 are waiting. For "TQ==", 19 then 16
// give v = 1232 with 12 bits; shifting by 4 yields 77, and the 4 left-over bits are dropped. Old
// high bits may fall off v, as only the low ones are still needed. On false, out may already hold
// some bytes.
bool unbase64(const std::string& in, std::vector<uint8_t>& out) {
  unsigned v = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    const char* p = std::strchr(kB64, c);
    // strchr also finds the terminating zero of the alphabet, so a zero character needs its own
    // test.
    if (!p || !c) return false;
    v = (v << 6) | static_cast<unsigned>(p - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((v >> bits) & 0xFF));
    }
  }
  return true;
}

// Assigns out only on success. False means a kind with no stored form, or nesting beyond the
// limit, anywhere in the tree.
bool toJson(const Id& v, Json::Value& out, int depth) {
  if (depth > 512) return false;
  Json::Value o(Json::objectValue);
  // A null pointer and the null marker are stored alike, so both read back as NSNull.
  if (!v || isNSNull(v)) {
    o["n"] = Json::Value();
  } else if (auto s = cast<NSString>(v)) {
    o["s"] = s->str();
  } else if (auto n = cast<NSNumber>(v)) {
    const auto& st = n->storage();
    // The alternative held in the storage picks the kind, so true does not come back as the
    // integer 1, nor an unsigned 5 as a signed one.
    if (auto* b = std::get_if<bool>(&st)) o["b"] = *b;
    else if (auto* i = std::get_if<long long>(&st)) o["i"] = Json::Int64(*i);
    else if (auto* u = std::get_if<unsigned long long>(&st)) o["u"] = Json::UInt64(*u);
    else o["r"] = std::get<double>(st);
  } else if (auto d = cast<NSData>(v)) {
    o["d"] = base64(d->bytes());
  } else if (auto t = cast<NSDate>(v)) {
    o["t"] = t->timeIntervalSince1970();
  } else if (auto a = cast<NSArray>(v)) {
    Json::Value arr(Json::arrayValue);
    for (auto& e : *a) {
      Json::Value j;
      if (!toJson(e, j, depth + 1)) return false;
      arr.append(std::move(j));
    }
    o["a"] = std::move(arr);
  } else if (auto m = cast<NSDictionary>(v)) {
    Json::Value map(Json::objectValue);
    for (auto& [k, e] : *m) {
      Json::Value j;
      if (!toJson(e, j, depth + 1)) return false;
      map[k] = std::move(j);
    }
    o["m"] = std::move(map);
  } else {
    return false;
  }
  out = std::move(o);
  return true;
}

// A null result always means failure, since a stored null comes back as the NSNull object. That
// lets the container loops below test each element with a plain null check.
Id fromJson(const Json::Value& j, std::string& err, int depth) {
  if (depth > 512) {
    err = "nesting too deep";
    return nullptr;
  }
  if (!j.isObject() || j.size() != 1) {
    err = "not a stored value";
    return nullptr;
  }
  const std::string kind = j.getMemberNames().front();
  const Json::Value& x = j[kind];
  if (kind == "n") return NSNull::null();
  if (kind == "s" && x.isString()) return NSString::make(x.asString());
  if (kind == "b" && x.isBool()) return NSNumber::make(x.asBool());
  if (kind == "i" && x.isInt64()) return NSNumber::make(static_cast<long long>(x.asInt64()));
  if (kind == "u" && x.isUInt64()) return NSNumber::make(static_cast<unsigned long long>(x.asUInt64()));
  // isNumeric also accepts a real written without a fraction, which the parser holds as an
  // integer.
  if (kind == "r" && x.isNumeric()) return NSNumber::make(x.asDouble());
  if (kind == "t" && x.isNumeric()) return NSDate::dateWithTimeIntervalSince1970(x.asDouble());
  if (kind == "d" && x.isString()) {
    std::vector<uint8_t> bytes;
    // Bad base64 falls through to the malformed-value error at the end, as does a member whose
    // type does not fit its kind.
    if (unbase64(x.asString(), bytes)) return NSData::make(std::move(bytes));
  }
  if (kind == "a" && x.isArray()) {
    auto a = NSMutableArray::make();
    for (const auto& e : x) {
      Id v = fromJson(e, err, depth + 1);
      if (!v) return nullptr;
      a->addObject(v);
    }
    return a;
  }
  if (kind == "m" && x.isObject()) {
    // Has to be the mutable class: readDictionaryFileOrSetAside casts the decoded root to
    // NSMutableDictionary.
    auto m = NSMutableDictionary::make();
    for (const auto& key : x.getMemberNames()) {
      Id v = fromJson(x[key], err, depth + 1);
      if (!v) return nullptr;
      m->setObjectForKey(v, key);
    }
    return m;
  }
  err = "malformed stored value of kind \"" + kind + "\"";
  return nullptr;
}

}  // namespace

std::optional<std::string> encode(const Id& value) {
  Json::Value j;
  if (!toJson(value, j, 0)) return std::nullopt;
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = true;
  return Json::writeString(w, j);
}

Id decode(const std::string& text, std::string* error) {
  Json::Value j;
  std::string err;
  // Each level of values costs two JSON levels, the kind wrapper and the array or map inside it.
  // Depths 0 to 512 can therefore need 513 * 2 = 1026 levels, which 1100 leaves room for.
  if (!platform::json::read(text, j, {.maxDepth = 1100}, &err)) {
    if (error) *error = err.empty() ? "unreadable" : err;
    return nullptr;
  }
  Id v = fromJson(j, err, 0);
  // error is written only on failure; after a success it keeps what the caller had in it.
  if (!v && error) *error = err;
  return v;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
  return platform::writeFileAtomically(path, bytes, mode);
}

std::optional<std::string> readFile(const std::string& path) {
  std::string bytes;
  if (platform::readWholeFile(path, bytes) != platform::FileRead::Read) return std::nullopt;
  return bytes;
}

// A missing file is a normal first start and gives an empty dictionary without a message. Null is
// returned only when a bad file could not be moved away; the caller must then not write to the
// path, or it would destroy that file.
std::shared_ptr<NSMutableDictionary> readDictionaryFileOrSetAside(const std::string& path, const char* owner) {
  std::string bytes;
  std::string problem;
  switch (platform::readWholeFile(path, bytes)) {
    case platform::FileRead::Missing:
      return NSMutableDictionary::make();
    case platform::FileRead::Failed:
      // Taken at once, because moveFileAside may change errno before the message is printed.
      problem = std::strerror(errno);
      break;
    case platform::FileRead::Read:
      if (auto stored = cast<NSMutableDictionary>(decode(bytes, &problem))) return stored;
      // decode succeeded, so it left no message, but the root was of another kind, such as an
      // array.
      if (problem.empty()) problem = "not a dictionary";
      break;
  }
  // Kept for inspection, never overwritten by an empty store.
  if (!platform::moveFileAside(path)) {
    std::fprintf(stderr, "%s: %s is unreadable (%s) and cannot be set aside (%s); it is not written over\n", owner,
                 path.c_str(), problem.c_str(), std::strerror(errno));
    return nullptr;
  }
  std::fprintf(stderr, "%s: %s is unreadable (%s); kept as %s.unreadable, starting empty\n", owner, path.c_str(),
               problem.c_str(), path.c_str());
  return NSMutableDictionary::make();
}

}  // namespace platform::coding

namespace platform::coding {
namespace {
// Containers are rebuilt as mutable ones, level by level. The kinds and the depth limit match
// toJson, so a tree copied here can also be encoded. A null element fails the whole copy, while
// NSNull is kept.
Id copyTree(const Id& v, int depth) {
  if (depth > 512) return nullptr;
  if (!v) return nullptr;
  if (isNSNull(v) || cast<NSString>(v) || cast<NSNumber>(v) || cast<NSDate>(v)) {
    // Immutable kinds are shared; a mutable text subclass would be copied by value.
    if (auto s = cast<NSString>(v); s && !s->isMemberOfClass(NSString::staticClass())) return NSString::make(s->str());
    return v;
  }
  if (auto d = cast<NSData>(v)) return NSData::make(d->bytes());
  if (auto a = cast<NSArray>(v)) {
    auto out = NSMutableArray::make();
    for (auto& e : *a) {
      Id c = copyTree(e, depth + 1);
      if (!c) return nullptr;
      out->addObject(c);
    }
    return out;
  }
  if (auto m = cast<NSDictionary>(v)) {
    auto out = NSMutableDictionary::make();
    for (auto& [k, e] : *m) {
      Id c = copyTree(e, depth + 1);
      if (!c) return nullptr;
      out->setObjectForKey(c, k);
    }
    return out;
  }
  return nullptr;
}
}  // namespace

// Null comes back both for a null value and for one that cannot be copied, so a caller that must
// tell them apart checks its input first.
Id deepCopy(const Id& value) { return copyTree(value, 0); }
}  // namespace platform::coding
