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

// Which listener a path names, and the path itself on it: "/x" the plain one's, "https:/x" the
// HTTPS one's.
std::string listenerPath(const std::string& written, bool& secure, std::string& path) {
  static const std::string kSecure = "https:";
  secure = written.rfind(kSecure, 0) == 0;
  path = secure ? written.substr(kSecure.size()) : written;
  if (path.empty() || path[0] != '/')
    return "a path starts with \"/\" (or \"https:/\" for the HTTPS listener), not \"" + written + "\"";
  if (path.size() > 2048) return "the path is longer than 2048 bytes";
  for (unsigned char c : path)
    if (c <= ' ' || c == 0x7f || c == '?' || c == '#')
      return "a path has no query, fragment, space or control character: \"" + written + "\"";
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
  server_.setFallback([](const RecordedRequest& r) {
    return refuse("unknown control path \"" + r.path + "\" (GET /state, POST /state, POST /reply, POST /fail, GET /requests)",
                  404);
  });
}

ControlServer::~ControlServer() { server_.stop(); }

std::map<std::string, std::string> ControlServer::settings() const {
  return {{"VELNORIA_SANDBOX_CONTROL_URL", baseURL()}};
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
  std::string error, written, path;
  if (!readObject(r, object, error)) return refuse(error);
  if (error = unknownMembers(object, {"path", "body"}); !error.empty()) return refuse(error);
  if (!textMember(object, "path", written)) return refuse("\"path\" is a text");
  if (!object.isMember("body")) return refuse("a reply has a \"body\"");
  bool secure = false;
  if (error = listenerPath(written, secure, path); !error.empty()) return refuse(error);
  Answer a;
  a.body = object["body"].isString() ? object["body"].asString() : compactJson(object["body"]);
  (secure ? operatorServices_.secureServer() : operatorServices_.server()).enqueue(path, a);
  Json::Value v;
  v["queued"] = 1;
  v["listener"] = secure ? "https" : "http";
  v["path"] = path;
  return json(v);
}

Answer ControlServer::queueFailures(const RecordedRequest& r) {
  Json::Value object;
  std::string error, written, path, how;
  if (!readObject(r, object, error)) return refuse(error);
  if (error = unknownMembers(object, {"path", "count", "how"}); !error.empty()) return refuse(error);
  if (!textMember(object, "path", written)) return refuse("\"path\" is a text");
  if (!textMember(object, "how", how, "status:503")) return refuse("\"how\" is a text");
  int count = 1;
  if (object.isMember("count")) {
    if (!object["count"].isInt() || object["count"].asInt() < 1 || object["count"].asInt() > kMostQueued)
      return refuse("\"count\" takes a whole number from 1 to " + std::to_string(kMostQueued) + ", not " +
                    compactJson(object["count"]));
    count = object["count"].asInt();
  }
  bool secure = false;
  if (error = listenerPath(written, secure, path); !error.empty()) return refuse(error);
  Answer a;
  if (error = failureAnswer(how, a); !error.empty()) return refuse(error);
  ScriptedServer& server = secure ? operatorServices_.secureServer() : operatorServices_.server();
  for (int i = 0; i < count; ++i) server.enqueue(path, a);
  Json::Value v;
  v["queued"] = count;
  v["listener"] = secure ? "https" : "http";
  v["path"] = path;
  v["how"] = how;
  return json(v);
}

Answer ControlServer::requestLog(const RecordedRequest& r) {
  Json::Value log(Json::arrayValue);
  bool onlySecure = false, filtered = false;
  std::string path;
  for (auto& [k, v] : r.queryItems()) {
    if (k != "path") return refuse("unknown parameter \"" + k + "\" (path)");
    if (std::string error = listenerPath(v, onlySecure, path); !error.empty()) return refuse(error);
    filtered = true;
  }
  for (bool secure : {false, true}) {
    if (filtered && secure != onlySecure) continue;
    ScriptedServer& server = secure ? operatorServices_.secureServer() : operatorServices_.server();
    for (const RecordedRequest& logged : filtered ? server.requests(path) : server.requests()) {
      Json::Value e;
      e["listener"] = secure ? "https" : "http";
      e["method"] = logged.method;
      e["target"] = logged.target;
      e["body"] = logged.body.substr(0, kLoggedBodyBytes);
      e["body_size"] = Json::UInt64(logged.body.size());
      log.append(e);
    }
  }
  // Bodies may be any bytes: written escaped, so the log stays JSON.
  return json(log, 200, false);
}

}  // namespace sandbox
