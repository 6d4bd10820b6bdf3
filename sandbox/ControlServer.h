#pragma once
// The sandbox's control path: a listener of its own (plain HTTP, 127.0.0.1, a free port) through
// which a person, a script or the application's console steers a running OperatorSandbox. Its
// address is VELNORIA_SANDBOX_CONTROL_URL (`settings()`; velnoria-sandbox prints it); the C++
// client is sandbox::SandboxControl (SandboxControl.h).
//
//   GET  /state                       the line state, as JSON (the keys of LineState.h)
//   POST /state     {"trials_left":0, ...}
//                                     sets the keys given, all or none; answers the whole state
//   POST /reply     {"path":"/v2/upgrade", "body":"{\"errno\":812}"}
//                                     queues one answer with that JSON body ("body" may also be
//                                     any JSON value, sent as written)
//   POST /fail      {"path":"/v2/bandwidth", "count":3, "how":"status:503"}
//                                     queues `count` failures (default 1), `how` one of
//                                       "status:N"      the status N (200-599) and no JSON
//                                       "drop"          the connection closed without an answer
//                                       "timeout"       no answer until the client gives up
//                                       "delay:SECONDS" the usual answer, SECONDS later (real time,
//                                                       up to a day, fractions allowed)
//                                     (default "status:503")
//   GET  /requests[?path=P]           the request log of both listeners (or of P's): method,
//                                     target as sent, body (its first 4 KiB) and its size
//
// A path names the plain listener's ("/v2/upgrade"), or, written "https:/...", the HTTPS
// listener's ("https:/" is the member service). Queued answers come before the services' own,
// in the order queued, each used once. Errors answer 400 (404 for an unknown control path) with
// {"error": "..."}; successes 200. Bodies are read as JSON whatever their content type (but send
// them as application/json: cpp-httplib refuses form bodies of more than 8 KB).
#include <map>
#include <string>

#include "sandbox/OperatorSandbox.h"
#include "sandbox/ScriptedServer.h"

namespace sandbox {

class ControlServer {
 public:
  // Steers `operatorServices`, which must outlive this listener.
  explicit ControlServer(OperatorSandbox& operatorServices);
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string baseURL() const { return server_.baseURL(); }
  // {"VELNORIA_SANDBOX_CONTROL_URL": baseURL()}
  std::map<std::string, std::string> settings() const;
  void stop() { server_.stop(); }

 private:
  Answer setState(const RecordedRequest& r);
  Answer queueReply(const RecordedRequest& r);
  Answer queueFailures(const RecordedRequest& r);
  Answer requestLog(const RecordedRequest& r);

  OperatorSandbox& operatorServices_;
  ScriptedServer server_;
};

// How a queued failure answers, from its "how" text (see above): the empty text, or an error.
[[nodiscard]] std::string failureAnswer(const std::string& how, Answer& answer);

}  // namespace sandbox
