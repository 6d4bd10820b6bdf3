#include "sandbox/SandboxControl.h"

#include <httplib.h>
#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "masking/Secrets.h"
#include "sandbox/JsonText.h"
#include "sandbox/LineState.h"
#include "sandbox/RequestLogLine.h"
#include "sandbox/ShownText.h"
#include "sandbox/WordBytes.h"

namespace sandbox {
namespace {

// Host and port of "http://HOST:PORT" (a "/" after it is allowed).
bool hostAndPort(std::string url, std::string& host, int& port) {
  static const std::string kScheme = "http://";
  if (url.rfind(kScheme, 0) != 0) return false;
  url = url.substr(kScheme.size());
  while (!url.empty() && url.back() == '/') url.pop_back();
  const auto colon = url.rfind(':');
  if (colon == std::string::npos || colon == 0 || url.find('/') != std::string::npos) return false;
  host = url.substr(0, colon);
  const std::string digits = url.substr(colon + 1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && port > 0 && port < 65536;
}

ControlResult failed(std::string text) { return {false, std::move(text)}; }

// The target's members of a control request.
void putTarget(const SandboxControl::Target& target, Json::Value& request) {
  if (!target.listener.empty()) request["listener"] = target.listener;
  if (!target.path.empty()) request["path"] = target.path;
  if (!target.service.empty()) request["service"] = target.service;
}

std::string text(const Json::Value& e, const char* name) { return e[name].isString() ? e[name].asString() : "?"; }

// Appends what a line shows of a text: on one line, at most `most` bytes of it, cut between
// characters and never inside an escape ("…" where it was cut). Only what is shown is looked at.
void appendOneLine(std::string& line, std::string_view text, std::size_t most) {
  const bool cut = text.size() > most;
  if (cut) text = text.substr(0, shownCut(text, most));
  const std::size_t from = line.size();
  line.append(text);
  // Looked over eight bytes at a time for one below 0x20 (a tab or a line end among them), the
  // last eight of the line for what is left: a request log of a long run shows tens of megabytes
  // in a few million short texts, and such a byte is rare.
  auto blanks = [&](std::size_t at) {
    constexpr std::uint64_t kSpaces = 0x2020202020202020ull, kHighBits = 0x8080808080808080ull;
    std::uint64_t eight;
    std::memcpy(&eight, line.data() + at, 8);
    if (((eight - kSpaces) & ~eight & kHighBits) == 0) return;
    for (std::size_t k = std::max(at, from); k < at + 8; ++k)
      if (line[k] == '\n' || line[k] == '\r' || line[k] == '\t') line[k] = ' ';
  };
  std::size_t i = from;
  for (; i + 8 <= line.size(); i += 8) blanks(i);
  if (i < line.size() && line.size() >= 8) {
    blanks(line.size() - 8);
  } else {
    for (; i < line.size(); ++i)
      if (line[i] == '\n' || line[i] == '\r' || line[i] == '\t') line[i] = ' ';
  }
  if (cut) line += "…";
}

// A field's value as a line shows it: a secret masked (a value named so whole, else the secrets
// it carries), its bytes as text. `names` judges each name once. Only the start of a long value
// shows: the masks are found in its first 64 KiB (a secret that starts where it could show is
// found by its start, the rest of the value cannot show), and no more of it is turned into text
// than could show. A look that only shows fields asks the sandbox for no more of each.
constexpr std::size_t kLookedAt = 64 * 1024;

// Whether no byte of a text is one `special` marks: eight bytes at a time (`eight` answers the high
// bits of those of a word that are), the rest one at a time. A long log holds a few million
// texts, most of them short and plain.
template <typename Eight, typename One>
bool noByte(std::string_view text, Eight eight, One one) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8)
    if (eight(wordbytes::load(text.data() + i)) != 0) return false;
  for (; i < text.size(); ++i)
    if (one(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// The high bits of the bytes of a word that are not printable ASCII (0x80 or more, below 0x20, or
// DEL) or are a backslash; and of those that a secret's shape has (below).
constexpr std::uint64_t unplainBytes(std::uint64_t word) {
  using namespace wordbytes;
  return (word & kHighBits) | bytesBelow(word, 0x20) | bytesOf(word, 0x7f) | bytesOf(word, '\\');
}
constexpr bool unplainByte(unsigned char c) { return c < 0x20 || c >= 0x7f || c == '\\'; }
constexpr std::uint64_t secretMarkBytes(std::uint64_t word) {
  using wordbytes::bytesOf;
  return bytesOf(word, '=') | bytesOf(word, '"') | bytesOf(word, '<');
}
constexpr bool secretMarkByte(unsigned char c) { return c == '=' || c == '"' || c == '<'; }

// Whether a text is printable ASCII without a backslash, which shows as it is.
bool plainText(std::string_view text) { return noByte(text, unplainBytes, unplainByte); }

// Whether a text may hold a secret of its own: each shape a secret stands in (masking/Secrets.h: a
// pair, a JSON member, an element, and what a JSON string or a %-escaped value carries) has a "=",
// a quote or a "<".
bool mayHoldASecret(std::string_view text) { return !noByte(text, secretMarkBytes, secretMarkByte); }

// Both at once: a plain text that holds no secret, which shows as it is.
bool plainWithoutSecret(std::string_view text) {
  return noByte(
      text, [](std::uint64_t word) { return unplainBytes(word) | secretMarkBytes(word); },
      [](unsigned char c) { return unplainByte(c) || secretMarkByte(c); });
}

// Appends a text as a line shows it (ShownText.h), at most `most` bytes of it: printable ASCII as it
// is, at once, the rest through shownBytes.
void appendShownText(std::string& line, std::string_view text, std::size_t most) {
  if (plainText(text.substr(0, most + 1))) appendOneLine(line, text, most);
  else appendOneLine(line, shownBytes(text, most * 4 + 4), most);
}

// `secret`: whether the name names a secret, judged already.
void appendShownValue(std::string& line, masking::SecretNames& names, bool secret, std::string_view name,
                      std::string_view value, std::size_t most = 60) {
  const std::string_view start = value.substr(0, kLookedAt);
  // Most values of a log are short plain texts: shown as they are, whole, at once.
  if (!secret && start.size() <= most && plainWithoutSecret(start)) {
    line += start;
    return;
  }
  if (!secret && !mayHoldASecret(start)) appendShownText(line, start, most);
  else appendOneLine(line, shownBytes(names.maskedValue(name, start), most * 4 + 4), most);
}

void appendShownField(std::string& line, masking::SecretNames& names, std::string_view name, std::string_view value,
                      std::size_t most = 60) {
  appendShownValue(line, names, names.isSecret(name), name, value, most);
}

std::string shownField(masking::SecretNames& names, std::string_view name, std::string_view value) {
  std::string shown;
  appendShownField(shown, names, name, value);
  return shown;
}

// A target as a line names it: a path's query masked.
std::string shownTarget(const SandboxControl::Target& target) { return masking::maskedText(target.name()); }

// The value of a field of a logged request: its query's, else its body's (a form's item, a JSON
// body's value by its dotted name, a number or a boolean as its JSON text).
std::optional<std::string> fieldOf(const RequestLogLineView& e, const std::string& field) {
  if (const auto q = e.target.find('?'); q != std::string::npos) {
    const std::string_view query = std::string_view(e.target).substr(q + 1);
    for (std::size_t start = 0; start <= query.size();) {
      std::size_t end = query.find('&', start);
      if (end == std::string_view::npos) end = query.size();
      const std::string_view pair = query.substr(start, end - start);
      const std::size_t eq = pair.find('=');
      if (httplib::detail::decode_url(std::string(pair.substr(0, eq)), true) == field)
        return eq == std::string_view::npos ? std::string() : httplib::detail::decode_url(std::string(pair.substr(eq + 1)), true);
      start = end + 1;
    }
  }
  for (const auto& [name, value] : e.fields)
    if (name == field) return std::string(value);
  return std::nullopt;
}

// One logged request: "portal GET /target (N bytes)", its query's secrets masked; with
// `fields`, the body's fields after the size (masked), else what they name, where they were read
// (the member service's command, the registration gateway's operation, never the rest).
void appendNumber(std::string& line, std::uint64_t n) {
  char digits[24];
  line.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
}

// How the fields' names show, and whether each names a secret, kept by their place in a line: the
// lines of a long log mostly name the same fields in the same order, and a name is turned into
// text and judged once rather than on each.
struct ShownName {
  std::string raw, shown;
  bool secret = false;
};
using ShownNames = std::vector<ShownName>;

void appendRequestLine(std::string& line, masking::SecretNames& names, const RequestLogLineView& e,
                       bool fields = false, bool numbered = false, ShownNames* shownNames = nullptr) {
  line += e.listener;
  if (numbered) {
    line += '#';
    appendNumber(line, e.serial);
  }
  line += ' ';
  line += e.method;
  line += ' ';
  if (!mayHoldASecret(e.target) && plainText(e.target)) line += e.target;
  else line += shownBytes(names.maskedText(e.target));
  if (e.bodyBytes == 0) return;
  line += " (";
  appendNumber(line, e.bodyBytes);
  line += " bytes";
  if (fields) {
    for (std::size_t i = 0; i < e.fields.size(); ++i) {
      line += i == 0 ? ": " : ", ";
      const std::string_view name = e.fields[i].first;
      bool secret = false;
      if (!shownNames) {
        appendOneLine(line, shownBytes(name), 60);
        secret = names.isSecret(name);
      } else {
        if (i >= shownNames->size()) shownNames->emplace_back();
        ShownName& known = (*shownNames)[i];
        if (known.raw != name || (known.shown.empty() && !name.empty())) {
          known.raw = name;
          known.shown.clear();
          appendOneLine(known.shown, shownBytes(name), 60);
          known.secret = names.isSecret(name);
        }
        line += known.shown;
        secret = known.secret;
      }
      line += '=';
      appendShownValue(line, names, secret, name, e.fields[i].second);
    }
    if (e.fieldsLeftOut > 0) {
      line += e.fields.empty() ? ": ... and " : ", ... and ";
      appendNumber(line, e.fieldsLeftOut);
      line += e.fieldsLeftOut == 1 ? " more field" : " more fields";
    }
  } else if (e.target.find('?') == std::string::npos) {
    for (const char* command : {"cmdID", "op"}) {
      const auto it = std::find_if(e.fields.begin(), e.fields.end(), [&](const auto& f) { return f.first == command; });
      if (it == e.fields.end()) continue;
      line += ", ";
      line += command;
      line += ' ';
      appendShownField(line, names, it->first, it->second);
      break;
    }
  }
  line += ')';
}

std::string requestLine(masking::SecretNames& names, const RequestLogLineView& e, bool fields = false,
                        bool numbered = false) {
  std::string line;
  appendRequestLine(line, names, e, fields, numbered);
  return line;
}

}  // namespace

namespace {

// Appends the local date and time to the second, as localDateText writes it.
void appendLocalDate(std::string& line, double seconds) {
  // The C library's local time, which follows TZ and /etc/localtime as the platform's zone does.
  const std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
  std::tm local{};
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15 || !::localtime_r(&whole, &local)) {
    line += "(no date)";
    return;
  }
  // Written digit by digit: a request log of a long run dates a hundred thousand lines.
  char text[32];
  char* at = text;
  auto two = [&](int n, char after) {
    *at++ = static_cast<char>('0' + n / 10 % 10);
    *at++ = static_cast<char>('0' + n % 10);
    if (after) *at++ = after;
  };
  const long long year = static_cast<long long>(local.tm_year) + 1900;
  if (year < 0 || year > 9999) {
    at += std::snprintf(text, sizeof text, "%04lld-", year);
  } else {
    two(static_cast<int>(year / 100), 0);
    two(static_cast<int>(year % 100), '-');
  }
  two(local.tm_mon + 1, '-');
  two(local.tm_mday, ' ');
  two(local.tm_hour, ':');
  two(local.tm_min, ':');
  two(local.tm_sec, 0);
  line.append(text, static_cast<std::size_t>(at - text));
}

}  // namespace

std::string localDateText(double seconds) {
  std::string text;
  appendLocalDate(text, seconds);
  return text;
}

std::string SandboxControl::Target::name() const {
  if (!service.empty()) return service;
  return listener.empty() ? path : listener + " " + path;
}

SandboxControl::SandboxControl(std::string controlURL, double timeoutSeconds)
    : url_(std::move(controlURL)), timeoutSeconds_(timeoutSeconds) {}

namespace {

// A client of the control path at `url` with the time-outs; null, with the reason in `refusal`,
// when the URL names none.
std::unique_ptr<httplib::Client> clientFor(const std::string& url, double timeoutSeconds, ControlResult& refusal) {
  if (url.empty()) {
    refusal = failed("no sandbox to steer: VELNORIA_SANDBOX_CONTROL_URL is not set");
    return nullptr;
  }
  std::string host;
  int port = 0;
  if (!hostAndPort(url, host, port)) {
    refusal = failed("the sandbox's control URL is \"http://HOST:PORT\", not \"" + url + "\"");
    return nullptr;
  }
  auto client = std::make_unique<httplib::Client>(host, port);
  const auto seconds = static_cast<time_t>(timeoutSeconds);
  const auto micros = static_cast<time_t>((timeoutSeconds - static_cast<double>(seconds)) * 1e6);
  client->set_connection_timeout(seconds, micros);
  client->set_read_timeout(seconds, micros);
  client->set_write_timeout(seconds, micros);
  return client;
}

// One request of the control path at `url` through the client; the answer's body in `answer`.
ControlResult exchange(httplib::Client& client, const std::string& url, const std::string& method,
                       const std::string& target, const std::string& body, std::string& answer) {
  auto res = method == "GET" ? client.Get(target) : client.Post(target, body, "application/json");
  if (!res) return failed("the sandbox's control path at " + url + " did not answer (" + httplib::to_string(res.error()) + ")");
  answer = res->body;
  if (res->status == 200) return {true, {}};
  Json::Value v;
  // A refusal may quote what was asked (a path and its query).
  if (readStrictJson(res->body, v) && v.isObject() && v["error"].isString()) return failed(masking::maskedText(v["error"].asString()));
  return failed("the sandbox's control path answered status " + std::to_string(res->status));
}

}  // namespace

ControlResult SandboxControl::call(const std::string& method, const std::string& target, const std::string& body,
                                   std::string& answer) const {
  ControlResult refusal;
  const auto client = clientFor(url_, timeoutSeconds_, refusal);
  if (!client) return refusal;
  return exchange(*client, url_, method, target, body, answer);
}

ControlResult SandboxControl::setState(const std::map<std::string, std::string>& values) const {
  Json::Value object;
  if (std::string error = lineStateJsonFromTexts(values, object); !error.empty()) return failed(error);
  std::string answer;
  ControlResult r = values.empty() ? call("GET", "/state", "", answer) : call("POST", "/state", compactJson(object), answer);
  if (r) r.text = answer;
  return r;
}

ControlResult SandboxControl::queueReply(const Target& target, const std::string& body, const std::string& contentType,
                                         int status) const {
  Json::Value request;
  putTarget(target, request);
  request["body"] = body;
  request["content_type"] = contentType;
  request["status"] = status;
  std::string answer;
  ControlResult r = call("POST", "/reply", compactJson(request), answer);
  if (!r) return r;
  std::string details;
  if (status != 200) details += "status " + std::to_string(status);
  if (contentType != "application/json") details += (details.empty() ? "" : ", ") + contentType;
  r.text = "queued a reply" + (details.empty() ? "" : " (" + details + ")") + " for " + shownTarget(target);
  return r;
}

ControlResult SandboxControl::queueFailures(const Target& target, int n, const std::string& how) const {
  Json::Value request;
  putTarget(target, request);
  request["count"] = n;
  request["how"] = how;
  std::string answer;
  ControlResult r = call("POST", "/fail", compactJson(request), answer);
  if (r) r.text = "queued " + std::to_string(n) + " × " + how + " for " + shownTarget(target);
  return r;
}

ControlResult SandboxControl::readLog(const Target& target, const Fields& fields, const EachLine& each,
                                      const std::function<void(std::uint64_t listed)>& listed) const {
  std::string query;
  auto add = [&](const char* name, const std::string& value) {
    if (!value.empty()) query += (query.empty() ? "?" : "&") + std::string(name) + "=" + httplib::detail::encode_query_param(value);
  };
  add("listener", target.listener);
  add("path", target.path);
  add("service", target.service);
  if (fields.read && fields.named.empty()) add("fields", "all");
  if (fields.read)
    for (const std::string& name : fields.named) add("field", name);
  if (fields.read && fields.most > 0) add("most", std::to_string(fields.most));
  ControlResult refusal;
  const auto client = clientFor(url_, timeoutSeconds_, refusal);
  if (!client) return refusal;
  // Each line is read as it comes: the client's limit is on the sandbox's silence, not on the
  // length of the log.
  int status = 0;
  std::string pending, refused;
  bool headRead = false, unreadable = false;
  RequestLogLineView e;
  std::string scratch;
  auto res = client->Get(
      "/requests" + query,
      [&](const httplib::Response& answer) {
        status = answer.status;
        std::uint64_t count = 0;
        const std::string said = answer.get_header_value(RequestLogLine::kListedHeader);
        if (status == 200 && listed && !said.empty() &&
            std::from_chars(said.data(), said.data() + said.size(), count).ptr == said.data() + said.size())
          listed(count);
        return true;
      },
      [&](const char* data, std::size_t length) {
        if (status != 200) {
          refused.append(data, length);
          return true;
        }
        // What was pending holds no line end: the scan goes on from where it stopped, so a line of
        // many pieces is scanned once.
        std::size_t from = pending.size();
        pending.append(data, length);
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', from)) != std::string::npos; start = from = end + 1) {
          const std::string_view line(pending.data() + start, end - start);
          if (headRead ? !RequestLogLine::read(line, e, scratch)
                       : line != RequestLogLine::kHead.substr(0, RequestLogLine::kHead.size() - 1)) {
            unreadable = true;
            return false;
          }
          if (headRead) each(e, line);
          headRead = true;
        }
        pending.erase(0, start);
        return true;
      });
  if (unreadable) return failed("the sandbox's request log is not one this console reads");
  if (!res) return failed("the sandbox's control path at " + url_ + " did not answer (" + httplib::to_string(res.error()) + ")");
  if (status != 200) {
    Json::Value v;
    if (readStrictJson(refused, v) && v.isObject() && v["error"].isString()) return failed(masking::maskedText(v["error"].asString()));
    return failed("the sandbox's control path answered status " + std::to_string(status));
  }
  if (!headRead || !pending.empty()) return failed("the sandbox's request log ended inside a line");
  return {true, {}};
}

namespace {

// Lines gathered into pieces of a few hundred kilobytes each (its lines joined by line ends, none
// at its end), handed on as each fills: a list of tens of megabytes is never one string that
// grows, copying itself as it goes.
class LinePieces {
 public:
  explicit LinePieces(const std::function<void(std::string&&)>& hand) : hand_(hand) {}
  // The next line's place: its text is appended to the string answered.
  std::string& next() {
    if (piece_.size() >= kPieceBytes) flush();
    if (!piece_.empty()) piece_ += '\n';
    ++count_;
    return piece_;
  }
  void flush() {
    if (!piece_.empty()) hand_(std::move(piece_));
    piece_.clear();
    piece_.reserve(kPieceBytes + 4096);
  }
  std::size_t count() const { return count_; }

