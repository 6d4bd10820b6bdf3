#include "platform/core/NSBundle.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/Text.h"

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

#ifndef VELNORIA_RESOURCES_DIR
#define VELNORIA_RESOURCES_DIR "resources"
#endif

// A string table in the platform's text format: "key" = "value"; entries, /* */ and // comments,
// unquoted words as keys or values, and "key"; for a key that is its own value. Reading stops at
// the first thing that is none of these, keeping the entries before it.
class StringsParser {
 public:
  explicit StringsParser(std::string text) : s_(std::move(text)) {}

  std::map<std::string, std::string> parse() {
    std::map<std::string, std::string> out;
    for (;;) {
      skipSpace();
      if (i_ >= s_.size()) break;
      std::string key, value;
      if (!token(&key)) break;
      skipSpace();
      if (peek() == ';') {
        ++i_;
        out[key] = key;
        continue;
      }
      if (peek() != '=') break;
      ++i_;
      skipSpace();
      if (!token(&value)) break;
      skipSpace();
      if (peek() != ';') break;
      ++i_;
      out[key] = value;
    }
    return out;
  }

 private:
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void skipSpace() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++i_;
      } else if (s_.compare(i_, 2, "/*") == 0) {
        auto end = s_.find("*/", i_ + 2);
        i_ = end == std::string::npos ? s_.size() : end + 2;
      } else if (s_.compare(i_, 2, "//") == 0) {
        auto end = s_.find('\n', i_);
        i_ = end == std::string::npos ? s_.size() : end + 1;
      } else {
        break;
      }
    }
  }
  static bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
  }
  bool hex(std::size_t n, unsigned* out) {
    unsigned v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (i_ >= s_.size()) return false;
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else return false;
    }
    *out = v;
    return true;
  }
  bool token(std::string* out) {
    if (peek() != '"') {
      std::size_t start = i_;
      while (i_ < s_.size() && isWordChar(s_[i_])) ++i_;
      if (i_ == start) return false;
      *out = s_.substr(start, i_ - start);
      return true;
    }
    ++i_;
    std::u16string pending;  // escaped UTF-16 units, joined into characters at the end
    auto flush = [&] {
      if (!pending.empty()) *out += platform::text::fromUtf16(pending);
      pending.clear();
    };
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') {
        flush();
        return true;
      }
      if (c != '\\') {
        flush();
        out->push_back(c);
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      unsigned v = 0;
      switch (e) {
        case 'n': flush(); out->push_back('\n'); break;
        case 't': flush(); out->push_back('\t'); break;
        case 'r': flush(); out->push_back('\r'); break;
        case 'u':
        case 'U':
          if (!hex(4, &v)) return false;
          pending.push_back(static_cast<char16_t>(v));
          break;
        default: flush(); out->push_back(e); break;
      }
    }
    return false;
  }

  std::string s_;
  std::size_t i_ = 0;
};

// The file's text as UTF-8: UTF-16 files (with a byte-order mark) are converted.
std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::stringstream ss;
  ss << f.rdbuf();
  std::string raw = ss.str();
  if (raw.size() >= 2 && ((unsigned char)raw[0] == 0xFF && (unsigned char)raw[1] == 0xFE)) {
    std::u16string u;
    for (std::size_t k = 2; k + 1 < raw.size(); k += 2)
      u.push_back(static_cast<char16_t>((unsigned char)raw[k] | ((unsigned char)raw[k + 1] << 8)));
    return platform::text::fromUtf16(u);
  }
  if (raw.size() >= 2 && ((unsigned char)raw[0] == 0xFE && (unsigned char)raw[1] == 0xFF)) {
    std::u16string u;
    for (std::size_t k = 2; k + 1 < raw.size(); k += 2)
      u.push_back(static_cast<char16_t>(((unsigned char)raw[k] << 8) | (unsigned char)raw[k + 1]));
    return platform::text::fromUtf16(u);
  }
  if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
  return raw;
}
}  // namespace

std::shared_ptr<NSBundle> NSBundle::mainBundle() {
  static auto* b = new std::shared_ptr<NSBundle>(std::make_shared<NSBundle>());
  return *b;
}

NSBundle::NSBundle() { loadDefaultsLocked(); }

void NSBundle::loadDefaultsLocked() {
  info_ = NSMutableDictionary::make();
  for (const auto& d : kInfoDefaults) {
    const char* v = std::getenv(d.setting);
    info_->setObjectForKey(NSString::make(v ? v : d.value), d.key);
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

void NSBundle::setInfoValueForTesting(const std::string& key, Id value) {
  std::lock_guard<std::mutex> g(m_);
  info_->setObjectForKey(std::move(value), key);
}

void NSBundle::resetForTesting() {
  std::lock_guard<std::mutex> g(m_);
  loadDefaultsLocked();
  resourcePathOverride_.clear();
  tables_.clear();
}

std::string NSBundle::resourcePath() {
  {
    std::lock_guard<std::mutex> g(m_);
    if (!resourcePathOverride_.empty()) return resourcePathOverride_;
  }
  const char* v = std::getenv("VELNORIA_RESOURCES");
  return v && *v ? v : VELNORIA_RESOURCES_DIR;
}

void NSBundle::setResourcePathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> g(m_);
  resourcePathOverride_ = path;
  tables_.clear();
}

std::string NSBundle::localizedStringForKeyValueTable(const std::string& key, const std::string& value,
                                                      const std::string& table) {
  const std::string path = resourcePath() + "/" + (table.empty() ? std::string("Localizable") : table) + ".strings";
  std::lock_guard<std::mutex> g(m_);
  auto it = tables_.find(path);
  if (it == tables_.end()) it = tables_.emplace(path, StringsParser(readText(path)).parse()).first;
  auto entry = it->second.find(key);
  if (entry != it->second.end()) return entry->second;
  return value.empty() ? key : value;
}
