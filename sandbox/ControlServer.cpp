#include "sandbox/ControlServer.h"

#include "sandbox/JsonText.h"
#include "sandbox/RequestBody.h"
#include "sandbox/RequestLogLine.h"
#include "sandbox/ShownText.h"

#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>

namespace sandbox {
namespace {

constexpr double kLongestDelaySeconds = 86400;
constexpr int kMostQueued = 10000;
// Requests of the log read and written at a time, and counted at a time where the log keeps them.
constexpr std::size_t kLogBatch = 256;
constexpr std::size_t kCountBatch = 1024;
// The first second of the year 10000 (UTC).
constexpr double kEndOfYear9999 = 253402300800;

Answer json(const Json::Value& v, int status = 200, bool utf8 = true) {
  Answer a;
  a.status = status;
  a.body = compactJson(v, utf8);
  return a;
}

Answer refuse(const std::string& error, int status = 400) {
  Json::Value v;
  v["error"] = error;
  return json(v, status);
}

// The request's body as a JSON object; false (and `error`) when it is not one.
bool readObject(const RecordedRequest& r, Json::Value& object, std::string& error) {
  if (!readStrictJson(r.body, object) || !object.isObject()) {
    error = "the body is not a JSON object";
    return false;
  }
  return true;
}

// A path as written for a listener: no query, fragment, blank or control character.
std::string checkPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return "a path starts with \"/\", not \"" + path + "\"";
  if (path.size() > 2048) return "the path is longer than 2048 bytes";
  for (unsigned char c : path)
    if (c <= ' ' || c == 0x7f || c == '?' || c == '#')
      return "a path has no query, fragment, space or control character: \"" + path + "\"";
  return {};
}

// A text member of `object`, or `fallback` when it is absent; false when it is not a text.
bool textMember(const Json::Value& object, const char* name, std::string& out, const std::string& fallback = "") {
  if (!object.isMember(name)) {
    out = fallback;
    return true;
  }
  if (!object[name].isString()) return false;
  out = object[name].asString();
  return true;
}

// The members other than `allowed`: an error naming the first, or the empty text.
std::string unknownMembers(const Json::Value& object, std::initializer_list<const char*> allowed) {
  for (const std::string& name : object.getMemberNames()) {
    bool known = false;
    for (const char* a : allowed) known = known || name == a;
    if (!known) return "unknown member \"" + name + "\"";
  }
  return {};
}

// The operation a request to the registration gateway names: the query's first item of a GET,
// the form's first of a POST.
std::string operationOf(const RecordedRequest& r) {
  const auto items = r.method == "GET" ? r.queryItems() : r.formItems();
  return !items.empty() && items.front().first == "op" ? items.front().second : "";
}

// A service: where it listens and which of the listener's requests are its own.
struct Service {
  const char* name;
  const char* what;
  std::vector<const char*> listeners;  // names of listeners (see listenerNamed)
  std::vector<std::string> paths;      // exact paths, or prefixes ending in "/"; none: every path
  const char* operation = "";          // the registration gateway's "op"; empty: any
};

const std::vector<Service>& serviceTable() {
  static const std::vector<Service> kServices = {
      {"member", "the member service's commands (POST /)", {"member"}, {"/"}},
      {"verify", "the picture verification-code service (its three servers)", {"verify1", "verify2", "verify3"}, {}},
      {"register", "the registration gateway (every operation of /regapi)", {"member"}, {"/regapi"}},
      {"sms", "the registration gateway's SMS codes (/regapi op=sendSmsSignLimit)", {"member"}, {"/regapi"},
       "sendSmsSignLimit"},
      {"picture", "the registration gateway's picture codes (/regapi op=validateImg)", {"member"}, {"/regapi"},
       "validateImg"},
      {"account", "the account interface (/service/user_info)", {"member"}, {"/service/"}},
      {"avatar", "the avatar server", {"portal"}, {"/back/", "/avatars/"}},
      {"qr", "the QR-code sign-in", {"member"}, {"/uuid", "/qrlogin.png", "/sub_message", "/remote_login"}},
      {"pay", "the pay service's orders, prices and queries (/phonepay/)", {"portal"}, {"/phonepay/"}},
      {"channels", "the pay channels' sign-ups and confirmations (/channelpay/)", {"portal"}, {"/channelpay/"}},
      {"receipt", "the store receipts' report", {"portal"}, {"/appleIapAsynServlet"}},
      {"paycentre", "the pay centre's web pages", {"portal"}, {"/login/verify2", "/login.html", "/vip/"}},
      {"cashier", "the Alipay cashier's pay pages", {"member"}, {"/h5/"}},
      {"gateway", "the sign-in gateway of outside accounts", {"portal"}, {"/thirdlogin4/", "/tl/"}},
      {"alipay-sign", "the Alipay sign service", {"portal"}, {"/alipay_verify/"}},
      {"open-auth", "the open-auth service of Xiaomi accounts", {"member"}, {"/platform", "/platform/"}},
      {"web-login", "the web sign-in pages of partner accounts", {"portal"}, {"/thirdlogin2/", "/client_login.html"}},
      {"speedtest", "the speed test's download", {"portal"}, {"/speedtest/"}},
      {"ipinfo", "the IP-information service", {"portal"}, {"/service/getIpInfo2.php"}},
      {"feedback", "the user-feedback service", {"portal"}, {"/feedback"}},
      {"activity", "the promotion list", {"portal"}, {"/mobile_promote/"}},
      {"renewal", "the renewal reminder", {"portal"}, {"/renewal"}},
      {"stats", "the request-statistics report", {"portal"}, {"/report"}},
  };
  return kServices;
}

bool pathMatches(const std::vector<std::string>& paths, const std::string& path) {
  if (paths.empty()) return true;
  for (const std::string& p : paths) {
    if (p.size() > 1 && p.back() == '/' ? path.rfind(p, 0) == 0 : path == p) return true;
  }
  return false;
}

const char* kListenerNames = "portal, member, verify1, verify2, verify3, open-platform";

std::string serviceNames() {
  std::string names;
  for (const Service& s : serviceTable()) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

// Whether a body reads as a form: any body sent as one, whatever bytes it holds (a control
// character shows as its escape); another with no blank or control character, and a "=".
bool looksLikeForm(std::string_view contentType, std::string_view body) {
  if (isUrlEncodedFormType(contentType)) return true;
  // Judged a block at a time, each block without a way out in the middle (which the compiler
  // turns into vector instructions): a form of megabytes is looked over at once.
  constexpr std::size_t kBlock = 64;
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; };
  std::size_t at = 0;
  for (; at + kBlock <= body.size(); at += kBlock) {
    bool any = false;
    for (std::size_t i = 0; i < kBlock; ++i) any |= blank(body[at + i]);
    if (any) return false;
  }
  for (; at < body.size(); ++at)
    if (blank(body[at])) return false;
  return body.find('=') != std::string::npos;
}

// Which of a body's fields a look writes, and how much of each.
struct FieldChoice {
  // These (raw dotted names: a field is one named, or lies beneath one), or all when null.
  const std::vector<std::string>* named = nullptr;
  std::size_t valueBytes = std::string::npos;  // each value's first bytes
  // In all, the fields and the bytes they are written in (the kept look's bounds): the fields past
  // either are left out, and counted.
  std::size_t fields = std::string::npos;
  std::size_t bytes = std::string::npos;
};

// Appends a body's fields to `out` as a line carries them (encoded, "&" between them), as
// `choice` says, while the bounds hold.
class FieldWriter {
 public:
  FieldWriter(std::string& out, const FieldChoice& choice) : out_(out), choice_(choice), start_(out.size()) {}