 private:
  static constexpr std::size_t kPieceBytes = 256 * 1024;
  const std::function<void(std::string&&)>& hand_;
  std::string piece_;
  std::size_t count_ = 0;
};

// A look at the log whose lines go to pieces (`look`), as one text: its head, then every line.
ControlResult whole(const std::function<ControlResult(const std::function<void(std::string&&)>&)>& look) {
  std::string lines;
  ControlResult r = look([&](std::string&& piece) {
    if (!lines.empty()) lines += '\n';
    lines += piece;
  });
  if (r && !lines.empty()) {
    r.text += '\n';
    r.text += lines;
  }
  return r;
}

}  // namespace

ControlResult SandboxControl::requestLog(const Target& target) const {
  return whole([&](const auto& pieces) { return requestLog(target, pieces); });
}

namespace {
std::string countText(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " request" : " requests"); }
}  // namespace

ControlResult SandboxControl::requestLog(const Target& target, const std::function<void(std::string&&)>& pieces,
                                         const Head& head) const {
  LinePieces lines(pieces);
  masking::SecretNames names;
  std::optional<std::string> told;
  ControlResult r = readLog(
      target, {}, [&](const RequestLogLineView& e, std::string_view) { appendRequestLine(lines.next(), names, e); },
      [&](std::uint64_t listed) {
        told = countText(listed);
        if (head) head(*told);
      });
  lines.flush();
  if (r) r.text = told ? *told : countText(lines.count());
  if (r && !told && head) head(r.text);
  return r;
}

