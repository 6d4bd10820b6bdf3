#pragma once
// The speed-up portal, on the sandbox's plain listener, and the state of the line it serves
// (LineState.h). Every answer is JSON with "errno" 0 for success:
//   "/v2/queryportal"     the line's province and carrier, and the address of its interface
//                         requests: this very listener
//   "/v2/bandwidth"       the speeds now (the attainable ones while sped up), the attainable
//                         speeds, whether the line can be sped up, its account and operator
//   "/v2/query_try_info"  the trials left and a trial's minutes; 508 once none is left
//   "/v2/upgrade"         speeds the line up ("user_type=2": a trial, which counts one) and
//                         notes the "client_type" that holds it; 722 while the account is bound
//                         to another line, the state's refusal code, or 520 for a line that
//                         cannot be sped up
//   "/v2/keepalive"       0 while the speed-up is held (or another client holds it: upgrades
//                         refused with 812), else 704; echoes "peerid" and "userid"
//   "/v2/recover"         ends the speed-up
// Trials are timed by the sandbox's clock (SandboxClock.h), as the operator times them: a trial's
// speed-up is held until its minutes have passed since its upgrade (a request in that last
// second still finds it held; after it the keep-alive answers 704 and the bandwidth the line's
// speeds), and the trials left count for the operator's day (UTC+8, OperatorCalendar.h): on
// another day the line has its day's trials again. A speed-up that is no trial has no end.
// Paths take both client generations' forms (the scripted server reads parameters in any order
// and encoding). Tests change the state, or script single answers on the listener for a path.
//
//   sandbox::PortalService portal(&clock);
//   portal.attach(listener);
//   portal.updateState([](sandbox::LineState& s) { s.trialsLeft = 0; });
#include <cstdint>
#include <functional>
#include <mutex>

#include "sandbox/LineState.h"
#include "sandbox/SandboxClock.h"
#include "sandbox/ScriptedServer.h"

namespace sandbox {

class PortalService {
 public:
  // Times trials by `clock` (which outlives the service); none: the real clock.
  explicit PortalService(const SandboxClock* clock = nullptr);
  PortalService(const PortalService&) = delete;
  PortalService& operator=(const PortalService&) = delete;

  void attach(ScriptedServer& listener);

  // The state as at the clock's time (a trial past its end over, the day's trials back), and
  // changes to it: what a change sets stands from then on (trials left until the day ends).
  LineState state();
  void setState(const LineState& state);
  // Changes the state in one step with the portal's own changes (an upgrade counts a trial).
  void updateState(const std::function<void(LineState&)>& change);

  // The query's answer names `interfacePort` as the port of the line's interface requests.
  Answer queryPortal(int interfacePort);
  Answer bandwidth();
  Answer queryTryInfo();
  Answer upgrade(const RecordedRequest& request);
  Answer keepAlive(const RecordedRequest& request);
  Answer recover();

 private:
  // Brings the state to the clock's time: a trial's speed-up past its end ends, and on another
  // operator's day than the one the trials left count for, the day's trials come back. Called
  // with m_ held.
  void settle(std::int64_t now);

  SandboxClock realClock_;  // when no clock is given
  const SandboxClock& clock_;
  std::mutex m_;  // guards what follows
  LineState state_;
};

}  // namespace sandbox
