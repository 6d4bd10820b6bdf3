#include "sandbox/ControlServer.h"

#include "sandbox/JsonText.h"

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <memory>

namespace sandbox {
namespace {

constexpr double kLongestDelaySeconds = 86400;
constexpr int kMostQueued = 10000;
constexpr std::size_t kLoggedBodyBytes = 4096;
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
  server_.setHandler("/hold", route("POST", &ControlServer::holdTarget));
  server_.setHandler("/release", route("POST", &ControlServer::releaseTarget));
  server_.setHandler("/held", route("GET", &ControlServer::heldRequests));
  server_.setHandler("/clock", route("POST", &ControlServer::setClock));
  server_.setHandler("/codes", route("GET", &ControlServer::codes));
  server_.setHandler("/services", route("GET", &ControlServer::services));
  server_.setFallback([](const RecordedRequest& r) {
    return refuse("unknown control path \"" + r.path +
                      "\" (GET /state, POST /state, POST /reply, POST /fail, GET /requests, POST /hold, POST /release, "
                      "GET /held, POST /clock, GET /codes, GET /services)",
                  404);
  });
}

ControlServer::~ControlServer() { server_.stop(); }

std::map<std::string, std::string> ControlServer::settings() const {
  return {{"VELNORIA_SANDBOX_CONTROL_URL", baseURL()}};
}

std::string ControlServer::targetOf(const std::string& listener, const std::string& written, const std::string& service,
                                    Target& target) {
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
    return "no service \"" + service + "\" (one of " + serviceNames() + ")";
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

Answer ControlServer::requestLog(const RecordedRequest& r) {
  std::string listener, path, service;
  for (auto& [k, v] : r.queryItems()) {
    if (k == "listener") listener = v;
    else if (k == "path") path = v;
    else if (k == "service") service = v;
    else return refuse("unknown parameter \"" + k + "\" (listener, path, service)");
  }
  std::vector<Target::Place> places;
  if (!listener.empty() || !path.empty() || !service.empty()) {
    Target target;
    if (std::string error = targetOf(listener, path, service, target); !error.empty()) return refuse(error);
    places = target.places;
  } else {
    for (const char* name : {"portal", "member", "verify1", "verify2", "verify3", "open-platform"}) {
      Target target;
      // These names always name a listener.
      (void)targetOf(name, "/", "", target);
      places.push_back({name, target.places.front().server, [](const RecordedRequest&) { return true; }});
    }
  }
  Json::Value log(Json::arrayValue);
  for (const auto& place : places) {
    for (const RecordedRequest& logged : place.server->requests()) {
      if (!place.matches(logged)) continue;
      Json::Value e;
      e["listener"] = place.listener;
      e["method"] = logged.method;
      e["target"] = logged.target;
      e["body"] = logged.body.substr(0, kLoggedBodyBytes);
      e["body_size"] = Json::UInt64(logged.body.size());
      e["status"] = logged.answerStatus;
      e["answer"] = logged.answerStart;
      log.append(e);
    }
  }
  // Bodies may be any bytes: written escaped, so the log stays JSON.
  return json(log, 200, false);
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
    for (const RecordedRequest& waiting : server->heldRequests()) {
      Json::Value e;
      e["listener"] = name;
      e["method"] = waiting.method;
      e["target"] = waiting.target;
      e["url"] = server->baseURL() + waiting.target;
      e["serial"] = Json::UInt64(waiting.serial);
      e["hold"] = "";
      for (const auto& [holdName, target] : holds_)
        for (const auto& place : target.places)
          if (place.server == server && place.matches(waiting)) e["hold"] = holdName;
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