ControlResult SandboxControl::requests(const Target& target) const {
  return whole([&](const auto& pieces) { return requests(target, pieces); });
}

ControlResult SandboxControl::requests(const Target& target, const std::function<void(std::string&&)>& pieces,
                                       const Head& head) const {
  LinePieces lines(pieces);
  masking::SecretNames names;
  ShownNames shownNames;
  // The date of the last line's second, and the last answer with how it showed: the requests of a
  // long run come many a second, and their answers mostly repeat.
  double dateSecond = std::nan("");
  std::string date, answer, shownAnswer;
  const std::string to = target.empty() ? "" : " to " + shownTarget(target);
  std::optional<std::string> told;
  ControlResult r = readLog(
      target, {true, {}, kLookedAt},
      [&](const RequestLogLineView& e, std::string_view) {
        std::string& line = lines.next();
        if (const double second = std::floor(e.time); second != dateSecond) {
          dateSecond = second;
          date.clear();
          appendLocalDate(date, e.time);
        }
        line += date;
        line += ' ';
        appendRequestLine(line, names, e, true, true, &shownNames);
        line += " → ";
        if (e.status == 0) line += "no answer yet";
        else if (e.status < 0) line += "closed without an answer";
        else appendNumber(line, static_cast<std::uint64_t>(e.status));
        if (e.status > 0 && !e.answer.empty()) {
          line += ' ';
          if (e.answer != answer) {
            answer = e.answer;
            shownAnswer.clear();
            appendShownText(shownAnswer, names.maskedText(e.answer), 80);
          }
          line += shownAnswer;
        }
      },
      [&](std::uint64_t listed) {
        told = countText(listed) + to;
        if (head) head(*told);
      });
  lines.flush();
  if (r) r.text = told ? *told : countText(lines.count()) + to;
  if (r && !told && head) head(r.text);
  return r;
}

