#include "masking/Secrets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace masking {

namespace {

// How deep texts inside texts are looked into (a JSON string holding JSON holding ...); deeper,
// a string that may hold a secret is masked whole.
constexpr int kDeepest = 8;
// The most names a SecretNames keeps judged (past them, a name is judged each time), the slots it
// starts with, and the most slots a name is looked for in.
constexpr std::size_t kMostNames = 4096;
constexpr std::size_t kFirstSlots = 64;
constexpr std::size_t kLongestProbe = 16;

// A secret's place in a text, and how many of its bytes show before the "***" that stands for the
// rest: the first 4 characters of a longer value, none of a shorter one.
using Hidden = SecretPlace;

// A text written another way (a JSON string's escapes, a URL's %-escapes) as the bytes it
// stands for, each byte with where it was written (`at`, one more at the end), so that a secret
// found in it is hidden where it was written, its first characters shown as they were written.
struct Decoded {
  std::string text;
  std::vector<std::size_t> at;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The bytes of a parameter's name: letters, digits, "_", "-", ".", "%" (its escapes), "[" and
// "]" (a form's arrays), and those of characters beyond ASCII.
constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c)
    bytes[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || c == '%' || c == '[' || c == ']' || c >= 0x80;
  return bytes;
}();

bool isNameByte(char c) { return kNameBytes[static_cast<unsigned char>(c)]; }

bool isXmlNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool isXmlNameByte(char c) {
  return isXmlNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the 4 hexadecimal digits at `at`, or -1.
long hexUnit(std::string_view text, std::size_t at, std::size_t end) {
  if (at + 4 > end) return -1;
  long unit = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = hexValue(text[at + k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the character at `at` of a JSON string as written: an escape JSON has ("\n",
// "\u4E2D"), else a UTF-8 character, else a byte.
std::size_t writtenCharacterLength(std::string_view text, std::size_t at) {
  if (text[at] == '\\' && at + 1 < text.size()) {
    const char e = text[at + 1];
    if (e == 'u' && hexUnit(text, at + 2, text.size()) >= 0) return 6;
    if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') return 2;
  }
  return std::max<std::size_t>(1, utf8CharacterLength(text, at));
}

// How many bytes of a secret the rule shows, its characters counted by `length`: those of its
// first 4 characters, none of a value of 4 characters or fewer.
template <typename Length>
std::size_t shownOf(std::string_view value, Length length) {
  std::size_t end = 0;
  for (int characters = 0; characters < 4 && end < value.size(); ++characters) end += length(value, end);
  return end >= value.size() ? 0 : end;
}

std::size_t utf8Length(std::string_view text, std::size_t at) { return std::max<std::size_t>(1, utf8CharacterLength(text, at)); }

// A secret of text[begin, end): its first characters (an escape of a JSON string as written
// counted as one, with `written`) show.
Hidden hidden(std::string_view text, std::size_t begin, std::size_t end, bool written = false) {
  const std::string_view value = text.substr(begin, end - begin);
  return {begin, end, written ? shownOf(value, writtenCharacterLength) : shownOf(value, utf8Length)};
}

// A JSON string's content as written, which may be cut anywhere, as the characters it stands for.
// An escape that JSON does not have stays as written; one cut short ends the content.
Decoded decodedJsonString(std::string_view text, std::size_t begin, std::size_t end) {
  Decoded d;
  d.text.reserve(end - begin);
  d.at.reserve(end - begin + 1);
  auto put = [&d](std::string_view bytes, std::size_t from) {
    d.text.append(bytes);
    d.at.insert(d.at.end(), bytes.size(), from);
  };
  for (std::size_t i = begin; i < end;) {
    if (text[i] != '\\') {
      put(text.substr(i, 1), i);
      ++i;
      continue;
    }
    if (i + 1 >= end) break;
    const char e = text[i + 1];
    const char* simple = e == '"' ? "\"" : e == '\\' ? "\\" : e == '/' ? "/" : e == 'b' ? "\b" : e == 'f' ? "\f"
                         : e == 'n' ? "\n" : e == 'r' ? "\r" : e == 't' ? "\t" : nullptr;
    if (simple) {
      put(simple, i);
      i += 2;
      continue;
    }
    const long unit = e == 'u' ? hexUnit(text, i + 2, end) : -1;
    if (unit < 0) {
      if (e == 'u' && i + 6 > end) break;  // cut inside the escape
      // An escape JSON does not have: as written, each byte where it stands.
      put(text.substr(i, 1), i);
      put(text.substr(i + 1, 1), i + 1);
      i += 2;
      continue;
    }
    char32_t c = static_cast<char32_t>(unit);
    std::size_t used = 6;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = i + 12 <= end && text[i + 6] == '\\' && text[i + 7] == 'u' ? hexUnit(text, i + 8, end) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        used = 12;
      } else {
        c = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      c = 0xFFFD;
    }
    std::string bytes;
    appendUtf8(bytes, c);
    put(bytes, i);
    i += used;
  }
  d.at.push_back(end);
  return d;
}

// A URL's or a form's %-escaped text as the bytes it stands for ("+" stays).
Decoded decodedEscapes(std::string_view text, std::size_t begin, std::size_t end) {
  Decoded d;
  d.text.reserve(end - begin);
  d.at.reserve(end - begin + 1);
  for (std::size_t i = begin; i < end;) {
    d.at.push_back(i);
    if (text[i] == '%' && i + 2 < end && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      d.text += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 3;
    } else {
      d.text += text[i++];
    }
  }
  d.at.push_back(end);
  return d;
}

// Whether a text may hold a secret of its own: a pair, a JSON member (its quotes escaped) or an
// element.
bool mayHoldSecrets(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '=' || c == '<' || c == '\\' || c == '"'; });
}

// Where the JSON string that starts with the quote at `at` ends: its content's end (its closing
// quote), and where the text goes on after it; both `end` when it is cut inside.
struct StringEnd {
  std::size_t contentEnd, next;
};
StringEnd stringEnd(std::string_view text, std::size_t at, std::size_t end) {
  for (std::size_t i = at + 1; i < end; ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return {i, i + 1};
  }
  return {end, end};
}

// Where the JSON value that starts at `at` (not a string) ends: a number or word at the first
// delimiter, an object or array after its closing bracket; `end` when it is cut inside.
std::size_t endOfValue(std::string_view text, std::size_t at, std::size_t end) {
  int depth = 0;
  for (std::size_t i = at; i < end; ++i) {
    const char c = text[i];
    if (c == '"') {
      i = stringEnd(text, i, end).next - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || isBlank(c))) {
      return i;
    }
  }
  return end;
}

std::size_t afterBlanks(std::string_view text, std::size_t i, std::size_t end) {
  while (i < end && isBlank(text[i])) ++i;
  return i;
}

// Finds the secrets of a text, in the order they stand, each where it was written.
class Scanner {
 public:
  explicit Scanner(SecretNames* names) : names_(names) {}

  void scan(std::string_view text, std::size_t i, std::size_t end, int depth, std::vector<Hidden>& out) {
    while (i < end) {
      const char c = text[i];
      if (c == '"') {
        i = string(text, i, end, depth, out);
      } else if (c == '<') {
        i = element(text, i, end, depth, out);
      } else if (isNameByte(c)) {
        std::size_t nameEnd = i + 1;
        while (nameEnd < end && isNameByte(text[nameEnd])) ++nameEnd;
        i = nameEnd < end && text[nameEnd] == '=' ? pair(text, i, nameEnd, end, depth, out) : nameEnd;
      } else {
        ++i;
      }
    }
  }

 private:
  bool secret(std::string_view name) { return names_ ? names_->isSecret(name) : isSecretName(name); }

  // The secrets of a decoded text, where they were written.
  void inside(const Decoded& d, int depth, std::vector<Hidden>& out) {
    std::vector<Hidden> found;
    scan(d.text, 0, d.text.size(), depth + 1, found);
    for (const Hidden& h : found) out.push_back({d.at[h.begin], d.at[h.end], d.at[h.begin + h.shown] - d.at[h.begin]});
  }

  // A JSON string at `at`: a text that may hold secrets of its own, and, the name of a member
  // (a colon after it) that names a secret as JSON reads it, its escapes decoded
  // ("pass\u0077ord" is "password"), the member's value masked. Answers where to go on.
  std::size_t string(std::string_view text, std::size_t at, std::size_t end, int depth, std::vector<Hidden>& out) {
    const auto [contentEnd, close] = stringEnd(text, at, end);
    const std::size_t begin = at + 1;
    const std::string_view content = text.substr(begin, contentEnd - begin);
    std::optional<Decoded> decoded;
    const auto read = [&]() -> const Decoded& {
      if (!decoded) decoded = decodedJsonString(text, begin, contentEnd);
      return *decoded;
    };
    if (mayHoldSecrets(content)) {
      if (depth >= kDeepest) out.push_back(hidden(text, begin, contentEnd, true));
      else inside(read(), depth, out);
    }
    const std::size_t colon = afterBlanks(text, close, end);
    if (contentEnd == close || colon >= end || text[colon] != ':') return close;
    const bool escaped = content.find('\\') != std::string_view::npos;
    if (!secret(escaped ? std::string_view(read().text) : content)) return close;
    const std::size_t value = afterBlanks(text, colon + 1, end);
    if (value >= end) return end;
    if (text[value] == '"') {
      const auto [valueEnd, valueClose] = stringEnd(text, value, end);
      if (valueEnd > value + 1) out.push_back(hidden(text, value + 1, valueEnd, true));
      return valueClose;
    }
    const std::size_t valueEnd = endOfValue(text, value, end);
    if (valueEnd > value) out.push_back(hidden(text, value, valueEnd));
    return valueEnd;
  }

  // "name=value" with the "=" at `equals`. Answers where to go on: after a secret's value, else
  // at the value, which is read as any text.
  std::size_t pair(std::string_view text, std::size_t nameBegin, std::size_t equals, std::size_t end, int depth,
                   std::vector<Hidden>& out) {
    const std::string_view name = text.substr(nameBegin, equals - nameBegin);
    bool named = false;
    if (name.find('%') == std::string_view::npos) {
      named = secret(name);
    } else {
      const Decoded decoded = decodedEscapes(name, 0, name.size());
      named = secret(decoded.text);
    }
    const std::size_t value = equals + 1;
    if (value < end && (text[value] == '"' || text[value] == '\'')) {
      if (!named) return value;
      const char quote = text[value];
      std::size_t valueEnd = end, close = end;
      if (quote == '"') {
        const StringEnd ends = stringEnd(text, value, end);
        valueEnd = ends.contentEnd;
        close = ends.next;
      } else if (const std::size_t found = text.find('\'', value + 1); found < end) {
        valueEnd = found;
        close = found + 1;
      }
      if (valueEnd > value + 1) out.push_back(hidden(text, value + 1, valueEnd, quote == '"'));
      return close;
    }
    std::size_t valueEnd = value;
    while (valueEnd < end && text[valueEnd] != '&' && text[valueEnd] != '#' && !isBlank(text[valueEnd])) ++valueEnd;
    if (named) {
      if (valueEnd > value) out.push_back(hidden(text, value, valueEnd));
      return valueEnd;
    }
    // A %-escaped value may carry a text of its own (a form or JSON in a query's parameter).
    if (depth < kDeepest && text.substr(value, valueEnd - value).find('%') != std::string_view::npos) {
      const Decoded decoded = decodedEscapes(text, value, valueEnd);
      if (mayHoldSecrets(decoded.text)) {
        const std::size_t before = out.size();
        inside(decoded, depth, out);
        if (out.size() > before) return valueEnd;
      }
    }
    return value;
  }

  // A "<" at `at`: an element whose name names a secret has its text masked (the inside of its
  // CDATA section), or all it holds up to its closing tag. Answers where to go on.
  std::size_t element(std::string_view text, std::size_t at, std::size_t end, int depth, std::vector<Hidden>& out) {
    if (at + 1 >= end || !isXmlNameStart(text[at + 1])) return at + 1;
    std::size_t nameEnd = at + 2;
    while (nameEnd < end && isXmlNameByte(text[nameEnd])) ++nameEnd;
    const std::string_view name = text.substr(at + 1, nameEnd - at - 1);
    if (!secret(name)) return nameEnd;
    const std::size_t tagEnd = text.substr(0, end).find('>', nameEnd);
    if (tagEnd == std::string_view::npos) return nameEnd;
    // Its attributes are pairs as any others.
    scan(text, nameEnd, tagEnd, depth, out);
    if (text[tagEnd - 1] == '/') return tagEnd + 1;
    const std::size_t content = tagEnd + 1;
    const std::string_view within = text.substr(0, end);
    constexpr std::string_view kCdata = "<![CDATA[";
    if (within.substr(content).starts_with(kCdata)) {
      const std::size_t begin = content + kCdata.size();
      const std::size_t cdataEnd = std::min(within.find("]]>", begin), end);
      if (cdataEnd > begin) out.push_back(hidden(text, begin, cdataEnd));
      return cdataEnd;
    }
    std::size_t closing = content;
    for (;;) {
      closing = within.find("</", closing);
      if (closing == std::string_view::npos) {
        closing = end;
        break;
      }
      if (within.substr(closing + 2).starts_with(name)) break;
      closing += 2;
    }
    if (closing > content) out.push_back(hidden(text, content, closing));
    return closing;
  }

  SecretNames* names_;
};

// The secrets of a text, each after the last. Never the case: one that did not lie after the last
// (it would show twice), or that is no range of the text.
std::vector<Hidden> placesIn(SecretNames* names, std::string_view text) {
  std::vector<Hidden> found;
  Scanner(names).scan(text, 0, text.size(), 0, found);
  std::size_t at = 0;
  std::erase_if(found, [&](const Hidden& h) {
    if (h.begin < at || h.end < h.begin + h.shown || h.end > text.size()) return true;
    at = h.end;
    return false;
  });
  return found;
}

// The text with its secrets hidden.
std::string shown(std::string_view text, const std::vector<Hidden>& secrets) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const Hidden& h : secrets) {
    out.append(text.substr(at, h.begin + h.shown - at));
    out += "***";
    at = h.end;
  }
  out.append(text.substr(at));
  return out;
}