  // Adds one field; false once the bounds are reached (it is then left out, and so are the rest).
  bool add(std::string_view name, std::string_view value) {
    if (full_) return false;
    if (choice_.named && !isNamedField(*choice_.named, name)) return true;
    if (written_ == choice_.fields) return stop();
    const std::size_t mark = out_.size();
    RequestLogLine::encodeField(out_, written_ == 0, name, value.substr(0, choice_.valueBytes));
    if (out_.size() - start_ > choice_.bytes) {
      out_.resize(mark);
      return stop();
    }
    ++written_;
    return true;
  }
  std::uint64_t written() const { return written_; }
  bool full() const { return full_; }

 private:
  bool stop() {
    full_ = true;
    return false;
  }

  std::string& out_;
  const FieldChoice& choice_;
  const std::size_t start_;
  std::uint64_t written_ = 0;
  bool full_ = false;
};

// A multipart form's parts as fields: each part's file name, type and size, and a text part's
// content by the part's name (a part without a type is text, as a form's plain field is); answers
// how many there are in all.
std::uint64_t addParts(const RecordedRequest& r, FieldWriter& writer) {
  std::vector<RecordedPart> parts;
  if (!readFormParts(r.body, r.contentType, parts)) return 0;
  std::uint64_t all = 0;
  for (const RecordedPart& part : parts) {
    const bool text = part.contentType.empty() || textType(part.contentType);
    all += text ? 4 : 3;
    (void)(writer.add(part.name + ".filename", part.filename) && writer.add(part.name + ".type", part.contentType) &&
           writer.add(part.name + ".size", std::to_string(part.content.size())) &&
           (!text || writer.add(part.name, part.content)));
  }
  return all;
}

// Appends the fields of a request's body to `out` as a line carries them, read from the whole body
// (a multipart form's parts, a JSON body's leaves by their dotted names, or a form's items), as
// `choice` says; answers how many were left out past its bounds.
std::uint64_t encodeBodyFields(const RecordedRequest& r, std::string& out, const FieldChoice& choice) {
  FieldWriter writer(out, choice);
  std::uint64_t all = 0;
  if (isFormType(r.contentType)) {
    all = addParts(r, writer);
  } else if (const std::size_t first = r.body.find_first_not_of(" \t\r\n"); first == std::string::npos) {
    return 0;
  } else if (r.body[first] == '{' || r.body[first] == '[') {
    // No leaf when it is not JSON; a member that holds none of the fields named is passed over.
    all = walkJsonLeaves(r.body, [&](std::string_view name, std::string_view value) { return writer.add(name, value); },
                         choice.named);
  } else if (looksLikeForm(r.contentType, r.body)) {
    r.eachFormItem([&](std::string_view name, std::string_view value) {
      ++all;
      (void)writer.add(name, value);
    });
  }
  // Those named count only where they were written.
  return choice.named || !writer.full() ? 0 : all - writer.written();
}

// What a look keeps of a request's body for the looks after it that show only the start of each
// value: the first kKeptValueBytes of each, kKeptFields fields at most, written in kKeptBytes at
// most; the fields past those are counted. Kept as the line carries them, the count after a tab.
constexpr std::size_t kKeptValueBytes = 64 * 1024;
constexpr std::size_t kKeptFields = 10000;
constexpr std::size_t kKeptBytes = 1024 * 1024;

void makeKeptFields(const RecordedRequest& r, std::string& kept) {
  // A JSON body's or a form's fields take about as many bytes as it does.
  kept.reserve(std::min<std::size_t>(r.body.size() + 32, kKeptBytes));
  const FieldChoice bounded{nullptr, kKeptValueBytes, kKeptFields, kKeptBytes};
  const std::uint64_t leftOut = encodeBodyFields(r, kept, bounded);
  if (leftOut > 0) {
    kept += '\t';
    kept += std::to_string(leftOut);
  }
  // Kept for as long as the log: no room left over beyond a little.
  if (kept.capacity() > kept.size() + kept.size() / 4 + 64) kept.shrink_to_fit();
}

// A logged request's fields as a kept look holds them (the fields, and the count of those left
// out): made at the first look that reads them, and kept with the logged request for the looks
// after it.
std::string_view keptFields(const RecordedRequest& r, std::string& made, std::uint64_t& leftOut) {
  std::string_view kept;
  if (!r.kept) {
    makeKeptFields(r, made);
    kept = made;
  } else {
    kept = r.kept->text([&](std::string& text) { makeKeptFields(r, text); });
  }
  leftOut = 0;
  if (const std::size_t tab = kept.find('\t'); tab != std::string_view::npos) {
    const std::string_view count = kept.substr(tab + 1);
    (void)std::from_chars(count.data(), count.data() + count.size(), leftOut);
    kept = kept.substr(0, tab);
  }
  return kept;
}

}  // namespace

