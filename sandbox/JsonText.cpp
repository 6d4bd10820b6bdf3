#include "sandbox/JsonText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "sandbox/WordBytes.h"

namespace sandbox {

std::string compactJson(const Json::Value& value, bool utf8) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = utf8;
  return Json::writeString(w, value);
}

bool readStrictJson(std::string_view text, Json::Value& out, std::string* error) {
  if (text.data() == nullptr) text = "";
  // One reader a thread, made once: making one costs more than reading a short text with it.
  thread_local std::unique_ptr<Json::CharReader> reader;
  if (!reader) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    reader.reset(builder.newCharReader());
  }
  std::string errors;
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &out, &errors)) return true;
  } catch (const Json::Exception& e) {
    // The reader throws where it stops for its own limits (nesting deeper than it reads) instead
    // of answering false.
    reader.reset();
    out = Json::Value();
    if (error) *error = e.what();
    return false;
  }
  // A reader that stopped inside a text is not read with again.
  reader.reset();
  if (error) {
    // "* Line 1, Column 18\n  Missing ...\n" for each, on one line.
    error->clear();
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
      const auto start = line.find_first_not_of("* ");
      if (start == std::string::npos) continue;
      *error += (error->empty() ? "" : line.rfind("* ", 0) == 0 ? "; " : ": ") + line.substr(start);
    }
  }
  return false;
}

namespace {

// A leaf's value as JsonCpp's tree gives it: a text as it is, anything else as written.
std::string leafText(const Json::Value& v) {
  switch (v.type()) {
    case Json::stringValue: return v.asString();
    case Json::intValue: return std::to_string(v.asLargestInt());
    case Json::uintValue: return std::to_string(v.asLargestUInt());
    case Json::booleanValue: return v.asBool() ? "true" : "false";
    case Json::nullValue: return "null";
    default: return compactJson(v);  // a fraction, an empty object or array
  }
}

// How many leaves a tree holds.
std::size_t treeLeafCount(const Json::Value& v) {
  if ((!v.isObject() && !v.isArray()) || v.empty()) return 1;
  std::size_t count = 0;
  for (const Json::Value& child : v) count += treeLeafCount(child);
  return count;
}

// A child's dotted name after its parent's (the root's name is empty, and so is a member's
// named ""), in `name`, which the caller sets back to `mark` after it.
void joinName(std::string& name, std::string_view child) {
  if (!name.empty()) name += '.';
  name += child;
}

void joinIndex(std::string& name, std::size_t index) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  joinName(name, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Whether a leaf at or beneath `name` may be wanted.
bool leadsTo(const std::vector<std::string>* named, std::string_view name) {
  return !named || isNamedField(*named, name, true);
}

// The same for the member `child` of the value named `parent`, without its dotted name made: as
// isNamedField(named, parent + "." + child, true), or of `child` alone at the top. Most names
// differ from their first byte on.
bool leadsToMember(const std::vector<std::string>& named, std::string_view parent, std::string_view child) {
  const std::size_t length = parent.empty() ? child.size() : parent.size() + 1 + child.size();
  if (length == 0) return true;
  // The dotted name's byte at `i`.
  auto at = [&](std::size_t i) {
    if (parent.empty()) return child[i];
    return i < parent.size() ? parent[i] : i == parent.size() ? '.' : child[i - parent.size() - 1];
  };
  const char first = at(0);
  for (const std::string& n : named) {
    if (n.empty()) {
      if (first == '.') return true;
      continue;
    }
    if (n[0] != first) continue;
    // Their common start alike, then the one is the other, or lies beneath it.
    const std::size_t common = std::min(length, n.size());
    std::size_t i = 1;
    while (i < common && at(i) == n[i]) ++i;
    if (i < common) continue;
    if (n.size() == length || (n.size() > length ? n[length] == '.' : at(n.size()) == '.')) return true;
  }
  return false;
}

// The leaves of a tree below `name`; false once `leaf` said to stop.
bool treeLeaves(const Json::Value& v, std::string& name, const JsonLeafUntil& leaf,
                const std::vector<std::string>* named) {
  const std::size_t mark = name.size();
  auto child = [&](const Json::Value& value) {
    const bool wanted = leadsTo(named, name);
    const bool goOn = !wanted || treeLeaves(value, name, leaf, named);
    name.resize(mark);
    return goOn;
  };
  if (v.isObject() && !v.empty()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      joinName(name, it.name());
      if (!child(*it)) return false;
    }
    return true;
  }
  if (v.isArray() && !v.empty()) {
    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
      joinIndex(name, i);
      if (!child(v[i])) return false;
    }
    return true;
  }
  return leaf(name, leafText(v));
}

