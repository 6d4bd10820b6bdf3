#pragma once
// The bare side of log_bench's instructions: a plain formatter of the lines `sandbox requests`
// prints, from the same look at the log, as a plain program would write it. Each line is split at
// its tabs, its items and fields decoded, a value named as a secret masked (each name judged once,
// the first time it comes: a long log names the same few fields again and again), the date made by
// the C library once a second (the requests of a long run come thousands a second), each line
// written as it is made. What a look at a long run's log costs at least.
#include <httplib.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/home/Settings.h"

namespace requestlog {

// The look `sandbox requests member` asks the control path for.
inline constexpr const char* kRequestsLook = "/requests?service=member&fields=all&most=65536";

// The lines of `sandbox requests`, made from the look's text as it comes and written to `out`.
class PlainFormatter {
 public:
  explicit PlainFormatter(std::FILE* out) : out_(out) {}
  ~PlainFormatter() { flush(); }

  // The look's text as it comes, in pieces.
  void take(const char* data, std::size_t length) {
    pending_.append(data, length);
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
      if (head_) head_ = false;
      else line(std::string_view(pending_).substr(start, end - start));
    }
    pending_.erase(0, start);
  }

 private:
  // Appends an item with its escapes (\t, \n, \r, \\) read.
  static void appendUnescaped(std::string& out, std::string_view item) {
    for (std::size_t i = 0; i < item.size(); ++i) {
      if (item[i] != '\\' || i + 1 == item.size()) {
        out += item[i];
        continue;
      }
      const char e = item[++i];
      out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    }
  }
  static int hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
  static void decode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t percent = std::min(text.find('%', i), text.size());
      out.append(text.data() + i, percent - i);
      if ((i = percent) + 2 >= text.size()) {
        out.append(text.substr(i));
        break;
      }
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    }
  }
  // Whether a name names a secret: judged the first time it comes, then found.
  bool secret(const std::string& name) {
    if (const auto judged = secretNames_.find(name); judged != secretNames_.end()) return judged->second;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool secret = false;
    for (const char* word : {"session", "sessen", "passw", "pwd", "psw", "token", "key", "secret"})
      secret = secret || lower.find(word) != std::string::npos;
    return secretNames_.emplace(name, secret).first->second;
  }
  static bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
  // Appends at most `most` bytes of a text, cut between characters, on one line.
  static void appendShown(std::string& out, std::string_view text, std::size_t most) {
    const bool cut = text.size() > most;
    if (cut) {
      std::size_t end = most;
      while (end > 0 && !startsCharacter(text[end])) --end;
      text = text.substr(0, end);
    }
    const std::size_t from = out.size();
    out.append(text);
    for (std::size_t i = from; i < out.size(); ++i)
      if (out[i] == '\n' || out[i] == '\r' || out[i] == '\t') out[i] = ' ';
    if (cut) out += "…";
  }
  // Appends a secret's first 4 characters and "***" ("***" alone for 4 or fewer).
  static void appendMasked(std::string& out, std::string_view value, std::size_t most) {
    std::size_t characters = 0, fourth = value.size();
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!startsCharacter(value[i])) continue;
      if (++characters == 5) fourth = i;
    }
    if (value.empty()) return;
    if (characters <= 4) out += "***";
    else appendShown(out, std::string(value.substr(0, fourth)) + "***", most);
  }

  void line(std::string_view text) {
    std::array<std::string_view, 10> items;
    std::size_t count = 0;
    for (std::size_t start = 0; count < items.size();) {
      const std::size_t tab = text.find('\t', start);
      items[count++] = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (count < 9) return;
    std::string& out = written_;
    double seconds = 0;
    std::from_chars(items[8].data(), items[8].data() + items[8].size(), seconds);
    const std::time_t when = static_cast<std::time_t>(std::floor(seconds));
    if (when != dateSecond_ || dateLength_ == 0) {
      std::tm local{};
      ::localtime_r(&when, &local);
      dateSecond_ = when;
      dateLength_ = std::strftime(date_, sizeof date_, "%Y-%m-%d %H:%M:%S", &local);
    }
    out.append(date_, dateLength_);
    out += ' ';
    appendUnescaped(out, items[0]);
    out += '#';
    out += items[7];
    out += ' ';
    appendUnescaped(out, items[1]);
    out += ' ';
    appendUnescaped(out, items[2]);
    if (items[3] != "0") {
      out += " (";
      out += items[3];
      out += " bytes";
      const std::string_view fields = items[6];
      bool first = true;
      for (std::size_t start = 0; start < fields.size();) {
        std::size_t end = fields.find('&', start);
        if (end == std::string_view::npos) end = fields.size();
        const std::string_view pair = fields.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        decode(pair.substr(0, equals), name_);
        decode(pair.substr(equals + 1), value_);
        out += first ? ": " : ", ";
        first = false;
        appendShown(out, name_, 60);
        out += '=';
        if (secret(name_)) appendMasked(out, value_, 60);
        else appendShown(out, value_, 60);
        start = end + 1;
      }
      out += ')';
    }
    out += " → ";
    out += items[4];
    if (items[4] != "0" && !items[5].empty()) {
      out += ' ';
      answer_.clear();
      appendUnescaped(answer_, items[5]);
      appendShown(out, answer_, 80);
    }
    out += '\n';
    if (written_.size() >= 64 * 1024) flush();
  }
  void flush() {
    std::fwrite(written_.data(), 1, written_.size(), out_);
    written_.clear();
  }

  std::FILE* out_;
  std::string pending_, written_, name_, value_, answer_;
  std::unordered_map<std::string, bool> secretNames_;
  // The date of the last line's second, as written.
  std::time_t dateSecond_ = 0;
  char date_[32];
  std::size_t dateLength_ = 0;
  bool head_ = true;
};

// The plain formatter's look at the sandbox that VELNORIA_SANDBOX_CONTROL_URL names, its lines on
// standard output; false when the look failed.
inline bool plainLook() {
  const std::string url = platform::Settings::value("VELNORIA_SANDBOX_CONTROL_URL");
  httplib::Client client(url);
  client.set_read_timeout(60, 0);
  PlainFormatter formatter(stdout);
  const auto res = client.Get(kRequestsLook, [&](const char* data, std::size_t length) {
    formatter.take(data, length);
    return true;
  });
  return res && res->status == 200;
}

}  // namespace requestlog