std::string failureAnswer(const std::string& how, Answer& answer) {
  Answer a;
  auto after = [&](const std::string& prefix, std::string& rest) {
    if (how.rfind(prefix, 0) != 0) return false;
    rest = how.substr(prefix.size());
    return true;
  };
  std::string rest;
  if (how == "drop") {
    a.dropConnection = true;
  } else if (how == "timeout") {
    // Longer than any client waits; the wait ends when the client gives up or the server stops.
    a.delaySeconds = kLongestDelaySeconds;
    a.dropConnection = true;
  } else if (after("status:", rest)) {
    int status = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
    if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size() || status < 200 || status > 599)
      return "\"status:N\" takes a status from 200 to 599, not \"" + rest + "\"";
    a.status = status;
    a.contentType = "text/plain";
    a.body = "scripted failure " + std::to_string(status);
  } else if (after("delay:", rest)) {
    double seconds = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), seconds);
    if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size() || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > kLongestDelaySeconds)
      return "\"delay:SECONDS\" takes a number of seconds above 0 and up to 86400, not \"" + rest + "\"";
    a.delaySeconds = seconds;
    a.usualAnswer = true;
  } else {
    return "unknown failure \"" + how + "\" (one of status:N, drop, timeout, delay:SECONDS)";
  }
  answer = a;
  return {};
}