std::string maskedTextWith(SecretNames* names, std::string_view text) { return shown(text, placesIn(names, text)); }

// A hash of a name's length and its first and last 8 bytes: a few instructions for any name.
std::size_t quickHash(std::string_view name) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  std::uint64_t first = 0, last = 0;
  if (!name.empty()) std::memcpy(&first, name.data(), std::min<std::size_t>(8, name.size()));
  if (name.size() > 8) std::memcpy(&last, name.data() + name.size() - 8, 8);
  std::uint64_t h = (name.size() + 1) * kOdd;
  h = (h ^ first) * kOdd;
  h = (h ^ last) * kOdd;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// A name's letters, either case, match the word's (lower case) at `at`.
bool wordAt(std::string_view name, std::size_t at, std::string_view word) {
  if (name.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char c = name[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != word[k]) return false;
  }
  return true;
}

}  // namespace

std::size_t utf8CharacterLength(std::string_view bytes, std::size_t at) {
  const auto byte = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  if (byte < 0x80) return 1;
  if (byte >= 0xC2 && byte <= 0xDF) length = 2;
  else if (byte >= 0xE0 && byte <= 0xEF) length = 3;
  else if (byte >= 0xF0 && byte <= 0xF4) length = 4;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(bytes[at + k]) & 0xC0) != 0x80) return 0;
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0) || (byte == 0xF0 && second < 0x90) ||
      (byte == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

bool isSecretName(std::string_view name) {
  // One look at each character: a word can start only with its first letter.
  for (std::size_t i = 0; i < name.size(); ++i) {
    switch (name[i]) {
      case 's':
      case 'S':
        if (wordAt(name, i, "session") || wordAt(name, i, "sessen") || wordAt(name, i, "secret")) return true;
        break;
      case 'p':
      case 'P':
        if (wordAt(name, i, "passw") || wordAt(name, i, "pwd") || wordAt(name, i, "psw")) return true;
        break;
      case 't':
      case 'T':
        if (wordAt(name, i, "token")) return true;
        break;
      case 'k':
      case 'K':
        if (wordAt(name, i, "key")) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

std::string maskedSecret(std::string_view value) {
  if (value.empty()) return {};
  std::string masked(value.substr(0, shownOf(value, utf8Length)));
  masked += "***";
  return masked;
}

std::string maskedText(std::string_view text) { return maskedTextWith(nullptr, text); }

std::string maskedValue(std::string_view name, std::string_view value) {
  return isSecretName(name) ? maskedSecret(value) : maskedText(value);
}

std::vector<SecretPlace> secretPlaces(std::string_view text) { return placesIn(nullptr, text); }

bool SecretNames::isSecret(std::string_view name) {
  if (judged_.empty()) judged_.resize(kFirstSlots);
  const std::size_t mask = judged_.size() - 1;
  std::size_t slot = quickHash(name) & mask;
  for (std::size_t probe = 0; probe < kLongestProbe; ++probe, slot = (slot + 1) & mask) {
    Judged& j = judged_[slot];
    if (j.used && j.name == name) return j.secret;
    if (j.used) continue;
    const bool secret = isSecretName(name);
    if (2 * (used_ + 1) > judged_.size()) {
      // Kept at most half used: more slots, unless the names are too many to keep.
      if (judged_.size() >= 2 * kMostNames) return secret;
      grow();
      return isSecret(name);
    }
    j = {std::string(name), secret, true};
    ++used_;
    return secret;
  }
  // Names that share a hash so long a run of slots are judged each time.
  return isSecretName(name);
}

void SecretNames::grow() {
  std::vector<Judged> old(judged_.size() * 2);
  old.swap(judged_);
  used_ = 0;
  const std::size_t mask = judged_.size() - 1;
  for (Judged& j : old) {
    if (!j.used) continue;
    for (std::size_t slot = quickHash(j.name) & mask, probe = 0; probe < kLongestProbe; ++probe, slot = (slot + 1) & mask) {
      if (judged_[slot].used) continue;
      judged_[slot] = std::move(j);
      ++used_;
      break;
    }
  }
}

std::string SecretNames::maskedText(std::string_view text) { return maskedTextWith(this, text); }

std::string SecretNames::maskedValue(std::string_view name, std::string_view value) {
  return isSecret(name) ? maskedSecret(value) : maskedText(value);
}

}  // namespace masking