ControlResult SandboxControl::requestBody(const std::string& listener, std::uint64_t serial) const {
  std::string answer;
  ControlResult r = call("GET",
                         "/body?listener=" + httplib::detail::encode_query_param(listener) +
                             "&serial=" + std::to_string(serial),
                         "", answer);
  if (r) r.text = std::move(answer);
  return r;
}

ControlResult SandboxControl::findRequest(const Target& target, const std::string& field, const std::string& value) const {
  std::size_t count = 0;
  std::optional<std::string> found;  // the line of the last request found, as sent
  std::optional<std::string> last;
  // The field looked for, and those that name the command of the request found: of each, as much
  // as tells whether it is the value (a byte more than it, were it longer) and as a refusal
  // shows of it, not a long value whole.
  const Fields read{!field.empty(), {field, "cmdID", "op"}, std::max(value.size() + 1, kLookedAt)};
  ControlResult r = readLog(target, read, [&](const RequestLogLineView& e, std::string_view line) {
    ++count;
    if (!field.empty()) last = fieldOf(e, field);
    // The raw value: a mask is only what the console shows.
    if (field.empty() || (last && *last == value)) {
      if (!found) found.emplace();
      found->assign(line);
    }
  });
  if (!r) return r;
  masking::SecretNames names;
  RequestLogLineView e;
  std::string scratch;
  // Read before, it reads again.
  if (found && RequestLogLine::read(*found, e, scratch)) return {true, "the sandbox received " + requestLine(names, e)};
  const std::string wanted = shownTarget(target) + (field.empty() ? "" : " with " + field + "=" + shownField(names, field, value));
  std::string seen;
  if (count > 0 && !field.empty())
    seen = "; the last had " + (last ? field + "=" + shownField(names, field, *last) : "no " + field);
  return failed("no request to " + wanted + " (" + std::to_string(count) + " to " + shownTarget(target) + seen + ")");
}

