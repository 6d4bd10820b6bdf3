#pragma once
// The client of a running sandbox's control path (ControlServer.h), for the application's console
// and for scripts: each call is one console command. ClockHandOver is the console's hand-over of
// its clock.
//
//   sandbox::SandboxControl control("http://127.0.0.1:40123");   // VELNORIA_SANDBOX_CONTROL_URL, for the console
//   control.setState({{"trials_left", "0"}, {"downstream_kbps", "10240"}});   // sandbox KEY=VALUE ...
//   control.queueReply("/v2/upgrade", R"({"errno":812})");                  // sandbox reply PATH BODY
//   control.queueReply({"member", "/"}, R"({"errorCode":8})");              // sandbox reply member / BODY
//   control.queueFailures(Target::ofService("sms"), 3, "status:503");       // sandbox fail sms 3 status:503
//   auto r = control.requests(Target::ofService("member"));                 // sandbox requests member
//   control.hold(Target::ofService("member"));                              // sandbox hold member
//   control.release(Target::ofService("member"));                           // sandbox release member
//   std::puts(r.text.c_str());   // what to show, whether it succeeded or not
//
// Keys and values are the line state's (LineState.h). A target is a path of the portal's listener
// ("/v2/upgrade"; "https:/..." the HTTPS one's), a path of a named listener ("member" the HTTPS
// one, "portal", "verify1".."verify3", "open-platform"), or a service wherever it listens ("sms",
// "verify", "qr", ...; `services()` lists them). HOW is "status:N" (200-599), "drop", "timeout" or
// "delay:SECONDS" (the usual answer, later). A call answers at once; nothing is kept between
// calls. It links none of the sandbox's servers, only an HTTP client.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Json {
class Value;
}
namespace httplib {
class Client;
}

namespace sandbox {

struct RequestLogLineView;

struct ControlResult {
  bool ok = false;
  // What to show: what changed, or why nothing did (an unknown key, a bad value, a sandbox that
  // does not answer). A list (the request log, the codes) is one line per entry after a first line
  // that sums it up.
  std::string text;
  explicit operator bool() const { return ok; }
};

class SandboxControl {
 public:
  struct Target {
    std::string listener, path, service;
    // A path alone: the portal's listener's (or, written "https:/...", the HTTPS one's).
    Target(const char* path) : path(path) {}
    Target(std::string path) : path(std::move(path)) {}
    Target(std::string listener, std::string path) : listener(std::move(listener)), path(std::move(path)) {}
    static Target ofService(std::string name) {
      Target t("");
      t.service = std::move(name);
      return t;
    }
    Target() = default;
    bool empty() const { return listener.empty() && path.empty() && service.empty(); }
    // As the answers name it: "/v2/upgrade", "member /regapi", "sms".
    std::string name() const;
  };

  // `controlURL`: "http://127.0.0.1:<port>", as velnoria-sandbox prints it. `timeoutSeconds` is the
  // longest the sandbox may stay silent (to connect, to take a request, between the pieces of an
  // answer): a long answer that keeps coming is read to its end, a sandbox that stopped is not
  // waited for longer.
  explicit SandboxControl(std::string controlURL, double timeoutSeconds = 10);
  const std::string& url() const { return url_; }