ControlServer::ControlServer(OperatorSandbox& operatorServices) : operatorServices_(operatorServices) {
  // A request the listener refuses before any command reads it (a body cut short or late, a head
  // that does not read) is refused as every command's error is.
  server_.setRefusalAnswer([](int status, const std::string& reason) { return refuse(reason, status); });
  auto route = [this](const char* method, Answer (ControlServer::*call)(const RecordedRequest&)) {
    return [this, method, call](const RecordedRequest& r) {
      if (r.method != method) return refuse(r.method + " " + r.path + " is not a control command", 405);
      return (this->*call)(r);
    };
  };
  server_.setHandler("/state", [this](const RecordedRequest& r) {
    if (r.method == "GET") return json(lineStateToJson(operatorServices_.state()));
    if (r.method == "POST") return setState(r);
    return refuse(r.method + " /state is not a control command", 405);
  });
  server_.setHandler("/reply", route("POST", &ControlServer::queueReply));
  server_.setHandler("/fail", route("POST", &ControlServer::queueFailures));
  server_.setHandler("/requests", route("GET", &ControlServer::requestLog));
  server_.setHandler("/body", route("GET", &ControlServer::requestBody));
  server_.setHandler("/hold", route("POST", &ControlServer::holdTarget));
  server_.setHandler("/release", route("POST", &ControlServer::releaseTarget));
  server_.setHandler("/held", route("GET", &ControlServer::heldRequests));
  server_.setHandler("/clock", route("POST", &ControlServer::setClock));
  server_.setHandler("/codes", route("GET", &ControlServer::codes));
  server_.setHandler("/services", route("GET", &ControlServer::services));
  server_.setFallback([](const RecordedRequest& r) {
    return refuse("unknown control path \"" + r.path +
                      "\" (GET /state, POST /state, POST /reply, POST /fail, GET /requests, GET /body, POST /hold, POST /release, "
                      "GET /held, POST /clock, GET /codes, GET /services)",
                  404);
  });
}

ControlServer::~ControlServer() { server_.stop(); }

std::map<std::string, std::string> ControlServer::settings() const {
  return {{"VELNORIA_SANDBOX_CONTROL_URL", baseURL()}};
}

std::string ControlServer::targetOf(const std::string& listener, const std::string& written, const std::string& service,
                                    Target& target, bool listenerAlone) {
  auto listenerNamed = [this](const std::string& name) -> ScriptedServer* {
    if (name == "portal" || name == "http") return &operatorServices_.server();
    if (name == "member" || name == "https") return &operatorServices_.secureServer();
    if (name == "verify1") return &operatorServices_.verifyCodeService().server(0);
    if (name == "verify2") return &operatorServices_.verifyCodeService().server(1);
    if (name == "verify3") return &operatorServices_.verifyCodeService().server(2);
    if (name == "open-platform") return &operatorServices_.webLogin().openPlatform();
    return nullptr;
  };
  target = Target{};
  if (!service.empty()) {
    if (!listener.empty() || !written.empty()) return "a service is named without a listener or a path";
    for (const Service& s : serviceTable()) {
      if (service != s.name) continue;
      target.name = s.name;
      for (const char* name : s.listeners) {
        const std::vector<std::string> paths = s.paths;
        const std::string op = s.operation;
        target.places.push_back({name, listenerNamed(name), [paths, op](const RecordedRequest& r) {
                                   return pathMatches(paths, r.path) && (op.empty() || operationOf(r) == op);
                                 }});
      }
      return {};
    }
    // A listener's name that names no service: every request of that listener.
    if (listenerAlone && listenerNamed(service)) {
      const std::string name = service == "http" ? "portal" : service == "https" ? "member" : service;
      target.name = service;
      target.places.push_back({name, listenerNamed(service), [](const RecordedRequest&) { return true; }});
      return {};
    }
    return "no service \"" + service + "\" (one of " + serviceNames() + ")" +
           (listenerAlone ? std::string(", nor listener (one of ") + kListenerNames + ")" : "");
  }
  std::string name = listener, path = written;
  // "https:/..." names the HTTPS listener's path, as the control path always took it.
  if (name.empty() && path.rfind("https:", 0) == 0) {
    name = "member";
    path = path.substr(6);
  }
  if (name.empty()) name = "portal";
  ScriptedServer* server = listenerNamed(name);
  if (!server) return "no listener \"" + name + "\" (one of " + kListenerNames + ")";
  if (std::string error = checkPath(path); !error.empty()) return error;
  target.name = (listener.empty() && name == "portal" ? "" : name + " ") + path;
  target.places.push_back({name == "http" ? "portal" : name == "https" ? "member" : name, server,
                           [path](const RecordedRequest& r) { return r.path == path; }});
  return {};
}

