#include "sandbox/SandboxControl.h"

#include <httplib.h>
#include <json/json.h>

#include <charconv>
#include <cstdlib>
#include <memory>

#include "sandbox/JsonText.h"
#include "sandbox/LineState.h"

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

}  // namespace

SandboxControl::SandboxControl(std::string controlURL, double timeoutSeconds)
    : url_(std::move(controlURL)), timeoutSeconds_(timeoutSeconds) {}

std::string SandboxControl::urlFromEnvironment() {
  const char* v = std::getenv("VELNORIA_SANDBOX_CONTROL_URL");
  return v ? v : "";
}

ControlResult SandboxControl::call(const std::string& method, const std::string& target, const std::string& body,
                                   std::string& answer) const {
  if (url_.empty()) return failed("no sandbox to steer: VELNORIA_SANDBOX_CONTROL_URL is not set");
  std::string host;
  int port = 0;
  if (!hostAndPort(url_, host, port))
    return failed("the sandbox's control URL is \"http://HOST:PORT\", not \"" + url_ + "\"");
  httplib::Client client(host, port);
  const auto seconds = static_cast<time_t>(timeoutSeconds_);
  const auto micros = static_cast<time_t>((timeoutSeconds_ - static_cast<double>(seconds)) * 1e6);
  client.set_connection_timeout(seconds, micros);
  client.set_read_timeout(seconds, micros);
  client.set_write_timeout(seconds, micros);
  auto res = method == "GET" ? client.Get(target) : client.Post(target, body, "application/json");
  if (!res) return failed("the sandbox's control path at " + url_ + " did not answer (" + httplib::to_string(res.error()) + ")");
  answer = res->body;
  if (res->status == 200) return {true, {}};
  Json::Value v;
  if (readStrictJson(res->body, v) && v.isObject() && v["error"].isString()) return failed(v["error"].asString());
  return failed("the sandbox's control path answered status " + std::to_string(res->status));
}

ControlResult SandboxControl::setState(const std::map<std::string, std::string>& values) const {
  Json::Value object;
  if (std::string error = lineStateJsonFromTexts(values, object); !error.empty()) return failed(error);
  std::string answer;
  ControlResult r = values.empty() ? call("GET", "/state", "", answer) : call("POST", "/state", compactJson(object), answer);
  if (r) r.text = answer;
  return r;
}

ControlResult SandboxControl::queueReply(const std::string& path, const std::string& body) const {
  Json::Value request;
  request["path"] = path;
  request["body"] = body;
  std::string answer;
  ControlResult r = call("POST", "/reply", compactJson(request), answer);
  if (r) r.text = "queued a reply for " + path;
  return r;
}

ControlResult SandboxControl::queueFailures(const std::string& path, int n, const std::string& how) const {
  Json::Value request;
  request["path"] = path;
  request["count"] = n;
  request["how"] = how;
  std::string answer;
  ControlResult r = call("POST", "/fail", compactJson(request), answer);
  if (r) r.text = "queued " + std::to_string(n) + " × " + how + " for " + path;
  return r;
}

ControlResult SandboxControl::requestLog(const std::string& path) const {
  std::string answer;
  const std::string target = path.empty() ? "/requests" : "/requests?path=" + httplib::detail::encode_query_param(path);
  ControlResult r = call("GET", target, "", answer);
  if (!r) return r;
  Json::Value log;
  if (!readStrictJson(answer, log) || !log.isArray()) return failed("the sandbox's request log is not a JSON array");
  for (const Json::Value& e : log) {
    if (!e.isObject()) continue;
    auto text = [&](const char* name) { return e[name].isString() ? e[name].asString() : std::string("?"); };
    std::string line = text("listener") + " " + text("method") + " " + text("target");
    if (e["body_size"].isUInt64() && e["body_size"].asUInt64() > 0)
      line += " (" + std::to_string(e["body_size"].asUInt64()) + " bytes)";
    r.text += (r.text.empty() ? "" : "\n") + line;
  }
  return r;
}

}  // namespace sandbox