// One pass over a text that is plainly strict JSON, with the leaves JsonCpp's tree would give.
// `certain` first walks the whole text and answers whether it is such a text, counting its
// leaves; only then `leaves` hands them out (it reads a text `certain` took, and cannot fail).
class QuickLeaves {
 public:
  // A member by where its name and value lie in the text (a text of 4 GiB or more is not read in
  // one pass): 16 bytes, so that the list of an object of a million members stays small.
  struct Member {
    std::uint32_t name, nameLength, value;
    std::uint32_t end = 0;  // past the value, where known (0: not)
  };

  // What a walk keeps from one text to the next: the lists of an object's members at each depth,
  // the order in which the last object of each depth sorted its members (the bodies of a long log
  // mostly hold the same members in the same order), and the room sorting takes.
  struct Scratch {
    std::vector<std::vector<Member>> members;
    std::vector<std::vector<std::uint32_t>> orders;
    std::vector<std::uint64_t> keys;
    // Gives back the room a long text took.
    void trim() {
      constexpr std::size_t kKept = 4096;
      for (auto& list : members)
        if (list.capacity() > kKept) std::vector<Member>().swap(list);
    }
  };

  QuickLeaves(std::string_view text, Scratch& scratch) : text_(text), scratch_(scratch) {
    const auto depths = static_cast<std::size_t>(kDeepest) + 2;
    if (scratch_.members.size() < depths) scratch_.members.resize(depths);
    if (scratch_.orders.size() < depths) scratch_.orders.resize(depths);
  }

  bool certain() {
    if (text_.size() >= UINT32_MAX) return false;
    std::size_t at = spaces(0);
    if (at == text_.size() || (text_[at] != '{' && text_[at] != '[')) return false;
    if (!skipValue(at, 0)) return false;
    return spaces(at) == text_.size();
  }

  // The leaves a text `certain` took holds (0 for an empty object or array: none is handed).
  std::size_t count() const { return count_; }

  void leaves(const JsonLeafUntil& leaf, const std::vector<std::string>* named) {
    std::size_t at = spaces(0);
    const std::size_t close = spaces(at + 1);
    if (text_[close] == '}' || text_[close] == ']') {
      count_ = 0;
      return;
    }
    std::string name;
    // The top object's members were put in order as `certain` looked them over.
    (void)emit(at, 1, name, leaf, named, text_[at] == '{');
  }

 private:
  static constexpr int kDeepest = 16;
  // The most members an object sorts by the first eight bytes of their names taken once each (a
  // larger one takes no room beyond its list).
  static constexpr std::size_t kKeyedMost = 256;