Answer ControlServer::setState(const RecordedRequest& r) {
  Json::Value object;
  std::string error;
  if (!readObject(r, object, error)) return refuse(error);
  LineState changed;
  operatorServices_.updateState([&](LineState& state) {
    error = lineStateFromJson(object, state);
    changed = state;
  });
  if (!error.empty()) return refuse(error);
  return json(lineStateToJson(changed));
}

Answer ControlServer::queueReply(const RecordedRequest& r) {
  Json::Value object;
  std::string error, listener, path, service, contentType;
  if (!readObject(r, object, error)) return refuse(error);
  if (error = unknownMembers(object, {"listener", "path", "service", "body", "content_type", "status"}); !error.empty())
    return refuse(error);
  if (!textMember(object, "listener", listener) || !textMember(object, "path", path) ||
      !textMember(object, "service", service) || !textMember(object, "content_type", contentType, "application/json"))
    return refuse("\"listener\", \"path\", \"service\" and \"content_type\" are texts");
  if (!object.isMember("body")) return refuse("a reply has a \"body\"");
  int status = 200;
  if (object.isMember("status")) {
    if (!object["status"].isInt() || object["status"].asInt() < 100 || object["status"].asInt() > 599)
      return refuse("\"status\" takes a status from 100 to 599, not " + compactJson(object["status"]));
    status = object["status"].asInt();
  }
  if (contentType.empty() || contentType.find_first_of("\r\n") != std::string::npos)
    return refuse("\"content_type\" is one line, not empty");
  Target target;
  if (error = targetOf(listener, path, service, target); !error.empty()) return refuse(error);
  Answer a;
  a.status = status;
  a.contentType = contentType;
  a.body = object["body"].isString() ? object["body"].asString() : compactJson(object["body"]);
  // A body declared JSON must be JSON: the client would otherwise read a reply no service sends.
  if (contentType.find("json") != std::string::npos) {
    Json::Value parsed;
    std::string why;
    if (!readStrictJson(a.body, parsed, &why))
      return refuse("the body is declared " + contentType + " but is not JSON (" + why + "): " + a.body.substr(0, 200));
  }
  for (auto& place : target.places) place.server->enqueueWhen(place.matches, a);
  Json::Value v;
  v["queued"] = 1;
  v["target"] = target.name;
  v["listener"] = target.places.front().listener;
  v["content_type"] = contentType;
  v["status"] = status;
  return json(v);
}

Answer ControlServer::queueFailures(const RecordedRequest& r) {
  Json::Value object;
  std::string error, listener, path, service, how;
  if (!readObject(r, object, error)) return refuse(error);
  if (error = unknownMembers(object, {"listener", "path", "service", "count", "how"}); !error.empty()) return refuse(error);
  if (!textMember(object, "listener", listener) || !textMember(object, "path", path) ||
      !textMember(object, "service", service))
    return refuse("\"listener\", \"path\" and \"service\" are texts");
  if (!textMember(object, "how", how, "status:503")) return refuse("\"how\" is a text");
  int count = 1;
  if (object.isMember("count")) {
    if (!object["count"].isInt() || object["count"].asInt() < 1 || object["count"].asInt() > kMostQueued)
      return refuse("\"count\" takes a whole number from 1 to " + std::to_string(kMostQueued) + ", not " +
                    compactJson(object["count"]));
    count = object["count"].asInt();
  }
  Target target;
  if (error = targetOf(listener, path, service, target); !error.empty()) return refuse(error);
  Answer a;
  if (error = failureAnswer(how, a); !error.empty()) return refuse(error);
  for (auto& place : target.places)
    for (int i = 0; i < count; ++i) place.server->enqueueWhen(place.matches, a);
  Json::Value v;
  v["queued"] = count;
  v["target"] = target.name;
  v["listener"] = target.places.front().listener;
  v["how"] = how;
  return json(v);
}

