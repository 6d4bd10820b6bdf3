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
//                                     queues one answer; "body" is the body's text as sent (or
//                                     any other JSON value, sent as written), "content_type"
//                                     (default "application/json") and "status" (default 200)
//                                     may be given; a body declared JSON must be JSON
//   POST /fail      {"path":"/v2/bandwidth", "count":3, "how":"status:503"}
//                                     queues `count` failures (default 1), `how` one of
//                                       "status:N"      the status N (200-599) and no JSON
//                                       "drop"          the connection closed without an answer
//                                       "timeout"       no answer until the client gives up
//                                       "delay:SECONDS" the usual answer, SECONDS later (real time,
//                                                       up to a day, fractions allowed)
//                                     (default "status:503")
//   GET  /requests[?listener=L&path=P | ?service=S][&fields=all | &field=F...][&most=N]
//                                     the request log of every listener (or of one path, one
//                                     service, or one listener named as S: "portal"), as text sent
//                                     while it is read, a line a request (RequestLogLine.h):
//                                     listener, method, target as sent, the body's size, the
//                                     answer's status (0 none yet, -1 the connection closed
//                                     without one) and the start of its body; with fields=all
//                                     also the body's fields, read from the whole body (a form's
//                                     items, a JSON body's values by their dotted names, a
//                                     multipart form's parts as NAME.filename, NAME.type,
//                                     NAME.size and, for a text part, NAME), with field=F
//                                     (repeated) only those named, with most=N each value's
//                                     first N bytes only (a look that shows the start of each);
//                                     then the request's number in its listener's log and the
//                                     time it came on the sandbox's clock, and last how many
//                                     fields the line left out. A look with fields=all and most
//                                     of at most 64 KiB reads a body once and keeps, for the
//                                     looks after it, the first 64 KiB of each value, 10,000
//                                     fields and 1 MiB at most (those past the bounds left out,
//                                     and counted); the other looks read the body each time and
//                                     keep nothing. The looks list the requests logged when they
//                                     began, their count in the header X-Requests-Listed
//   GET  /body?listener=L&serial=N    the body of the request numbered N in listener L's log, as
//                                     it came (its decoded bytes, a multipart form's whole,
//                                     unmasked, secrets and all: no
//                                     console command prints it), application/octet-stream; 404
//                                     when L's log holds no such request
//   POST /hold      {"service":"member"}
//                                     holds the target's answers: each of its requests from now on
//                                     is logged and then waits, unanswered, until released (or
//                                     until its client gives up); answers the holds in force
//   POST /release   {"service":"member"}
//                                     ends the target's hold: what waits in it is answered as usual
//                                     (chosen then); answers how many it let go and the holds left
//   GET  /held                        the holds in force and the requests waiting in them: listener,
//                                     method, target as sent, the URL they came to, the name of the
//                                     hold each waits in (whose release lets it go; where two holds
//                                     take a request, it waits in one)
//   POST /clock     {"now": 1767225600}
//                                     the time the sandbox dates what it writes by and judges
//                                     memberships by from now on (orders, membership ends, the
//                                     promotions' days; seconds since 1970, a fraction
//                                     allowed), standing until the next: the application's
//                                     clock, which its console hands over when a request starts
//                                     and at the end of every move (SandboxClock.h); answers the
//                                     time set
//   GET  /codes                       the codes the sandbox issued: the picture verification
//                                     codes, and the registration gateway's SMS and picture codes
//   GET  /services                    the listeners and services a request may name
//
// What a reply, a failure or a look at the log is for: a "path" alone names the portal's
// listener (the plain one; "https:/..." names the HTTPS one), "listener" with "path" names a path
// of one listener (`portal`, `member` the HTTPS one, `verify1`..`verify3` the verification-code
// service's, `open-platform`), and "service" names a service wherever it listens (`member`,
// `verify`, `sms`, `picture`, `register`, `qr`, `paycentre`, `cashier`, `channels`, `pay`,
// `receipt`, ...; /services lists them). Queued answers come before the services' own, in the
// order queued, each used once. Errors answer 400 (404 for an unknown control path) with
// {"error": "..."}; successes 200. Bodies are read as JSON whatever their content type (send
// them as application/json).
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

  // Where a reply or a failure goes, and which logged requests a look takes: listeners, each
  // with the requests of its own that count.
  struct Target {
    struct Place {
      std::string listener;
      ScriptedServer* server = nullptr;
      ScriptedServer::Matcher matches;
    };
    std::string name;  // as the answers name it: "member /regapi", "sms"
    std::vector<Place> places;
  };

 private:
  Answer setState(const RecordedRequest& r);
  Answer queueReply(const RecordedRequest& r);
  Answer queueFailures(const RecordedRequest& r);
  Answer requestLog(const RecordedRequest& r);
  Answer requestBody(const RecordedRequest& r);
  Answer holdTarget(const RecordedRequest& r);
  Answer releaseTarget(const RecordedRequest& r);
  Answer heldRequests(const RecordedRequest& r);
  Answer setClock(const RecordedRequest& r);
  // The target a hold or release names, from its body; the empty text or an error.
  std::string heldTargetOf(const RecordedRequest& r, Target& target);
  Answer codes(const RecordedRequest& r);
  Answer services(const RecordedRequest& r);
  // The target a request's "listener", "path" and "service" name; the empty text or an error.
  // With `listenerAlone`, a "service" that names no service but a listener names that whole
  // listener (a look at the log: "portal").
  std::string targetOf(const std::string& listener, const std::string& path, const std::string& service,
                       Target& target, bool listenerAlone = false);

  OperatorSandbox& operatorServices_;
  // The holds in force, by the name of their target (guarded: the control path's requests come
  // on several threads).
  std::mutex holdsMutex_;
  std::map<std::string, Target> holds_;
  ScriptedServer server_;
};

// How a queued failure answers, from its "how" text (see above): the empty text, or an error.
[[nodiscard]] std::string failureAnswer(const std::string& how, Answer& answer);

}  // namespace sandbox
