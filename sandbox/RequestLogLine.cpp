#include "sandbox/RequestLogLine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "sandbox/WordBytes.h"

namespace sandbox {

namespace {

const char kHex[] = "0123456789ABCDEF";

// The bytes a line's item escapes: tab, line ends and backslash.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (const unsigned char c : {'\t', '\n', '\r', '\\'}) escaped[c] = true;
  return escaped;
}();

// Where the next byte to escape is, from `i` (the text's size for none): eight bytes at a time,
// then one at a time.
std::size_t nextEscaped(std::string_view text, std::size_t i) {
  using namespace wordbytes;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t word = load(text.data() + i);
    const std::uint64_t found = bytesOf(word, '\t') | bytesOf(word, '\n') | bytesOf(word, '\r') | bytesOf(word, '\\');
    if (found != 0) return i + firstMarked(found);
  }
  while (i < text.size() && !kEscaped[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

void appendEscaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // What runs up to the next byte to escape goes as it is, at once.
    const std::size_t special = nextEscaped(text, i);
    out.append(text.data() + i, special - i);
    if ((i = special) == text.size()) break;
    switch (text[i++]) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += "\\\\";
    }
  }
}

// The bytes a field's name or value carries as they are: letters, digits and "-._~".
constexpr std::array<bool, 256> kUnreserved = [] {
  std::array<bool, 256> unreserved{};
  for (int c = 0; c < 256; ++c)
    unreserved[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
  return unreserved;
}();

// Whether each of the eight bytes of a word is one a field carries as it is: a letter, a digit or
// one of "-._~" (each byte's test exact: bytes below 0x80 take no borrow from one another).
constexpr bool allUnreserved(std::uint64_t word) {
  using wordbytes::kHighBits, wordbytes::kOnes;
  if ((word & kHighBits) != 0) return false;
  // The high bits of the bytes from `k` up, and of those that are `c`.
  auto from = [&](unsigned k) { return ((word | kHighBits) - kOnes * k) & kHighBits; };
  auto is = [&](unsigned char c) { return ~(((word ^ (kOnes * c)) | kHighBits) - kOnes) & kHighBits; };
  const std::uint64_t carried = (from('0') & ~from('9' + 1)) | (from('A') & ~from('Z' + 1)) |
                                (from('a') & ~from('z' + 1)) | (from('-') & ~from('.' + 1)) | is('_') | is('~');
  return carried == kHighBits;
}

// Writes a name or value as the fields carry it at `at`, which has room for three bytes a byte;
// answers where it ends. Eight bytes at a time while they need no escape.
char* encodeInto(char* at, std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t word = wordbytes::load(text.data() + i);
    if (!allUnreserved(word)) break;
    std::memcpy(at, &word, 8);
    at += 8;
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kUnreserved[byte]) {
      *at++ = static_cast<char>(byte);
      continue;
    }
    at[0] = '%';
    at[1] = kHex[byte >> 4];
    at[2] = kHex[byte & 0xF];
    at += 3;
  }
  return at;
}

// Every byte but letters, digits and "-._~" as %XX.
void appendEncoded(std::string& out, std::string_view text) {
  const auto carried = [&](std::size_t at) { return kUnreserved[static_cast<unsigned char>(text[at])]; };
  for (std::size_t i = 0; i < text.size();) {
    // A run of bytes carried as they are goes at once (looked at eight at a time, without a way
    // out in the middle).
    std::size_t run = i;
    while (run + 8 <= text.size() && (carried(run) & carried(run + 1) & carried(run + 2) & carried(run + 3) &
                                      carried(run + 4) & carried(run + 5) & carried(run + 6) & carried(run + 7)))
      run += 8;
    while (run < text.size() && carried(run)) ++run;
    out.append(text.data() + i, run - i);
    if ((i = run) == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i++]);
    const char escape[] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    out.append(escape, sizeof escape);
  }
}

// Where what a line's escapes stand for is written while it is read: the scratch, made as long as
// the line at its first escape (a text read is never longer than written), so that no text read
// before moves.
class Scratch {
 public:
  Scratch(std::string& text, std::size_t lineSize) : text_(text), lineSize_(lineSize) {}
  // Where the next text goes.
  char* next() {
    if (!at_) {
      if (text_.size() < lineSize_) text_.resize(lineSize_);
      at_ = text_.data();
    }
    return at_;
  }
  // The text written from next() up to `end`.
  std::string_view take(char* end) {
    const std::string_view taken(at_, static_cast<std::size_t>(end - at_));
    at_ = end;
    return taken;
  }

 private:
  std::string& text_;
  const std::size_t lineSize_;
  char* at_ = nullptr;
};