// Of the fields a line carries, each value cut to what its first `most` bytes are written as (an
// escape "%XX" is one byte), for a look that shows only the start of each; the text as it is where
// no value can be that long.
std::string_view cutFields(std::string_view encoded, std::size_t most, std::string& cut) {
  if (most == 0 || encoded.size() <= most) return encoded;
  cut.clear();
  for (std::size_t start = 0; start < encoded.size();) {
    const std::size_t end = std::min(encoded.find('&', start), encoded.size());
    const std::string_view pair = encoded.substr(start, end - start);
    start = end + 1;
    std::size_t at = std::min(pair.find('='), pair.size()) + 1;
    for (std::size_t bytes = 0; at < pair.size() && bytes < most; ++bytes) at += pair[at] == '%' ? 3 : 1;
    if (!cut.empty()) cut += '&';
    cut.append(pair.substr(0, std::min(at, pair.size())));
  }
  return cut;
}

Answer ControlServer::requestLog(const RecordedRequest& r) {
  std::string listener, path, service, fields, mostText;
  std::vector<std::string> named;
  for (auto& [k, v] : r.queryItems()) {
    if (k == "listener") listener = v;
    else if (k == "path") path = v;
    else if (k == "service") service = v;
    else if (k == "fields") fields = v;
    else if (k == "most") mostText = v;
    else if (k == "field") {
      // Each name once; an empty one names nothing.
      if (!v.empty() && std::find(named.begin(), named.end(), v) == named.end()) named.push_back(v);
    } else {
      return refuse("unknown parameter \"" + k + "\" (listener, path, service, fields, field, most)");
    }
  }
  std::size_t most = 0;
  if (!mostText.empty()) {
    const auto [end, ec] = std::from_chars(mostText.data(), mostText.data() + mostText.size(), most);
    if (ec != std::errc() || end != mostText.data() + mostText.size() || most == 0)
      return refuse("\"most\" takes a count of bytes above 0, not \"" + mostText + "\"");
  }
  if (!fields.empty() && fields != "all") return refuse("\"fields\" takes \"all\", not \"" + fields + "\"");
  if (!fields.empty() && !named.empty()) return refuse("\"fields=all\" and \"field\" exclude each other");
  std::vector<Target::Place> places;
  if (!listener.empty() || !path.empty() || !service.empty()) {
    Target target;
    if (std::string error = targetOf(listener, path, service, target, true); !error.empty()) return refuse(error);
    places = target.places;
  } else {
    for (const char* name : {"portal", "member", "verify1", "verify2", "verify3", "open-platform"}) {
      Target target;
      // These names always name a listener.
      (void)targetOf(name, "/", "", target);
      places.push_back({name, target.places.front().server, [](const RecordedRequest&) { return true; }});
    }
  }
  // The look lists the requests logged when it began, and says first how many they are: each
  // listener's log read up to its last request then, its requests that count counted where the
  // log keeps them.
  std::vector<std::uint64_t> lastOf;
  std::uint64_t listed = 0;
  for (const Target::Place& place : places) {
    std::uint64_t after = 0;
    for (;;) {
      const ScriptedServer::Counted counted = place.server->countRequestsAfter(after, kCountBatch, place.matches);
      listed += counted.taken;
      after = counted.last;
      if (counted.read < kCountBatch) break;
    }
    lastOf.push_back(after);
  }
  // What each line carries of the body's fields: none; the start of each value, from what the
  // first such look kept of the body (bounded); or, read from the whole body at this look and
  // kept nothing of, the fields named or all of them, whole or their starts.
  enum class Fields { None, Kept, Read };
  const Fields kind = fields.empty() && named.empty()                        ? Fields::None
                      : named.empty() && most > 0 && most <= kKeptValueBytes ? Fields::Kept
                                                                              : Fields::Read;
  // Written as it is read, a few hundred requests at a time, each listener's log read under its
  // lock only while those are copied (their bodies shared, never copied; a look that reads no
  // field takes only their sizes): a log of a long run goes out at once, and never keeps the
  // listeners waiting.
  Answer a;
  a.contentType = "text/plain; charset=utf-8";
  a.headers[RequestLogLine::kListedHeader] = std::to_string(listed);
  a.stream = BodyStream::madeBy([places = std::move(places), lastOf = std::move(lastOf), kind, named = std::move(named),
                                 most, place = std::size_t(0), after = std::uint64_t(0), head = true,
                                 room = std::size_t(0), batch = std::vector<RecordedRequest>(),
                                 heads = RequestLogLine::Heads()](std::string& piece) mutable {
    if (head) {
      head = false;
      piece = RequestLogLine::kHead;
      return !places.empty();
    }
    // A piece takes about as much room as the last.
    piece.reserve(room);
    places[place].server->requestsAfter(after, kLogBatch, batch);
    const FieldChoice read{named.empty() ? nullptr : &named, most > 0 ? most : std::string::npos};
    std::string made, cut;
    bool past = false;
    for (const RecordedRequest& logged : batch) {
      if (logged.serial > lastOf[place]) {
        past = true;
        break;
      }
      if (!places[place].matches(logged)) continue;
      heads.write(piece, places[place].listener, logged.method, logged.target, logged.body.size(), logged.answerStatus,
                  logged.answerStart);
      std::uint64_t leftOut = 0;
      if (kind == Fields::Kept) {
        made.clear();
        piece += cutFields(keptFields(logged, made, leftOut), most, cut);
      } else if (kind == Fields::Read) {
        leftOut = encodeBodyFields(logged, piece, read);
      }
      RequestLogLine::writeTail(piece, logged.serial, logged.receivedAt, leftOut);
    }
    room = piece.size();
    if (!past && batch.size() == kLogBatch) {
      after = batch.back().serial;
      return true;
    }
    after = 0;
    return ++place < places.size();
  });
  return a;
}

