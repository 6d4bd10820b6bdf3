#include "sandbox/OperatorSandbox.h"

#include <json/json.h>
#include <stdlib.h>

namespace sandbox {
namespace {
std::string write(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = true;
  return Json::writeString(w, v);
}
}  // namespace

Answer OperatorSandbox::json(const std::string& body) const {
  Answer a;
  a.body = body;
  return a;
}

OperatorSandbox::OperatorSandbox(ScriptedServer::Scheme scheme) : server_(scheme) {
  server_.setHandler("/v2/queryportal", [this](const RecordedRequest&) {
    auto s = state();
    Json::Value v;
    v["errno"] = 0;
    v["province"] = s.province;
    v["province_name"] = s.provinceName;
    v["sp"] = s.sp;
    v["sp_name"] = s.spName;
    v["interface_ip"] = "127.0.0.1";
    v["interface_port"] = std::to_string(server_.port());
    return json(write(v));
  });
  server_.setHandler("/v2/bandwidth", [this](const RecordedRequest&) {
    auto s = state();
    Json::Value v;
    v["errno"] = 0;
    v["bandwidth"]["upstream"] = s.upgraded ? s.maxUpstreamKbps : s.upstreamKbps;
    v["bandwidth"]["downstream"] = s.upgraded ? s.maxDownstreamKbps : s.downstreamKbps;
    v["max_bandwidth"]["upstream"] = s.maxUpstreamKbps;
    v["max_bandwidth"]["downstream"] = s.maxDownstreamKbps;
    v["can_upgrade"] = s.canUpgrade;
    v["dial_account"] = s.dialAccount;
    v["province"] = s.province;
    v["province_name"] = s.provinceName;
    v["sp"] = s.sp;
    v["sp_name"] = s.spName;
    v["timestamp"] = 0;
    return json(write(v));
  });
  server_.setHandler("/v2/query_try_info", [this](const RecordedRequest&) {
    auto s = state();
    Json::Value v;
    if (s.trialsLeft <= 0) {
      v["errno"] = 508;
      v["message"] = "no trial left";
      v["richmessage"] = "您的试用次数已用完";
    } else {
      v["errno"] = 0;
    }
    v["number_of_try"] = s.trialsLeft;
    v["try_duration"] = s.tryDurationMinutes;
    return json(write(v));
  });
  server_.setHandler("/v2/upgrade", [this](const RecordedRequest& r) {
    Json::Value v;
    {
      std::lock_guard<std::mutex> g(m_);
      if (!state_.canUpgrade) {
        v["errno"] = 520;
        v["message"] = "line cannot be sped up";
        v["richmessage"] = "您的宽带暂不支持提速";
      } else {
        bool trial = r.param("user_type") == "2";
        if (trial && state_.trialsLeft > 0) --state_.trialsLeft;
        state_.upgraded = true;
        state_.holderClientType = r.param("client_type");
        v["errno"] = 0;
        v["province"] = state_.province;
        v["sp"] = state_.sp;
      }
    }
    return json(write(v));
  });
  server_.setHandler("/v2/keepalive", [this](const RecordedRequest& r) {
    auto s = state();
    Json::Value v;
    v["errno"] = s.upgraded ? 0 : 704;
    if (!s.upgraded) v["message"] = "speed-up ended";
    v["upgrade_type"] = 1;
    v["client_type"] = s.holderClientType;
    v["peerid"] = r.param("peerid");
    v["userid"] = r.param("userid");
    return json(write(v));
  });
  server_.setHandler("/v2/recover", [this](const RecordedRequest&) {
    {
      std::lock_guard<std::mutex> g(m_);
      state_.upgraded = false;
      state_.holderClientType.clear();
    }
    return json(R"({"errno":0})");
  });
  server_.setHandler("/ZJNetAccPush/logs_control/logs_conf.js", [this](const RecordedRequest&) {
    auto s = state();
    Json::Value arr(Json::arrayValue);
    if (s.logLevel >= 0) {
      Json::Value e;
      e["valid_start"] = s.logValidStart;
      e["valid_end"] = s.logValidEnd;
      e["log_level"] = s.logLevel;
      arr.append(e);
    }
    Answer a = json(write(arr));
    a.contentType = "application/javascript";
    return a;
  });
  server_.setHandler("/upload_logfile", [this](const RecordedRequest&) { return json(R"({"errno":0})"); });
  server_.setHandler("/renewal", [this](const RecordedRequest&) {
    auto s = state();
    Json::Value v;
    v["isshow"] = s.renewalIsShow;
    v["tipmsg"] = s.renewalTip;
    return json(write(v));
  });
}

LineState OperatorSandbox::state() {
  std::lock_guard<std::mutex> g(m_);
  return state_;
}

void OperatorSandbox::setState(const LineState& s) {
  std::lock_guard<std::mutex> g(m_);
  state_ = s;
}

std::map<std::string, std::string> OperatorSandbox::clientSettings() const {
  const std::string base = baseURL();
  return {
      {"VELNORIA_PORTAL_URL", base},
      {"VELNORIA_PORTAL_FALLBACK_URL", base},
      {"VELNORIA_PORTAL_SERVER_URL", base},
      {"VELNORIA_PORTAL_OFFLINE_URL", base},
      {"VELNORIA_INTERFACE_API_URL", base},
      {"VELNORIA_MEDIA_URL", base},
      {"VELNORIA_EXTENSION_API_URL", base},
  };
}

void OperatorSandbox::applyClientSettings() const {
  for (auto& [k, v] : clientSettings()) ::setenv(k.c_str(), v.c_str(), 1);
}

}  // namespace sandbox