namespace {
// "member, /v2/upgrade", or "no hold left".
std::string holdsText(const Json::Value& names) {
  std::string text;
  for (const Json::Value& n : names)
    if (n.isString()) text += (text.empty() ? "" : ", ") + n.asString();
  return text.empty() ? "no hold in force" : "holds in force: " + text;
}
}  // namespace

ControlResult SandboxControl::postTarget(const std::string& path, const Target& target, Json::Value& answered) const {
  Json::Value request;
  putTarget(target, request);
  std::string answer;
  ControlResult r = call("POST", path, compactJson(request), answer);
  if (r && (!readStrictJson(answer, answered) || !answered.isObject()))
    return failed("the sandbox's answer to " + path + " is not a JSON object");
  return r;
}

ControlResult SandboxControl::hold(const Target& target) const {
  Json::Value v;
  ControlResult r = postTarget("/hold", target, v);
  if (r) r.text = "holding the answers to " + shownTarget(target) + " (" + holdsText(v["holds"]) + ")";
  return r;
}

ControlResult SandboxControl::release(const Target& target) const {
  Json::Value v;
  ControlResult r = postTarget("/release", target, v);
  if (!r) return r;
  const std::uint64_t n = v["answered"].isUInt64() ? v["answered"].asUInt64() : 0;
  r.text = "released " + shownTarget(target) + ": " + std::to_string(n) + (n == 1 ? " request" : " requests") +
           " waiting in it answered (" + holdsText(v["holds"]) + ")";
  return r;
}