Answer ControlServer::requestBody(const RecordedRequest& r) {
  std::string listener, serialText;
  for (auto& [k, v] : r.queryItems()) {
    if (k == "listener") listener = v;
    else if (k == "serial") serialText = v;
    else return refuse("unknown parameter \"" + k + "\" (listener, serial)");
  }
  std::uint64_t serial = 0;
  const auto [end, ec] = std::from_chars(serialText.data(), serialText.data() + serialText.size(), serial);
  if (serialText.empty() || ec != std::errc() || end != serialText.data() + serialText.size() || serial == 0)
    return refuse("\"serial\" takes a request's number in its listener's log (1, 2, ...), not \"" + serialText + "\"");
  Target target;
  if (listener.empty()) return refuse("\"listener\" names the listener whose log holds the request (" +
                                       std::string(kListenerNames) + ")");
  if (std::string error = targetOf(listener, "/", "", target); !error.empty()) return refuse(error);
  auto body = target.places.front().server->bodyOf(serial);
  if (!body) return refuse("no request numbered " + serialText + " in the log of " + listener, 404);
  // Handed out from the log's own bytes, however many read it at once: an answer's body would
  // be a copy of its own, and the HTTP library's set_content another.
  Answer a;
  a.contentType = "application/octet-stream";
  a.sharedBody = body->bytes();
  return a;
}

std::string ControlServer::heldTargetOf(const RecordedRequest& r, Target& target) {
  Json::Value object;
  std::string error, listener, path, service;
  if (!readObject(r, object, error)) return error;
  if (error = unknownMembers(object, {"listener", "path", "service"}); !error.empty()) return error;
  if (!textMember(object, "listener", listener) || !textMember(object, "path", path) ||
      !textMember(object, "service", service))
    return "\"listener\", \"path\" and \"service\" are texts";
  return targetOf(listener, path, service, target);
}

namespace {
Json::Value holdNames(const std::map<std::string, ControlServer::Target>& holds) {
  Json::Value names(Json::arrayValue);
  for (const auto& [name, target] : holds) names.append(name);
  return names;
}
}  // namespace

Answer ControlServer::holdTarget(const RecordedRequest& r) {
  Target target;
  if (std::string error = heldTargetOf(r, target); !error.empty()) return refuse(error);
  std::lock_guard<std::mutex> g(holdsMutex_);
  for (const auto& place : target.places) place.server->holdWhen(target.name, place.matches);
  holds_[target.name] = target;
  Json::Value v;
  v["held"] = target.name;
  v["listener"] = target.places.front().listener;
  v["holds"] = holdNames(holds_);
  return json(v);
}