bool unescaped(std::string_view item, std::string_view& out, Scratch& scratch) {
  // Most items hold no escape: read where they lie.
  if (item.empty() || std::memchr(item.data(), '\\', item.size()) == nullptr) {
    out = item;
    return true;
  }
  char* at = scratch.next();
  for (std::size_t i = 0; i < item.size(); ++i) {
    // What runs up to the next escape is taken as it is, at once.
    const std::size_t escape = std::min(item.find('\\', i), item.size());
    std::memcpy(at, item.data() + i, escape - i);
    at += escape - i;
    if ((i = escape) == item.size()) break;
    if (++i == item.size()) return false;
    switch (item[i]) {
      case 't': *at++ = '\t'; break;
      case 'n': *at++ = '\n'; break;
      case 'r': *at++ = '\r'; break;
      case '\\': *at++ = '\\'; break;
      default: return false;
    }
  }
  out = scratch.take(at);
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool decoded(std::string_view text, std::string_view& out, Scratch& scratch) {
  // Most names and values of a log hold no escape: read where they lie.
  if (text.empty() || std::memchr(text.data(), '%', text.size()) == nullptr) {
    out = text;
    return true;
  }
  char* at = scratch.next();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // What runs up to the next "%" is taken as it is, at once.
    const std::size_t percent = std::min(text.find('%', i), text.size());
    std::memcpy(at, text.data() + i, percent - i);
    at += percent - i;
    if ((i = percent) == text.size()) break;
    if (i + 2 >= text.size()) return false;
    const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    *at++ = static_cast<char>(high * 16 + low);
    i += 2;
  }
  out = scratch.take(at);
  return true;
}

template <typename Number>
bool number(std::string_view text, Number& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// A time as lines write it, seconds to the millisecond ("1767225600.250"), read as its whole
// milliseconds over 1000: the same double as any reading of the decimal (one rounding of the same
// number), without the general reader; any other form of a number through that.
bool timeOfLine(std::string_view text, double& out) {
  constexpr std::size_t kMostDigits = 15;  // whole milliseconds below 2^53
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.size() >= 5 && digits.size() <= kMostDigits + 1 && digits[digits.size() - 4] == '.') {
    std::int64_t ms = 0;
    bool plain = true;
    for (std::size_t i = 0; i < digits.size() && plain; ++i) {
      if (i == digits.size() - 4) continue;
      plain = digits[i] >= '0' && digits[i] <= '9';
      ms = ms * 10 + (digits[i] - '0');
    }
    if (plain) {
      out = static_cast<double>(ms) / 1000;
      if (negative) out = -out;
      return true;
    }
  }
  return number(text, out);
}

}  // namespace

void RequestLogLine::encodeFields(std::string& out, const Fields& fields) {
  for (const auto& [name, value] : fields) encodeField(out, name, value);
}

void RequestLogLine::encodeField(std::string& out, std::string_view name, std::string_view value) {
  encodeField(out, out.empty(), name, value);
}

void RequestLogLine::encodeField(std::string& out, bool first, std::string_view name, std::string_view value) {
  // A short field (most are) is written whole on the stack, then appended at once.
  constexpr std::size_t kShort = 96;
  if (name.size() + value.size() <= kShort) {
    char field[3 * kShort + 2];
    char* at = field;
    if (!first) *at++ = '&';
    at = encodeInto(at, name);
    *at++ = '=';
    at = encodeInto(at, value);
    out.append(field, static_cast<std::size_t>(at - field));
    return;
  }
  if (!first) out += '&';
  appendEncoded(out, name);
  out += '=';
  appendEncoded(out, value);
}

void RequestLogLine::write(std::string& out, std::string_view listener, std::string_view method, std::string_view target,
                           std::uint64_t bodyBytes, int status, std::string_view answer, const Fields& fields,
                           std::uint64_t serial, double time, std::uint64_t fieldsLeftOut) {
  std::string encoded;
  encodeFields(encoded, fields);
  writeEncoded(out, listener, method, target, bodyBytes, status, answer, encoded, serial, time, fieldsLeftOut);
}

void RequestLogLine::writeEncoded(std::string& out, std::string_view listener, std::string_view method,
                                  std::string_view target, std::uint64_t bodyBytes, int status, std::string_view answer,
                                  std::string_view encodedFields, std::uint64_t serial, double time,
                                  std::uint64_t fieldsLeftOut) {
  writeHead(out, listener, method, target, bodyBytes, status, answer);
  out += encodedFields;
  writeTail(out, serial, time, fieldsLeftOut);
}