ControlResult SandboxControl::held(std::vector<std::string>* holds, std::vector<HeldRequest>* requests) const {
  std::string answer;
  ControlResult r = call("GET", "/held", "", answer);
  if (!r) return r;
  Json::Value v;
  if (!readStrictJson(answer, v) || !v.isObject() || !v["requests"].isArray())
    return failed("the sandbox's held requests are not a JSON object");
  if (holds) {
    holds->clear();
    for (const Json::Value& n : v["holds"])
      if (n.isString()) holds->push_back(n.asString());
  }
  if (requests) requests->clear();
  r.text = holdsText(v["holds"]) + "; " + std::to_string(v["requests"].size()) +
           (v["requests"].size() == 1 ? " request waits" : " requests wait");
  for (const Json::Value& e : v["requests"]) {
    if (!e.isObject()) continue;
    HeldRequest h{text(e, "listener"), text(e, "method"), text(e, "target"), text(e, "url"), text(e, "hold"),
                  e["serial"].isUInt64() ? e["serial"].asUInt64() : 0};
    r.text += "\n" + h.listener + " " + h.method + " " + shownBytes(masking::maskedText(h.target)) +
              (h.hold.empty() ? "" : " (held by " + shownBytes(masking::maskedText(h.hold)) + ")");
    if (requests) requests->push_back(std::move(h));
  }
  return r;
}

