/*
 * Answers the speed-up portal's requests from one in-memory line state, guarded by one mutex. Each
 * path's handler either takes a settled copy through state() and builds JSON from it, or locks and
 * changes the state itself. Time passes only when someone looks: no timer runs, so a lapsed trial
 * or a new day takes effect when settle() is next called. The upgrade sets the speed-up that the
 * bandwidth and keep-alive answers then report, and recover clears it.
 */
#include "sandbox/PortalService.h"

#include <json/json.h>

#include <string>

#include "sandbox/JsonText.h"
#include "sandbox/OperatorCalendar.h"

namespace sandbox {

// Both branches are lvalues, so clock_ refers to the caller's clock or to realClock_ and no copy
// is made. realClock_ must stay declared before clock_.
PortalService::PortalService(const SandboxClock* clock) : clock_(clock ? *clock : realClock_) {}

void PortalService::attach(ScriptedServer& listener) {
  // The port is read at each request, not here. The handlers keep references to this service and
  // the listener, so both must outlive any request served.
  listener.setHandler("/v2/queryportal", [this, &listener](const RecordedRequest&) { return queryPortal(listener.port()); });
  listener.setHandler("/v2/bandwidth", [this](const RecordedRequest&) { return bandwidth(); });
  listener.setHandler("/v2/query_try_info", [this](const RecordedRequest&) { return queryTryInfo(); });
  listener.setHandler("/v2/upgrade", [this](const RecordedRequest& r) { return upgrade(r); });
  listener.setHandler("/v2/keepalive", [this](const RecordedRequest& r) { return keepAlive(r); });
  listener.setHandler("/v2/recover", [this](const RecordedRequest&) { return recover(); });
}

void PortalService::settle(int64_t now) {
  // A trial end without a speed-up is stale and is dropped too. The comparison is strict: a
  // 3-minute trial begun at second 1000 ends at 1180, is still held at 1180 and is over at 1181.
  if (state_.trialEnd && (!state_.upgraded || now > *state_.trialEnd)) {
    // Ended as a recover ends it; the application's own countdown has ended it on its side.
    if (state_.upgraded) state_.holderClientType.clear();
    state_.upgraded = false;
    state_.trialEnd.reset();
  }
  const int64_t today = dayOf(now);
  // With no day noted yet, the trials left are kept as set and only the day is stamped.
  if (state_.trialsDay && *state_.trialsDay != today) state_.trialsLeft = state_.trialsPerDay;
  state_.trialsDay = today;
}

LineState PortalService::state() {
  std::lock_guard<std::mutex> g(m_);
  settle(clock_.now());
  return state_;
}

void PortalService::setState(const LineState& state) {
  std::lock_guard<std::mutex> g(m_);
  state_ = state;  // settled at its first look: a state set at start counts for the day of the first request
}

// The change runs with m_ held, so it must not call back into this service: the mutex is not
// recursive. Settling first lets it see the state as of now.
void PortalService::updateState(const std::function<void(LineState&)>& change) {
  std::lock_guard<std::mutex> g(m_);
  const int64_t now = clock_.now();
  settle(now);
  change(state_);
  settle(now);  // a speed-up ended by the change takes its trial's end with it
}

Answer PortalService::queryPortal(int interfacePort) {
  const LineState s = state();
  Json::Value v;
  v["errno"] = 0;
  v["province"] = s.province;
  v["province_name"] = s.provinceName;
  v["sp"] = s.sp;
  v["sp_name"] = s.spName;
  v["interface_ip"] = "127.0.0.1";
  v["interface_port"] = std::to_string(interfacePort);
  return reply(200, compactJson(v));
}

Answer PortalService::bandwidth() {
  const LineState s = state();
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
  return reply(200, compactJson(v));
}

Answer PortalService::queryTryInfo() {
  const LineState s = state();
  Json::Value v;
  // The 508 answer still carries the count and the duration, which are added below for both cases.
  if (s.trialsLeft <= 0) {
    v["errno"] = 508;
    v["message"] = "no trial left";
    v["richmessage"] = "您的试用次数已用完";
  } else {
    v["errno"] = 0;
  }
  v["number_of_try"] = s.trialsLeft;
  v["try_duration"] = s.tryDurationMinutes;
  return reply(200, compactJson(v));
}

Answer PortalService::upgrade(const RecordedRequest& request) {
  Json::Value v;
  // Locks directly instead of calling state(), which would take m_ again, and keeps the check and
  // the change in one step.
  std::lock_guard<std::mutex> g(m_);
  const int64_t now = clock_.now();
  settle(now);
  // Refusals are tried in this order and the first match answers; none of them uses up a trial or
  // touches a running speed-up.
  if (state_.boundToAnotherAccount) {
    v["errno"] = 722;
    v["message"] = "account bound to another line";
    v["richmessage"] = "您的账号已绑定其他宽带，请先解绑";
    v["dial_account"] = state_.dialAccount;
  } else if (state_.upgradeRefusedCode != 0) {
    v["errno"] = state_.upgradeRefusedCode;
    v["message"] = "upgrade refused";
    v["richmessage"] = state_.upgradeRefusedMessage;
    v["dial_account"] = state_.dialAccount;
  } else if (!state_.canUpgrade) {
    v["errno"] = 520;
    v["message"] = "line cannot be sped up";
    v["richmessage"] = "您的宽带暂不支持提速";
  } else {
    const bool trial = request.param("user_type") == "2";
    if (trial) {
      if (state_.trialsLeft > 0) --state_.trialsLeft;
      // Widened before multiplying, so that long durations do not overflow int. A repeated trial
      // upgrade restarts the countdown from now.
      state_.trialEnd = now + int64_t{state_.tryDurationMinutes} * 60;
    } else {
      state_.trialEnd.reset();  // a member's speed-up lasts until it is recovered
    }
    state_.upgraded = true;
    state_.holderClientType = request.param("client_type");
    v["errno"] = 0;
    v["province"] = state_.province;
    v["sp"] = state_.sp;
  }
  return reply(200, compactJson(v));
}

Answer PortalService::keepAlive(const RecordedRequest& request) {
  // Only reads the state: a keep-alive does not prolong a trial.
  const LineState s = state();
  // Upgrades refused with 812: another client holds the line's speed-up, and it is kept alive.
  const bool held = s.upgraded || s.upgradeRefusedCode == 812;
  Json::Value v;
  v["errno"] = held ? 0 : 704;
  if (!held) v["message"] = "speed-up ended";
  v["upgrade_type"] = 1;
  v["client_type"] = s.holderClientType;
  v["peerid"] = request.param("peerid");
  v["userid"] = request.param("userid");
  return reply(200, compactJson(v));
}

Answer PortalService::recover() {
  {
    std::lock_guard<std::mutex> g(m_);
    // The trials left stay as they are, so ending a trial early does not give it back. Recovering
    // a line that is not sped up succeeds as well.
    state_.upgraded = false;
    state_.holderClientType.clear();
    state_.trialEnd.reset();
  }
  return reply(200, R"({"errno":0})");
}

}  // namespace sandbox