  // Sets the keys given (all or none); the text is the whole state after, as JSON. No keys: the
  // state as it is.
  [[nodiscard]] ControlResult setState(const std::map<std::string, std::string>& values) const;
  // Queues one answer with this body for the target's next request: JSON unless `contentType`
  // says otherwise (a body declared JSON must be JSON), with the status given.
  [[nodiscard]] ControlResult queueReply(const Target& target, const std::string& body,
                                         const std::string& contentType = "application/json", int status = 200) const;
  // Queues `n` failures for the target's next requests.
  [[nodiscard]] ControlResult queueFailures(const Target& target, int n, const std::string& how = "status:503") const;
  // The requests the sandbox received (of one target, or all; a listener's name alone names all
  // of that listener's): "portal GET /v2/bandwidth?peerid=..." a line, a body's size after it.
  // Secrets are masked (ShownText.h).
  [[nodiscard]] ControlResult requestLog(const Target& target = Target()) const;
  // The same, its lines handed to `pieces` as they are read, a few hundred kilobytes of whole
  // lines at a time (joined by line ends, none at a piece's end): the text is the first line
  // alone ("100000 requests"), handed to `head` too, when given, as soon as the sandbox has said
  // how many requests it lists (before the first piece). A log of a long run is printed as it is
  // read, without being one string first.
  using Head = std::function<void(const std::string& text)>;
  [[nodiscard]] ControlResult requestLog(const Target& target, const std::function<void(std::string&&)>& pieces,
                                         const Head& head = {}) const;
  // The same with the fields of each request's body (a form's, a JSON body's by their dotted
  // names: "feedback.content=晚上掉线", a multipart form's parts: "file.filename=...",
  // "file.type=...", "file.size=..." and, for a text part, "file=...") and its answer: its status ("no answer yet", "closed
  // without an answer") and the start of its body; each line begins with when the request came
  // on the sandbox's clock ("2026-01-01 08:00:00", local time) and the request's listener and
  // number ("member#12").
  [[nodiscard]] ControlResult requests(const Target& target = Target()) const;
  // A body's fields past the bounds of what the sandbox keeps for such looks are left out, the
  // line ending "... and N more fields".
  [[nodiscard]] ControlResult requests(const Target& target, const std::function<void(std::string&&)>& pieces,
                                       const Head& head = {}) const;
  // The body of the request numbered `serial` in the log of `listener` ("portal", "member", ...)
  // as it came, unmasked (for a program's checks; no console command prints it): in the text.
  [[nodiscard]] ControlResult requestBody(const std::string& listener, std::uint64_t serial) const;
  // Whether the target received a request whose field (of its query, its form body or its JSON
  // body, a nested one by its dotted name) has that value, compared as sent; no field: any
  // request. The text names the request found (with the command its body names: the member
  // service's "cmdID", the registration gateway's "op"), or what was received instead.
  [[nodiscard]] ControlResult findRequest(const Target& target, const std::string& field = "",
                                          const std::string& value = "") const;
  // Holds the target's answers: its requests from now on wait, unanswered, until release(target)
  // (or until their client gives up). The text names the holds in force.
  [[nodiscard]] ControlResult hold(const Target& target) const;
  // Ends the target's hold (refused when nothing holds it): what waits in it is answered as usual.
  // The text says how many it let go and the holds left.
  [[nodiscard]] ControlResult release(const Target& target) const;
  // A request waiting in a hold: its listener, method, target as sent, the URL it came to and the
  // hold's name (empty for a hold the sandbox's own code made), and its number in its listener's log.
  struct HeldRequest {
    std::string listener, method, target, url, hold;
    std::uint64_t serial = 0;
  };
  // The holds in force (their names) and the requests waiting in them, one line each in the text;
  // filled in when it succeeds.
  [[nodiscard]] ControlResult held(std::vector<std::string>* holds = nullptr,
                                   std::vector<HeldRequest>* requests = nullptr) const;
  // The codes the sandbox issued: "verification KEY CODE", "sms MOBILE CODE", "picture KEY CODE".
  [[nodiscard]] ControlResult codes() const;
  // The listeners and services a target may name.
  [[nodiscard]] ControlResult services() const;

 private:
  ControlResult call(const std::string& method, const std::string& target, const std::string& body,
                     std::string& answer) const;
  // Posts the target to a control path; its answer, which must be a JSON object, in `answered`.
  ControlResult postTarget(const std::string& path, const Target& target, Json::Value& answered) const;
  // The fields of the bodies a look at the log asks for.
  struct Fields {
    bool read = false;               // none when false
    std::vector<std::string> named;  // with `read`: these (dotted names), or all when empty
    std::size_t most = 0;            // with `read`: each value's first `most` bytes (0: whole)
  };
  // Reads the logged requests of the target as the control path sends them, each handed to
  // `each` as it comes, read in place (with its line as sent), with the fields of its body asked
  // for. `listed`, when given, is told how many requests the look lists as soon as the sandbox has
  // said so (before the first line).
  using EachLine = std::function<void(const RequestLogLineView& read, std::string_view line)>;
  ControlResult readLog(const Target& target, const Fields& fields, const EachLine& each,
                        const std::function<void(std::uint64_t listed)>& listed = {}) const;
  std::string url_;
  double timeoutSeconds_;
};

// Hands a running sandbox the time it dates what it writes by from now on (POST /clock, seconds
// since 1970): the application's clock, which the console hands over when a request starts and
// at the end of every move, many times in a run. Unlike SandboxControl it keeps its connection
// from one hand-over to the next. One caller at a time.
class ClockHandOver {
 public:
  explicit ClockHandOver(std::string controlURL, double timeoutSeconds = 10);
  ~ClockHandOver();
  ClockHandOver(const ClockHandOver&) = delete;
  ClockHandOver& operator=(const ClockHandOver&) = delete;
  // The text is the sandbox's answer ({"now": ...}), or why it did not take the time.
  ControlResult hand(double secondsSince1970);

 private:
  std::string url_;
  double timeoutSeconds_;
  std::unique_ptr<httplib::Client> client_;  // made at the first hand-over
};

// A time (seconds since 1970) as the console writes its dates: the local date and time to the
// second, by the C library (TZ, else /etc/localtime): "2026-01-01 08:00:00".
std::string localDateText(double seconds);

}  // namespace sandbox
