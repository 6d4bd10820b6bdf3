/*
 * Answers questions about a package folder: its information entries, the paths of its resources
 * and its localized strings. A string lookup finds the table's path through the resource methods,
 * then parses the file or reuses the entries cached for that path. The mutex m_ guards the
 * information entries, the test folder and the cache; it is not recursive, so a method that holds
 * it must not call one that locks it. The parser at the end works on bytes alone and needs no
 * bundle.
 */
#include "platform/core/NSBundle.h"

#include <sys/stat.h>


#include "platform/home/AppHome.h"
#include "platform/home/Settings.h"
#include "platform/home/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/PropertyCoding.h"
#include "platform/core/Text.h"

#ifndef VELNORIA_SOURCE_DIR
#define VELNORIA_SOURCE_DIR "."
#endif

namespace {
struct InfoDefault {
  const char* key;
  const char* setting;
  const char* value;
};
// The package's information entries and the settings that override them.
constexpr InfoDefault kInfoDefaults[] = {
    {"CFBundleIdentifier", "VELNORIA_BUNDLE_ID", "com.dorvik.velnoria"},
    {"CFBundleName", "VELNORIA_BUNDLE_NAME", "Velnoria"},
    {"CFBundleDisplayName", "VELNORIA_DISPLAY_NAME", "Velnoria"},
    {"CFBundleShortVersionString", "VELNORIA_SHORT_VERSION", "3.2.0"},
    {"CFBundleVersion", "VELNORIA_BUNDLE_VERSION", "3.2.0.1"},
};
}  // namespace

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
  static auto& slot = platform::SharedObject<NSBundle>::make();
  return slot.get();
}

NSBundle::NSBundle() { loadDefaultsLocked(); }

// The dictionary starts empty rather than null because the information methods dereference it
// without a check.
NSBundle::NSBundle(std::string folder) : info_(NSMutableDictionary::make()), folder_(std::move(folder)) {}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder is accepted too.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  return std::make_shared<NSBundle>(path);
}

std::string NSBundle::bundlePath() {
  {
    // The lock covers only the members and is released before the setting is read. A folder given
    // at construction wins over the test folder, then come the setting, if not empty, and the
    // source tree.
    std::lock_guard<std::mutex> g(m_);
    if (!folder_.empty()) return folder_;
    if (!folderForTesting_.empty()) return folderForTesting_;
  }
  if (auto v = platform::Settings::value("VELNORIA_RESOURCES"); !v.empty()) return v;
  return std::string(VELNORIA_SOURCE_DIR) + "/resources";
}

std::string NSBundle::resourcePath() { return bundlePath(); }

std::optional<std::string> NSBundle::pathForResourceOfType(const std::string& name, const std::string& type) {
  return pathForResourceOfTypeInDirectory(name, type, {});
}

std::optional<std::string> NSBundle::pathForResourceOfTypeInDirectory(const std::string& name, const std::string& type,
                                                                     const std::string& subpath) {
  // A resource is named within its folder: a name or type that would climb out of it finds nothing.
  auto climbs = [](const std::string& part) {
    // Two dots count only as a whole path part: "..", "../x", "x/../y" and "x/.." are refused,
    // while "..x" and "x..y" pass as ordinary folder names.
    return part == ".." || part.rfind("../", 0) == 0 || part.find("/../") != std::string::npos ||
           (part.size() >= 3 && part.compare(part.size() - 3, 3, "/..") == 0);
  };
  if (name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos ||
      climbs(subpath) || (!subpath.empty() && subpath[0] == '/'))
    return std::nullopt;
  // One leading dot of the type is dropped, so "png" and ".png" both turn "logo" into "logo.png".
  std::string file = type.empty() ? name : name + "." + (type[0] == '.' ? type.substr(1) : type);
  std::string path = resourcePath() + "/" + (subpath.empty() ? file : subpath + "/" + file);
  struct stat st {};
  // Existence is the whole test, so a folder such as a nested bundle is found as well as a file.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return path;
}

std::string NSBundle::localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                                      const std::string& table) {
  auto missing = [&] { return value.empty() ? key : value; };
  auto path = pathForResourceOfType(table.empty() ? "Localizable" : table, "strings");
  if (!path) return missing();
  struct stat st {};
  // The file can vanish between the path lookup and this call, so a failure here also gives the
  // fallback.
  if (::stat(path->c_str(), &st) != 0) return missing();
  // Nanoseconds tell apart two writes within the same second: 2 s and 5 ns become 2000000005.
  long long mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  // Taken only now because the path lookup above ends in bundlePath, which locks the same mutex;
  // locking earlier would deadlock.
  std::lock_guard<std::mutex> g(m_);
  // A path seen for the first time gets a new Table whose size of -1 matches no file, so it is
  // parsed below.
  Table& t = tables_[*path];
  if (t.mtimeNs != mtimeNs || t.size != static_cast<long long>(st.st_size)) {
    // An unreadable file is cached as an empty table until its time or size changes. The stamp was
    // taken before this read, so a write in between makes the next call read again.
    t.entries = platform::parseStringTable(platform::coding::readFile(*path).value_or(""));
    t.mtimeNs = mtimeNs;
    t.size = static_cast<long long>(st.st_size);
  }
  auto it = t.entries.find(key);
  // An entry with an empty text is returned as it is; the fallback is for absent keys.
  return it != t.entries.end() ? it->second : missing();
}

void NSBundle::setResourcePathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> g(m_);
  folderForTesting_ = path;
  tables_.clear();
}