ControlResult SandboxControl::codes() const {
  std::string answer;
  ControlResult r = call("GET", "/codes", "", answer);
  if (!r) return r;
  Json::Value v;
  if (!readStrictJson(answer, v) || !v.isObject()) return failed("the sandbox's codes are not a JSON object");
  std::string lines;
  int count = 0;
  auto list = [&](const char* kind, const char* to) {
    for (const Json::Value& e : v[kind]) {
      ++count;
      lines += std::string("\n") + kind + " " + text(e, to) + " " + text(e, "code");
      if (e["type"].isString() && !e["type"].asString().empty()) lines += " (type " + e["type"].asString() + ")";
      if (e["used"].isBool() && e["used"].asBool()) lines += " used";
    }
  };
  list("verification", "key");
  list("sms", "mobile");
  list("picture", "key");
  r.text = (count == 0 ? "no code issued yet" : std::to_string(count) + (count == 1 ? " code issued" : " codes issued")) + lines;
  return r;
}

ControlResult SandboxControl::services() const {
  std::string answer;
  ControlResult r = call("GET", "/services", "", answer);
  if (!r) return r;
  Json::Value v;
  if (!readStrictJson(answer, v) || !v.isObject()) return failed("the sandbox's services are not a JSON object");
  r.text = "the sandbox's listeners and services";
  for (const Json::Value& e : v["listeners"]) r.text += "\nlistener " + text(e, "name") + " " + text(e, "url");
  for (const Json::Value& e : v["services"]) r.text += "\nservice " + text(e, "name") + ": " + text(e, "what");
  return r;
}

ClockHandOver::ClockHandOver(std::string controlURL, double timeoutSeconds)
    : url_(std::move(controlURL)), timeoutSeconds_(timeoutSeconds) {}

ClockHandOver::~ClockHandOver() = default;

ControlResult ClockHandOver::hand(double secondsSince1970) {
  if (!client_) {
    ControlResult refusal;
    client_ = clientFor(url_, timeoutSeconds_, refusal);
    if (!client_) return refusal;
    // Before many a request while the clock moves: one connection, and no small write held back
    // for the acknowledgement of the last.
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true);
  }
  Json::Value request;
  request["now"] = secondsSince1970;
  std::string answer;
  ControlResult r = exchange(*client_, url_, "POST", "/clock", compactJson(request), answer);
  if (r) r.text = answer;
  return r;
}

}  // namespace sandbox