Answer ControlServer::releaseTarget(const RecordedRequest& r) {
  Target target;
  if (std::string error = heldTargetOf(r, target); !error.empty()) return refuse(error);
  std::lock_guard<std::mutex> g(holdsMutex_);
  auto held = holds_.find(target.name);
  if (held == holds_.end()) {
    std::string names;
    for (const auto& [name, t] : holds_) names += (names.empty() ? "" : ", ") + name;
    return refuse("nothing holds " + target.name + (names.empty() ? " (no hold is in force)" : " (held: " + names + ")"));
  }
  std::size_t answered = 0;
  for (const auto& place : held->second.places) answered += place.server->releaseWhen(target.name);
  holds_.erase(held);
  Json::Value v;
  v["released"] = target.name;
  v["answered"] = Json::UInt64(answered);
  v["holds"] = holdNames(holds_);
  return json(v);
}

Answer ControlServer::heldRequests(const RecordedRequest& r) {
  if (!r.queryItems().empty()) return refuse("/held takes no parameter");
  std::lock_guard<std::mutex> g(holdsMutex_);
  Json::Value v(Json::objectValue);
  v["holds"] = holdNames(holds_);
  v["requests"] = Json::Value(Json::arrayValue);
  for (const char* name : {"portal", "member", "verify1", "verify2", "verify3", "open-platform"}) {
    Target listener;
    // These names always name a listener.
    (void)targetOf(name, "/", "", listener);
    ScriptedServer* server = listener.places.front().server;
    for (const ScriptedServer::HeldRequest& waiting : server->heldRequests()) {
      Json::Value e;
      e["listener"] = name;
      e["method"] = waiting.method;
      e["target"] = waiting.target;
      e["url"] = server->baseURL() + waiting.target;
      e["serial"] = Json::UInt64(waiting.serial);
      // The hold it waits in, whose release lets it go (another may take it too); a hold of a
      // path, made by the sandbox's own code, has no name here.
      e["hold"] = waiting.named ? waiting.hold : "";
      v["requests"].append(e);
    }
  }
  return json(v, 200, false);
}

Answer ControlServer::setClock(const RecordedRequest& r) {
  Json::Value object;
  std::string error;
  if (!readObject(r, object, error)) return refuse(error);
  if (error = unknownMembers(object, {"now"}); !error.empty()) return refuse(error);
  const Json::Value& now = object["now"];
  // From 1970 to the end of the year 9999: the dates the services write have four-digit years.
  if (!now.isNumeric() || !std::isfinite(now.asDouble()) || now.asDouble() < 0 || now.asDouble() >= kEndOfYear9999)
    return refuse("\"now\" takes the seconds since 1970 (up to the year 9999), not " + compactJson(now));
  operatorServices_.clock().set(now.asDouble());
  Json::Value v;
  v["now"] = now.asDouble();
  return json(v);
}

Answer ControlServer::codes(const RecordedRequest& r) {
  if (!r.queryItems().empty()) return refuse("/codes takes no parameter");
  Json::Value v(Json::objectValue);
  v["verification"] = Json::Value(Json::arrayValue);
  for (const auto& c : operatorServices_.verifyCodeService().issuedCodes()) {
    Json::Value e;
    e["key"] = c.key;
    e["code"] = c.characters;
    e["type"] = c.type;
    e["used"] = c.used;
    v["verification"].append(e);
  }
  v["sms"] = Json::Value(Json::arrayValue);
  v["picture"] = Json::Value(Json::arrayValue);
  for (const auto& c : operatorServices_.registerGateway().issuedCodes()) {
    Json::Value e;
    e[c.kind == "sms" ? "mobile" : "key"] = c.to;
    e["code"] = c.code;
    e["type"] = c.type;
    e["used"] = c.used;
    v[c.kind].append(e);
  }
  return json(v);
}

Answer ControlServer::services(const RecordedRequest& r) {
  if (!r.queryItems().empty()) return refuse("/services takes no parameter");
  Json::Value v(Json::objectValue);
  v["listeners"] = Json::Value(Json::arrayValue);
  for (const char* name : {"portal", "member", "verify1", "verify2", "verify3", "open-platform"}) {
    Target target;
    // These names always name a listener.
    (void)targetOf(name, "/", "", target);
    Json::Value e;
    e["name"] = name;
    e["url"] = target.places.front().server->baseURL();
    v["listeners"].append(e);
  }
  v["services"] = Json::Value(Json::arrayValue);
  for (const Service& s : serviceTable()) {
    Json::Value e;
    e["name"] = s.name;
    e["what"] = s.what;
    v["services"].append(e);
  }
  return json(v);
}

}  // namespace sandbox
