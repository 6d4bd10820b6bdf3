#include "sandbox/SandboxControl.h"

#include <httplib.h>
#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// What a line shows of a text: on one line, at most `most` bytes of it, cut between characters
// and never inside an escape ("…" where it was cut).
std::string oneLine(std::string text, std::size_t most) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  if (text.size() <= most) return text;
  return text.substr(0, shownCut(text, most)) + "…";
}

// A field's value as a line shows it: a secret masked (a value named so whole, else the secrets
// it carries), its bytes as text. `names` judges each name once. Only the start of a long value
// shows: the masks are found in its first 64 KiB (a secret that starts where it could show is
// found by its start, the rest of the value cannot show), and no more of it is turned into text
// than could show. A look that only shows fields asks the sandbox for no more of each.
constexpr std::size_t kLookedAt = 64 * 1024;

std::string shownField(masking::SecretNames& names, const std::string& name, const std::string& value,
                       std::size_t most = 60) {
  const std::string_view start = std::string_view(value).substr(0, kLookedAt);
  return oneLine(shownBytes(names.maskedValue(name, start), most * 4 + 4), most);
}

// A target as a line names it: a path's query masked.
std::string shownTarget(const SandboxControl::Target& target) { return masking::maskedText(target.name()); }

// The value of a field of a logged request: its query's, else its body's (a form's item, a JSON
// body's value by its dotted name, a number or a boolean as its JSON text).
std::optional<std::string> fieldOf(const RequestLogLine& e, const std::string& field) {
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
    if (name == field) return value;
  return std::nullopt;
}

// One logged request: "portal GET /target (N bytes)", its query's secrets masked; with
// `fields`, the body's fields after the size (masked), else what they name, where they were read
// (the member service's command, the registration gateway's operation, never the rest).
std::string requestLine(masking::SecretNames& names, const RequestLogLine& e, bool fields = false,
                        bool numbered = false) {
  std::string line;
  line.reserve(fields ? 512 : 128);
  line += e.listener;
  if (numbered) line += "#" + std::to_string(e.serial);
  line += ' ';
  line += e.method;
  line += ' ';
  line += shownBytes(names.maskedText(e.target));
  if (e.bodyBytes == 0) return line;
  line += " (" + std::to_string(e.bodyBytes) + " bytes";
  if (fields) {
    for (std::size_t i = 0; i < e.fields.size(); ++i) {
      line += i == 0 ? ": " : ", ";
      line += oneLine(shownBytes(e.fields[i].first), 60);
      line += '=';
      line += shownField(names, e.fields[i].first, e.fields[i].second);
    }
  } else if (e.target.find('?') == std::string::npos) {
    for (const char* command : {"cmdID", "op"}) {
      const auto it = std::find_if(e.fields.begin(), e.fields.end(), [&](const auto& f) { return f.first == command; });
      if (it == e.fields.end()) continue;
      line += std::string(", ") + command + " " + shownField(names, it->first, it->second);
      break;
    }
  }
  return line + ")";
}

}  // namespace

std::string localDateText(double seconds) {
  // The C library's local time, which follows TZ and /etc/localtime as the platform's zone does.
  const std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
  std::tm local{};
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15 || !::localtime_r(&whole, &local)) return "(no date)";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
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

ControlResult SandboxControl::readLog(const Target& target, const Fields& fields,
                                      const std::function<void(const RequestLogLine&)>& each) const {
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
  RequestLogLine e;
  auto res = client->Get(
      "/requests" + query,
      [&](const httplib::Response& answer) {
        status = answer.status;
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
          if (headRead ? !RequestLogLine::read(line, e)
                       : line != RequestLogLine::kHead.substr(0, RequestLogLine::kHead.size() - 1)) {
            unreadable = true;
            return false;
          }
          if (headRead) each(e);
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

ControlResult SandboxControl::requestLog(const Target& target, const std::function<void(std::string&&)>& pieces) const {
  LinePieces lines(pieces);
  masking::SecretNames names;
  ControlResult r = readLog(target, {}, [&](const RequestLogLine& e) { lines.next() += requestLine(names, e); });
  lines.flush();
  if (r) r.text = std::to_string(lines.count()) + (lines.count() == 1 ? " request" : " requests");
  return r;
}

ControlResult SandboxControl::requests(const Target& target) const {
  return whole([&](const auto& pieces) { return requests(target, pieces); });
}

ControlResult SandboxControl::requests(const Target& target, const std::function<void(std::string&&)>& pieces) const {
  LinePieces lines(pieces);
  masking::SecretNames names;
  ControlResult r = readLog(target, {true, {}, kLookedAt}, [&](const RequestLogLine& e) {
    std::string& line = lines.next();
    line += localDateText(e.time);
    line += ' ';
    line += requestLine(names, e, true, true);
    line += " → ";
    if (e.status == 0) line += "no answer yet";
    else if (e.status < 0) line += "closed without an answer";
    else line += std::to_string(e.status);
    if (e.status > 0 && !e.answer.empty()) line += " " + oneLine(names.maskedText(e.answer), 80);
  });
  lines.flush();
  if (r)
    r.text = std::to_string(lines.count()) + (lines.count() == 1 ? " request" : " requests") +
             (target.empty() ? "" : " to " + shownTarget(target));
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
  std::optional<RequestLogLine> found;
  std::optional<std::string> last;
  // The field looked for, and those that name the command of the request found.
  const Fields read{!field.empty(), {field, "cmdID", "op"}};
  ControlResult r = readLog(target, read, [&](const RequestLogLine& e) {
    ++count;
    if (!field.empty()) last = fieldOf(e, field);
    // The raw value: a mask is only what the console shows.
    if (field.empty() || (last && *last == value)) found = e;
  });
  if (!r) return r;
  masking::SecretNames names;
  if (found) return {true, "the sandbox received " + requestLine(names, *found)};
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
              (h.hold.empty() ? "" : " (held by " + masking::maskedText(h.hold) + ")");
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
