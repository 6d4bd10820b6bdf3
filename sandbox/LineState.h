#pragma once
// The state of the broadband line that the sandbox's portal serves, and its plain JSON form: the
// one a state file (`velnoria-sandbox --state FILE`) and the control path speak.
//
//   {"downstream_kbps": 10240, "trials_left": 0, "upgrade_refused": 722,
//    "upgrade_refused_message": "您的账号已绑定其他宽带"}
//
// Every key is optional; a key that is left out keeps its value. The keys:
//
//   upstream_kbps, downstream_kbps          the line's speeds now (kbit/s, 1024 a Mbit/s)       number ≥ 0
//   max_upstream_kbps, max_downstream_kbps  the speeds a speed-up gives                          number ≥ 0
//   can_upgrade          false: the bandwidth reply says so and every upgrade is refused with 520  true|false
//   upgrade_refused      errno of every upgrade (e.g. 508, 722, 812); 0: upgrades succeed          number
//   upgrade_refused_message  the "richmessage" of such a refusal                                   text
//   trials_left          trials the line has left today ("number_of_try"); 0: the trial query      number ≥ 0
//                        says 508. They count for the operator's day (UTC+8) on the sandbox's
//                        clock: a value set stands until that day ends, then trials_per_day come back
//   trials_per_day       the trials each operator's day starts with                                number ≥ 0
//   trial_minutes        minutes a trial lasts ("try_duration"); a trial's speed-up is held until  number ≥ 0
//                        that long after its upgrade on the sandbox's clock, to the second
//   upgraded             a speed-up is held: keep-alives succeed, else they answer 704            true|false
//                        (they succeed too while upgrades are refused with 812: another client holds it);
//                        a trial's ends with its minutes, one bought or set here has no end
//   holder_client_type   the client type that holds the speed-up (the keep-alive's "client_type")  text
//   dial_account, province, province_name, sp, sp_name   the line's account and operator           text
//   log_level            the log-control level; -1: no logging window                             number ≥ -1
//   log_valid_start, log_valid_end          the logging window's days ("yyyyMMdd")                text
//   renewal_show         the renewal reminder's "isshow" (1: remind)                               number
//   renewal_tip          the renewal reminder's "tipmsg" (one span may be marked "{{...}}")        text
//   bound_to_another_account  the member's account is bound to another line: upgrades answer   true|false
//                        722 until the unbinding page unbinds it
//   unbind_error         the "errorCode" the unbinding page reports; 0: unbinding succeeds        number
//   unbind_error_message the "errorMsg" of such a failure                                          text
//   web_login_answer     the partner's answer on the web sign-in pages (WebLoginService.h):        text
//                        "grant", "userid_only" (the session leaves only the "userid" cookie),
//                        "refuse" or "no_answer"
//
// A number is a whole number within 32 bits; in KEY=VALUE texts, true|false may also be 1|0.
//
// Beside the keys, the portal keeps what it times by the sandbox's clock (PortalService.h): the
// end of a trial's speed-up and the day the trials left are counted for. They have no JSON form.
#include <json/json.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

struct LineState {
  int upstreamKbps = 4096;
  int downstreamKbps = 20480;
  int maxUpstreamKbps = 8192;
  int maxDownstreamKbps = 51200;
  bool canUpgrade = true;
  int upgradeRefusedCode = 0;  // the errno every upgrade answers; 0: upgrades succeed
  std::string upgradeRefusedMessage;
  std::string dialAccount = "a1";
  std::string province = "44", provinceName = "广东";
  std::string sp = "1", spName = "电信";
  int trialsLeft = 2;
  int trialsPerDay = 2;
  int tryDurationMinutes = 5;
  bool upgraded = false;
  std::string holderClientType;  // the client that holds the speed-up, once one does
  int logLevel = -1;             // log-control level; -1: no logging window
  std::string logValidStart = "0", logValidEnd = "0";
  int renewalIsShow = 0;
  std::string renewalTip;
  bool boundToAnotherAccount = false;
  int unbindErrorCode = 0;  // what the unbinding page reports; 0: the unbinding succeeds
  std::string unbindErrorMessage;
  std::string webLoginAnswer = "grant";  // grant, userid_only, refuse, no_answer

  // Kept by the portal, not in the JSON form. The last second (since 1970, on the sandbox's
  // clock) of a trial's speed-up while one is held; none: the speed-up, if held, has no end.
  std::optional<std::int64_t> trialEnd;
  // The operator's day (OperatorCalendar.h) `trialsLeft` counts for; none: the day it is first
  // looked at.
  std::optional<std::int64_t> trialsDay;
};

// The state's keys, in the order above.
std::vector<std::string> lineStateKeys();

// The whole state as a JSON object.
Json::Value lineStateToJson(const LineState& state);

// Sets the keys that `object` holds, and only if every one is known and of the right kind: the
// empty text, or an error naming the key (the state is then unchanged).
[[nodiscard]] std::string lineStateFromJson(const Json::Value& object, LineState& state);

// The JSON object of KEY=VALUE texts ("downstream_kbps" = "10240"), each value read as its key's
// kind: the empty text, or an error naming the key.
[[nodiscard]] std::string lineStateJsonFromTexts(const std::map<std::string, std::string>& texts, Json::Value& object);

// Reads a state file (a JSON object of the keys above) over `state`: the empty text, or an error
// that says what is wrong with the file.
[[nodiscard]] std::string readLineStateFile(const std::string& path, LineState& state);

}  // namespace sandbox