namespace {

// Writes a number at `at`, which has room for 24 bytes; answers where it ends.
template <typename Number>
char* writeNumber(char* at, Number n) {
  return std::to_chars(at, at + 24, n).ptr;
}

// A line's first items, each with the tab after it.
void writeTarget(std::string& out, std::string_view listener, std::string_view method, std::string_view target) {
  appendEscaped(out, listener);
  out += '\t';
  appendEscaped(out, method);
  out += '\t';
  appendEscaped(out, target);
  out += '\t';
}

// The body's size and the status, each with the tab after it.
void writeSizeAndStatus(std::string& out, std::uint64_t bodyBytes, int status) {
  char numbers[56];
  char* at = writeNumber(numbers, bodyBytes);
  *at++ = '\t';
  at = writeNumber(at, status);
  *at++ = '\t';
  out.append(numbers, static_cast<std::size_t>(at - numbers));
}

}  // namespace

void RequestLogLine::writeHead(std::string& out, std::string_view listener, std::string_view method,
                               std::string_view target, std::uint64_t bodyBytes, int status, std::string_view answer) {
  writeTarget(out, listener, method, target);
  writeSizeAndStatus(out, bodyBytes, status);
  appendEscaped(out, answer);
  out += '\t';
}

void RequestLogLine::Heads::write(std::string& out, std::string_view listener, std::string_view method,
                                  std::string_view target, std::uint64_t bodyBytes, int status,
                                  std::string_view answer) {
  if (target_.empty() || listener != listener_ || method != method_ || target != targetAsSent_) {
    listener_.assign(listener);
    method_.assign(method);
    targetAsSent_.assign(target);
    target_.clear();
    writeTarget(target_, listener, method, target);
  }
  out += target_;
  writeSizeAndStatus(out, bodyBytes, status);
  if (answer_.empty() || answer != answerAsSent_) {
    answerAsSent_.assign(answer);
    answer_.clear();
    appendEscaped(answer_, answer);
    answer_ += '\t';
  }
  out += answer_;
}

void RequestLogLine::writeTail(std::string& out, std::uint64_t serial, double time, std::uint64_t fieldsLeftOut) {
  // Written on the stack, then appended at once.
  char tail[96];
  char* at = tail;
  *at++ = '\t';
  at = writeNumber(at, serial);
  *at++ = '\t';
  // Milliseconds, written whole: the time reads back as written.
  // (A time beyond any calendar's is written at its bound.)
  std::int64_t ms = std::llround(std::isfinite(time) ? std::clamp(time, -1e12, 1e12) * 1000 : 0);
  if (ms < 0) {
    *at++ = '-';
    ms = -ms;
  }
  at = writeNumber(at, ms / 1000);
  const auto part = static_cast<int>(ms % 1000);
  *at++ = '.';
  *at++ = static_cast<char>('0' + part / 100);
  *at++ = static_cast<char>('0' + part / 10 % 10);
  *at++ = static_cast<char>('0' + part % 10);
  *at++ = '\t';
  at = writeNumber(at, fieldsLeftOut);
  *at++ = '\n';
  out.append(tail, static_cast<std::size_t>(at - tail));
}

bool RequestLogLine::read(std::string_view line, RequestLogLineView& out, std::string& scratchText) {
  std::array<std::string_view, 10> items;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    if (count == items.size()) return false;
    items[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (count != items.size()) return false;
  Scratch scratch(scratchText, line.size());
  if (!unescaped(items[0], out.listener, scratch) || !unescaped(items[1], out.method, scratch) ||
      !unescaped(items[2], out.target, scratch) || !number(items[3], out.bodyBytes) || !number(items[4], out.status) ||
      !unescaped(items[5], out.answer, scratch) || !number(items[7], out.serial) || !timeOfLine(items[8], out.time) ||
      !std::isfinite(out.time) || !number(items[9], out.fieldsLeftOut))
    return false;
  out.fields.clear();
  const std::string_view fields = items[6];
  for (std::size_t start = 0; start < fields.size();) {
    std::size_t end = fields.find('&', start);
    if (end == std::string_view::npos) end = fields.size();
    const std::string_view pair = fields.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return false;
    auto& [name, value] = out.fields.emplace_back();
    if (!decoded(pair.substr(0, equals), name, scratch) || !decoded(pair.substr(equals + 1), value, scratch)) return false;
    start = end + 1;
  }
  return true;
}

bool RequestLogLine::read(std::string_view line, RequestLogLine& out) {
  RequestLogLineView view;
  std::string scratch;
  if (!read(line, view, scratch)) return false;
  out.listener.assign(view.listener);
  out.method.assign(view.method);
  out.target.assign(view.target);
  out.bodyBytes = view.bodyBytes;
  out.status = view.status;
  out.answer.assign(view.answer);
  out.serial = view.serial;
  out.time = view.time;
  out.fieldsLeftOut = view.fieldsLeftOut;
  // The fields of the line before are written over, so that a reader of many lines keeps the room
  // their texts took.
  out.fields.resize(view.fields.size());
  for (std::size_t i = 0; i < view.fields.size(); ++i) {
    out.fields[i].first.assign(view.fields[i].first);
    out.fields[i].second.assign(view.fields[i].second);
  }
  return true;
}

}  // namespace sandbox