  [[gnu::always_inline]] std::size_t spaces(std::size_t at) const {
    // Mostly none: the next byte is above a blank.
    if (at < text_.size() && static_cast<unsigned char>(text_[at]) > ' ') return at;
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\r' || text_[at] == '\n')) ++at;
    return at;
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Where the eight bytes at `at` hold a quote or a backslash: the high bit of each such byte, and
  // of none before the first (the lowest bit set tells which byte that is), or 0 for none.
  static std::uint64_t quotesOrBackslashes(const char* at) {
    const std::uint64_t eight = wordbytes::load(at);
    return wordbytes::bytesOf(eight, '"') | wordbytes::bytesOf(eight, '\\');
  }

  // A text from its opening quote at `at`; `at` past its closing one. False where JsonCpp might
  // read it otherwise than plainly: an escape it may refuse or read as a surrogate pair, a text
  // that does not end. `escaped` tells whether it holds an escape.
  [[gnu::always_inline]] bool skipString(std::size_t& at, bool& escaped) const {
    escaped = false;
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    for (++at; at < size; ++at) {
      // Eight bytes at a time up to the first quote or backslash (the last few of the text one at a
      // time).
      for (; at + 8 <= size; at += 8) {
        if (const std::uint64_t found = quotesOrBackslashes(data + at)) {
          at += wordbytes::firstMarked(found);
          break;
        }
      }
      while (at < size && data[at] != '"' && data[at] != '\\') ++at;
      if (at == size) break;
      if (data[at] == '"') {
        ++at;
        return true;
      }
      escaped = true;
      if (++at == size) return false;
      switch (data[at]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
        case 'u': {
          if (at + 4 >= size) return false;
          int code = 0;
          for (int i = 1; i <= 4; ++i) {
            const int digit = hexValue(data[at + i]);
            if (digit < 0) return false;
            code = code * 16 + digit;
          }
          if (code >= 0xD800 && code <= 0xDFFF) return false;
          at += 4;
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  // A whole number written as JsonCpp writes it back: 0, or no leading zero, no "-0", and few
  // enough digits to be read as a whole number whatever they are.
  [[gnu::always_inline]] bool skipNumber(std::size_t& at) const {
    const std::size_t start = at;
    if (text_[at] == '-') ++at;
    const std::size_t digits = at;
    while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') ++at;
    const std::size_t count = at - digits;
    if (count == 0 || count > 18 || (text_[digits] == '0' && (count > 1 || digits > start))) return false;
    return at == text_.size() || (text_[at] != '.' && text_[at] != 'e' && text_[at] != 'E' && text_[at] != '+' &&
                                  text_[at] != '-');
  }

  bool skipLiteral(std::size_t& at) const {
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at, word.size()) == word) {
        at += word.size();
        return true;
      }
    }
    return false;
  }

  // A value from `at` (no blank before it), `at` past it; its leaves counted.
  bool skipValue(std::size_t& at, int depth) {
    if (at >= text_.size()) return false;
    const char c = text_[at];
    if (c == '{' || c == '[') return depth < kDeepest && skipContainer(at, depth + 1);
    return skipLeaf(at, c);
  }

  // A value that is no object or array (its first byte `c`), `at` past it; counted.
  [[gnu::always_inline]] bool skipLeaf(std::size_t& at, char c) {
    ++count_;
    if (c == '"') {
      bool escaped = false;
      return skipString(at, escaped);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return skipNumber(at);
    return skipLiteral(at);
  }

  // An object or an array from its bracket at `at`, `at` past its closing one; an object's names
  // without escapes, none twice, left listed in scratch_.members[depth] with where each value
  // starts, in the order of their names as sortByName answers it.
  bool skipContainer(std::size_t& at, int depth) {
    const bool object = text_[at] == '{';
    const char close = object ? '}' : ']';
    std::vector<Member>& members = scratch_.members[static_cast<std::size_t>(depth)];
    members.clear();
    at = spaces(at + 1);
    if (at < text_.size() && text_[at] == close) {
      ++at;
      ++count_;  // an empty object or array is a leaf
      return true;
    }
    for (;;) {
      if (object) {
        if (at >= text_.size() || text_[at] != '"') return false;
        const std::size_t start = at;
        bool escaped = false;
        if (!skipString(at, escaped) || escaped) return false;
        const std::size_t nameEnd = at - 1;
        at = spaces(at);
        if (at >= text_.size() || text_[at] != ':') return false;
        at = spaces(at + 1);
        members.push_back({static_cast<std::uint32_t>(start + 1), static_cast<std::uint32_t>(nameEnd - start - 1),
                           static_cast<std::uint32_t>(at)});
      }
      // A member's value is mostly a text or a number: read here, without a call.
      if (at >= text_.size()) return false;
      const char c = text_[at];
      if (!(c == '{' || c == '[' ? skipValue(at, depth) : skipLeaf(at, c))) return false;
      if (object) members.back().end = static_cast<std::uint32_t>(at);
      at = spaces(at);
      if (at >= text_.size()) return false;
      if (text_[at] == close) break;
      if (text_[at] != ',') return false;
      at = spaces(at + 1);
    }
    ++at;
    if (!object) return true;
    return sortByName(members, depth);
  }

  // The `i`th of an object's members in the order of their names: `order` as sortByName answered.
  static const Member& memberAt(const std::vector<Member>& members, const std::vector<std::uint32_t>& order,
                                std::size_t i) {
    return members[order.empty() ? i : order[i]];
  }

  std::string_view nameOf(const Member& m) const { return std::string_view(text_.data() + m.name, m.nameLength); }

  // A name's first eight bytes (those it has, zeros after) as a number that orders as they do:
  // most names differ there. Read as one word where the text holds eight bytes from the name's
  // start (a name is followed by at least its value and a closing bracket).
  std::uint64_t namePrefix(const Member& m) const {
    std::uint64_t word = 0;
    const std::size_t length = std::min<std::size_t>(m.nameLength, 8);
    if (m.name + std::size_t{8} <= text_.size()) {
      std::memcpy(&word, text_.data() + m.name, 8);
      if (length < 8) word &= (std::uint64_t{1} << (8 * length)) - 1;
    } else {
      for (std::size_t i = 0; i < length; ++i)
        word |= std::uint64_t{static_cast<unsigned char>(text_[m.name + i])} << (8 * i);
    }
    return __builtin_bswap64(word);
  }

  // Puts an object's members (at `depth`) in the order of their names, their bytes compared, in
  // scratch_.orders[depth]: the indices of the list in that order, or none where the list itself
  // was sorted (a large one). Answers whether no name is there twice.
  bool sortByName(std::vector<Member>& members, int depth) const {
    const std::size_t count = members.size();
    std::vector<std::uint32_t>& order = scratch_.orders[static_cast<std::size_t>(depth)];
    auto unique = [&] {
      for (std::size_t i = 1; i < count; ++i)
        if (nameOf(memberAt(members, order, i - 1)) == nameOf(memberAt(members, order, i))) return false;
      return true;
    };
    if (count > kKeyedMost) {
      // The first byte first: most names differ there.
      const char* const data = text_.data();
      std::sort(members.begin(), members.end(), [&](const Member& a, const Member& b) {
        if (a.nameLength > 0 && b.nameLength > 0 && data[a.name] != data[b.name])
          return static_cast<unsigned char>(data[a.name]) < static_cast<unsigned char>(data[b.name]);
        return nameOf(a) < nameOf(b);
      });
      order.clear();
      return unique();
    }
    // Each name's first eight bytes taken once; their order tried first as the last object of
    // this depth had it, sorted only where that is not theirs.
    std::vector<std::uint64_t>& keys = scratch_.keys;
    keys.resize(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = namePrefix(members[i]);
    auto before = [&](std::uint32_t a, std::uint32_t b) {
      return keys[a] != keys[b] ? keys[a] < keys[b] : nameOf(members[a]) < nameOf(members[b]);
    };
    // Each name before the next (none the same) in the last order: it holds.
    bool ordered = order.size() == count;
    for (std::size_t i = 1; ordered && i < count; ++i) {
      const std::uint64_t earlier = keys[order[i - 1]], later = keys[order[i]];
      ordered = earlier < later || (earlier == later && before(order[i - 1], order[i]));
    }
    if (ordered) return true;
    order.resize(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), before);
    return unique();
  }

  // Past the value at `at` in a text `certain` took: its brackets matched, its texts skipped.
  std::size_t endOf(std::size_t at) const {
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    std::size_t open = 0;
    do {
      const char c = data[at];
      if (c == '"') {
        for (++at; data[at] != '"'; ++at)
          if (data[at] == '\\') ++at;
        ++at;
      } else if (c == '{' || c == '[') {
        ++open;
        ++at;
      } else if (c == '}' || c == ']') {
        --open;
        ++at;
      } else if (open == 0) {
        // A number or a literal.
        while (at < size && data[at] != ',' && data[at] != '}' && data[at] != ']' && data[at] != ' ' &&
               data[at] != '\t' && data[at] != '\r' && data[at] != '\n')
          ++at;
      } else {
        ++at;
      }
    } while (open > 0);
    return at;
  }

  // The indices of an array named `array` that lead to a name of `named`, in order, each once:
  // the part of a name after the array's, up to its next ".", where it is an index as written.
  static std::vector<std::size_t> namedIndices(const std::vector<std::string>& named, std::string_view array) {
    std::vector<std::size_t> indices;
    for (std::string_view name : named) {
      if (!array.empty()) {
        if (name.size() <= array.size() || name[array.size()] != '.' || name.substr(0, array.size()) != array) continue;
        name.remove_prefix(array.size() + 1);
      }
      const std::string_view part = name.substr(0, name.find('.'));
      std::size_t index = 0;
      const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
      if (part.empty() || ec != std::errc() || end != part.data() + part.size() || (part[0] == '0' && part.size() > 1))
        continue;
      indices.push_back(index);
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
  }

  // A text's bytes with its escapes decoded (an escape \uXXXX as UTF-8).
  std::string_view decoded(std::size_t start, std::size_t end) {
    const std::string_view raw = text_.substr(start + 1, end - start - 2);
    if (raw.find('\\') == std::string_view::npos) return raw;
    decoded_.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') {
        decoded_ += raw[i];
        continue;
      }
      const char e = raw[++i];
      switch (e) {
        case 'b': decoded_ += '\b'; break;
        case 'f': decoded_ += '\f'; break;
        case 'n': decoded_ += '\n'; break;
        case 'r': decoded_ += '\r'; break;
        case 't': decoded_ += '\t'; break;
        case 'u': {
          unsigned code = 0;
          for (int k = 1; k <= 4; ++k) code = code * 16 + static_cast<unsigned>(hexValue(raw[i + k]));
          i += 4;
          if (code < 0x80) {
            decoded_ += static_cast<char>(code);
          } else if (code < 0x800) {
            decoded_ += static_cast<char>(0xC0 | (code >> 6));
            decoded_ += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            decoded_ += static_cast<char>(0xE0 | (code >> 12));
            decoded_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            decoded_ += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default: decoded_ += e;  // '"', '\\', '/'
      }
    }
    return decoded_;
  }

  // A leaf's value from `at` (a text with its escapes decoded; `end` past it, where known).
  std::string_view leafValue(std::size_t at, std::size_t end) {
    if (end == 0) end = endOf(at);
    return text_[at] == '"' ? decoded(at, end) : std::string_view(text_.data() + at, end - at);
  }

  // The leaves of the value at `at` (in a text `certain` took) below `name`, an object's members
  // already listed and put in order at `depth` where `sorted`; false once `leaf` said to stop.
  bool emit(std::size_t at, int depth, std::string& name, const JsonLeafUntil& leaf,
            const std::vector<std::string>* named, bool sorted = false, std::size_t knownEnd = 0) {
    const char c = text_[at];
    if (c != '{' && c != '[') return leaf(name, leafValue(at, knownEnd));
    const std::size_t mark = name.size();
    std::size_t next = spaces(at + 1);
    if (c == '[') {
      if (text_[next] == ']') return leaf(name, "[]");
      // The elements as they come: an array of millions is never listed. Where only some are
      // named, the others are skipped over, and the walk ends after the last of those.
      std::vector<std::size_t> indices;
      const bool all = !named || isNamedField(*named, name);
      if (!all) indices = namedIndices(*named, name);
      std::size_t wanted = 0;
      for (std::size_t i = 0;; ++i) {
        if (!all && wanted == indices.size()) return true;
        if (all || indices[wanted] == i) {
          ++wanted;
          joinIndex(name, i);
          const bool go = emit(next, depth + 1, name, leaf, named);
          name.resize(mark);
          if (!go) return false;
        }
        next = spaces(endOf(next));
        if (text_[next] == ']') return true;
        next = spaces(next + 1);
      }
    }
    if (text_[next] == '}') return leaf(name, "{}");
    std::vector<Member>& members = scratch_.members[static_cast<std::size_t>(depth)];
    if (!sorted) {
      members.clear();
      while (text_[next] != '}') {
        const std::size_t start = next;
        next = endOf(next);
        const auto nameLength = static_cast<std::uint32_t>(next - start - 2);
        next = spaces(spaces(next) + 1);
        members.push_back({static_cast<std::uint32_t>(start + 1), nameLength, static_cast<std::uint32_t>(next)});
        next = spaces(endOf(next));
        if (text_[next] == ',') next = spaces(next + 1);
      }
      (void)sortByName(members, depth);  // a text `certain` took has no name twice
    }
    // In the order of their names: as `certain` left it for the top object, as just put for another.
    const std::vector<std::uint32_t>& order = scratch_.orders[static_cast<std::size_t>(depth)];
    for (std::size_t k = 0; k < members.size(); ++k) {
      const Member& m = memberAt(members, order, k);
      // A member that holds none of the fields named is passed over before its name is made.
      const std::string_view member = nameOf(m);
      if (named && !leadsToMember(*named, name, member)) continue;
      // A leaf of the top object is named by its member's name alone, as it lies in the text.
      if (name.empty() && text_[m.value] != '{' && text_[m.value] != '[') {
        if (!leaf(member, leafValue(m.value, m.end))) return false;
        continue;
      }
      joinName(name, member);
      // A deeper object's members go to lists of their own: this one's stay as they are.
      if (!emit(m.value, depth + 1, name, leaf, named, false, m.end)) return false;
      name.resize(mark);
    }
    return true;
  }

  std::string_view text_;
  std::size_t count_ = 0;
  // The members of an object at each depth and their order: those of the top one as `certain`
  // left them.
  Scratch& scratch_;
  std::string decoded_;  // a decoded text's bytes
};

}  // namespace

bool isNamedField(const std::vector<std::string>& named, std::string_view field, bool leadsTo) {
  if (leadsTo && field.empty()) return true;
  auto beneath = [](std::string_view longer, std::string_view shorter) {
    return longer.size() > shorter.size() && longer[shorter.size()] == '.' && longer.substr(0, shorter.size()) == shorter;
  };
  return std::any_of(named.begin(), named.end(), [&](const std::string& name) {
    return field == name || beneath(field, name) || (leadsTo && beneath(name, field));
  });
}

std::size_t walkJsonLeaves(std::string_view text, const JsonLeafUntil& leaf, const std::vector<std::string>* named,
                           bool quick) {
  if (quick) {
    // The lists of members, kept by the thread from one text to the next (a look reads a hundred
    // thousand bodies), but not those a long text needed.
    // (A walk from inside a leaf of another takes lists of its own.)
    thread_local QuickLeaves::Scratch kept;
    thread_local bool keptInUse = false;
    std::optional<QuickLeaves::Scratch> own;
    const bool mine = !keptInUse;
    auto& scratch = mine ? kept : own.emplace();
    keptInUse = true;
    QuickLeaves leaves(text, scratch);
    const bool certain = leaves.certain();
    if (certain) leaves.leaves(leaf, named);
    // Only a long text can have needed much room (an object's member takes five bytes at least).
    if (text.size() > 16 * 1024) scratch.trim();
    if (mine) keptInUse = false;
    if (certain) return leaves.count();
  }
  Json::Value tree;
  if (!readStrictJson(text, tree) || tree.empty()) return 0;
  std::string name;
  (void)treeLeaves(tree, name, leaf, named);
  return treeLeafCount(tree);
}

bool readJsonLeaves(std::string_view text, const JsonLeaf& leaf, bool quick) {
  return walkJsonLeaves(
             text,
             [&](std::string_view name, std::string_view value) {
               leaf(name, value);
               return true;
             },
             nullptr, quick) > 0;
}

}  // namespace sandbox
