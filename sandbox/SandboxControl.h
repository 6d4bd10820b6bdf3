#pragma once
// The client of a running sandbox's control path (ControlServer.h), for the application's console
// and for scripts: each call is one console command.
//
//   sandbox::SandboxControl control(sandbox::SandboxControl::urlFromEnvironment());
//   control.setState({{"trials_left", "0"}, {"downstream_kbps", "10240"}});   // sandbox KEY=VALUE ...
//   control.queueReply("/v2/upgrade", R"({"errno":812})");                  // sandbox reply PATH BODY
//   control.queueFailures("/v2/bandwidth", 3, "status:503");                // sandbox fail PATH N [HOW]
//   auto r = control.requestLog("/v2/keepalive");
//   std::puts(r.text.c_str());   // what to show, whether it succeeded or not
//
// Keys and values are the line state's (LineState.h); a path is the plain listener's
// ("/v2/upgrade") or, written "https:/...", the HTTPS listener's; HOW is "status:N" (200-599),
// "drop", "timeout" or "delay:SECONDS" (the usual answer, later). A call answers at once; nothing
// is kept between calls. It links none of the sandbox's servers, only an HTTP client.
#include <map>
#include <string>

namespace sandbox {

struct ControlResult {
  bool ok = false;
  // One line to show: what changed, or why nothing did (an unknown key, a bad value, a sandbox
  // that does not answer). The request log is one line per request.
  std::string text;
  explicit operator bool() const { return ok; }
};

class SandboxControl {
 public:
  // `controlURL`: "http://127.0.0.1:<port>", as velnoria-sandbox prints it.
  explicit SandboxControl(std::string controlURL, double timeoutSeconds = 10);
  // VELNORIA_SANDBOX_CONTROL_URL, or the empty text.
  static std::string urlFromEnvironment();
  const std::string& url() const { return url_; }

  // Sets the keys given (all or none); the text is the whole state after, as JSON. No keys: the
  // state as it is.
  [[nodiscard]] ControlResult setState(const std::map<std::string, std::string>& values) const;
  // Queues one answer with this JSON body for the path's next request.
  [[nodiscard]] ControlResult queueReply(const std::string& path, const std::string& body) const;
  // Queues `n` failures for the path's next requests.
  [[nodiscard]] ControlResult queueFailures(const std::string& path, int n, const std::string& how = "status:503") const;
  // The requests the sandbox received (of one path, or all): "http GET /v2/bandwidth?peerid=..."
  // a line, a body's size after it.
  [[nodiscard]] ControlResult requestLog(const std::string& path = "") const;

 private:
  ControlResult call(const std::string& method, const std::string& target, const std::string& body,
                     std::string& answer) const;
  std::string url_;
  double timeoutSeconds_;
};

}  // namespace sandbox