// Takes no lock itself: the constructor calls it before the object can be shared, and a call at
// any other time needs m_ held.
void NSBundle::loadDefaultsLocked() {
  info_ = NSMutableDictionary::make();
  for (const auto& d : kInfoDefaults) {
    info_->setObjectForKey(NSString::make(platform::Settings::lookUp(d.setting).value_or(d.value)), d.key);
  }
}

Id NSBundle::objectForInfoDictionaryKey(const std::string& key) {
  std::lock_guard<std::mutex> g(m_);
  return info_->objectForKey(key);
}

std::shared_ptr<NSDictionary> NSBundle::infoDictionary() {
  std::lock_guard<std::mutex> g(m_);
  return NSDictionary::make(info_->map());
}

std::string NSBundle::bundleIdentifier() { return platform::stringValue(objectForInfoDictionaryKey("CFBundleIdentifier")); }

std::shared_ptr<NSURL> NSBundle::appStoreReceiptURL() {
  return NSURL::fileURLWithPath(platform::AppHome::root() + "/StoreKit/receipt");
}

void NSBundle::setInfoValueForTesting(const std::string& key, Id value) {
  std::lock_guard<std::mutex> g(m_);
  info_->setObjectForKey(std::move(value), key);
}

// ---- string tables

namespace platform {
namespace {

// Makes one forward pass, with pos_ as the only reading state. An entry is stored once its
// semicolon is seen, so one that is cut short is dropped, and a repeated key keeps its last value.
class StringTableReader {
 public:
  explicit StringTableReader(std::string text) : s_(std::move(text)) {}

  std::map<std::string, std::string> read() {
    std::map<std::string, std::string> out;
    for (;;) {
      skipSpaceAndComments();
      if (pos_ >= s_.size()) break;
      std::string key, value;
      if (!token(&key)) break;
      skipSpaceAndComments();
      if (peek() == '=') {
        ++pos_;
        skipSpaceAndComments();
        if (!token(&value)) break;
        skipSpaceAndComments();
      } else {
        value = key;  // "key"; stands for "key" = "key";
      }
      if (peek() != ';') break;
      ++pos_;
      out[key] = value;
    }
    return out;
  }

 private:
  // The zero character at the end matches none of the characters callers test for, so they need no
  // end check of their own.
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

  void skipSpaceAndComments() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        auto end = s_.find("*/", pos_ + 2);
        pos_ = end == std::string::npos ? s_.size() : end + 2;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        auto end = s_.find('\n', pos_ + 2);
        pos_ = end == std::string::npos ? s_.size() : end + 1;
      } else {
        break;
      }
    }
  }

  // The slash belongs to bare words, so "a//b" is one word; a comment starts only where
  // skipSpaceAndComments is looking.
  static bool bareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c == ':' || c == '/' || c == '-';
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A quoted text with its escapes, or a bare word.
  bool token(std::string* out) {
    if (peek() != '"') {
      std::size_t start = pos_;
      while (pos_ < s_.size() && bareChar(s_[pos_])) ++pos_;
      // An empty word is malformed, which is how a stray character such as "=" in place of a key
      // ends the reading.
      if (pos_ == start) return false;
      *out = s_.substr(start, pos_ - start);
      return true;
    }
    ++pos_;
    std::u16string units;  // \U escapes, joined into pairs before they become UTF-8
    // Runs before anything other than a \U escape is appended, which keeps the order. The two
    // escapes \UD83D\UDE00 stay together until then and become one character; converted singly,
    // each would be half a pair.
    auto flush = [&] {
      if (!units.empty()) *out += text::fromUtf16(units);
      units.clear();
    };
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') {
        flush();
        return true;
      }
      if (c != '\\') {
        flush();
        *out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      if (e == 'U' || e == 'u') {
        if (pos_ + 4 > s_.size()) return false;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
          int h = hexValue(s_[pos_ + i]);
          if (h < 0) return false;
          // For \U00E9 the value goes 0, 0, 14, then 14 * 16 + 9 = 233.
          v = v * 16 + h;
        }
        pos_ += 4;
        units += static_cast<char16_t>(v);
        continue;
      }
      flush();
      switch (e) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 'f': *out += '\f'; break;
        case 'v': *out += '\v'; break;
        case 'a': *out += '\a'; break;
        case 'b': *out += '\b'; break;
        default: *out += e; break;  // \" \\ \' and any other character stand for themselves
      }
    }
    return false;  // no closing quote
  }

  std::string s_;
  std::size_t pos_ = 0;
};

// UTF-16 text (with its byte-order mark) as UTF-8.
std::string fromUtf16Bytes(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  // Starts after the two-byte mark and ignores an odd last byte: FF FE 41 00 0A gives just "A".
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // Without the unsigned cast, a byte above 7F could turn negative and spoil the combined unit.
    auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    units += static_cast<char16_t>((hi << 8) | lo);
  }
  return text::fromUtf16(units);
}

}  // namespace

// The mark alone selects the encoding, and text without one is taken as it stands. The mark has to
// go before parsing: it is no bare character, so the first token would fail and the table would be
// empty.
std::map<std::string, std::string> parseStringTable(std::string_view bytes) {
  std::string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    text = fromUtf16Bytes(bytes, false);
  else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
           static_cast<unsigned char>(bytes[1]) == 0xFF)
    text = fromUtf16Bytes(bytes, true);
  else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    text = std::string(bytes.substr(3));
  else
    text = std::string(bytes);
  return StringTableReader(std::move(text)).read();
}

}  // namespace platform
