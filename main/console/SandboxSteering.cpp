/*
 * Turns the console's sandbox and expect-request lines into calls on a SandboxControl, and its
 * results into Console::Steered answers. sandboxSteering returns a function that owns the control
 * and passes each line to steer, which chooses a handler by the second word and otherwise reads
 * KEY=VALUE changes. Handlers that take a target call readTarget, whose word count tells them
 * where their own arguments start. Badly formed lines are refused before the sandbox is asked
 * anything. The clock functions are separate: they hand the sandbox a time through a
 * ClockHandOver.
 */
#include "main/console/SandboxSteering.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/home/Settings.h"
#include "sandbox/SandboxControl.h"

namespace velnoria {

namespace {

using Target = sandbox::SandboxControl::Target;

const char* kUsage =
    "usage: sandbox [KEY=VALUE ...] | sandbox reply TARGET [status=N] [type=CONTENT-TYPE] BODY | "
    "sandbox fail TARGET N [HOW] | sandbox hold TARGET | sandbox release TARGET | sandbox held | "
    "sandbox log [TARGET] | sandbox requests [TARGET] | sandbox codes | "
    "sandbox services (TARGET: /PATH, LISTENER /PATH or SERVICE; sandbox services lists them)";

// Sets only the outcome and the text; handlers that report holds or a listing fill in those fields
// afterwards.
Console::Steered said(bool ok, std::string text) {
  Console::Steered s;
  s.ok = ok;
  s.text = std::move(text);
  return s;
}
// The text moves on: a request log may be tens of megabytes.
Console::Steered shown(sandbox::ControlResult result) { return said(result.ok, std::move(result.text)); }
Console::Steered refused(const std::string& text) { return said(false, text); }

// Both tests look at the start of the word only, so a slash further in does not make it a path.
bool isPath(const std::string& word) { return !word.empty() && (word[0] == '/' || word.rfind("https:/", 0) == 0); }

// The target written from word `at` on: how many words it takes (0: none written there).
std::size_t readTarget(const std::vector<std::string>& words, std::size_t at, Target& target) {
  if (at >= words.size()) return 0;
  // Tested before the '=' check, so that a path with a query, such as "/list?page=2", is still
  // read as a target.
  if (isPath(words[at])) {
    target = Target(words[at]);
    return 1;
  }
  // A word with '=' is an option or a field, not a listener or service name, so no target is
  // written here.
  if (words[at].find('=') != std::string::npos) return 0;
  // A path straight after a name always joins it: "member /login" is one target of two words. With
  // anything else after it, "member" is a service and takes one word.
  if (at + 1 < words.size() && isPath(words[at + 1])) {
    target = Target(words[at], words[at + 1]);
    return 2;
  }
  target = Target::ofService(words[at]);
  return 1;
}

// Takes the whole CommandLine and not just its words, because the body has to be cut from the line
// as typed.
Console::Steered reply(const sandbox::SandboxControl& control, const CommandLine& line) {
  Target target;
  // Words 0 and 1 are "sandbox" and "reply", so `next` is the first word after the target, and 2
  // means no target was read. In "sandbox reply member /login status=404 {}" it starts at 4, and
  // the option moves it to 5, where the body begins.
  std::size_t next = 2 + readTarget(line.words, 2, target);
  if (next == 2) return refused(kUsage);
  int status = 200;
  std::string type = "application/json";
  // Options may come in either order, and a repeated one replaces the earlier. The first word that
  // is no option ends the loop and starts the body, so an option written after that is part of the
  // body.
  for (; next < line.words.size(); ++next) {
    const std::string& word = line.words[next];
    if (word.rfind("status=", 0) == 0) {
      char* end = nullptr;
      const long n = std::strtol(word.c_str() + 7, &end, 10);
      // An empty number leaves `end` at the start, and "404x" leaves it on the x. A number too
      // large for long comes back as its limit, which the range check refuses.
      if (end == word.c_str() + 7 || *end != '\0' || n < 100 || n > 599)
        return refused("status= takes a status from 100 to 599, not " + quoted(word.substr(7)));
      status = static_cast<int>(n);
    } else if (word.rfind("type=", 0) == 0 && word.size() > 5) {
      // A bare "type=" does not get here: with no value it counts as the first word of the body.
      type = word.substr(5);
    } else {
      break;
    }
  }
  // The body is the rest of the line as typed: its quotes belong to it.
  const std::string body = line.after(next);
  if (body.empty()) return refused(kUsage);
  return shown(control.queueReply(target, body, type, status));
}

Console::Steered fail(const sandbox::SandboxControl& control, const std::vector<std::string>& words) {
  Target target;
  const std::size_t taken = readTarget(words, 2, target);
  // Where N stands: in "sandbox fail member /login 3 drop" the target takes two words, so N is
  // word 4 and HOW word 5. One word more than that is refused.
  const std::size_t countAt = 2 + taken;
  if (taken == 0 || countAt >= words.size() || words.size() > countAt + 2) return refused(kUsage);
  char* end = nullptr;
  const long n = std::strtol(words[countAt].c_str(), &end, 10);
  if (end == words[countAt].c_str() || *end != '\0' || n < 1 || n > 1000)
    return refused("N must be a count from 1 to 1000, not " + quoted(words[countAt]));
  // HOW is passed on unchecked, and left out of the call when not written, so that queueFailures
  // applies its own default.
  return shown(words.size() == countAt + 2 ? control.queueFailures(target, static_cast<int>(n), words[countAt + 1])
                                           : control.queueFailures(target, static_cast<int>(n)));
}

Console::Steered expectRequest(const sandbox::SandboxControl& control, const std::vector<std::string>& words) {
  Target target;
  // The target starts at word 1 here, since expect-request is a command of its own with no
  // "sandbox" before it.
  const std::size_t taken = readTarget(words, 1, target);
  const std::size_t fieldAt = 1 + taken;
  if (taken == 0 || words.size() > fieldAt + 1) return refused("usage: " + expectRequestSynopsis());
  // Both stay empty when the line names only a target.
  std::string field, value;
  if (words.size() == fieldAt + 1) {
    // Splits at the first '=', so "a=b=c" is field "a" with value "b=c". The value may be empty,
    // but the field may not.
    const auto eq = words[fieldAt].find('=');
    if (eq == std::string::npos || eq == 0) return refused(quoted(words[fieldAt]) + " is not FIELD=VALUE");
    field = words[fieldAt].substr(0, eq);
    value = words[fieldAt].substr(eq + 1);
  }
  return shown(control.findRequest(target, field, value));
}

// `sandbox hold TARGET`, `sandbox release TARGET` and `sandbox held`: each says whether a hold is
// in force after it, so that the console knows when to ask which requests wait.
Console::Steered holds(const sandbox::SandboxControl& control, const std::vector<std::string>& words) {
  std::vector<std::string> names;
  std::vector<sandbox::SandboxControl::HeldRequest> waiting;
  if (words[1] == "held") {
    if (words.size() != 2) return refused(kUsage);
    Console::Steered listed = shown(control.held(&names, &waiting));
    if (!listed.ok) return listed;
    // Judged by the holds and not by the waiting requests: a hold can be in force while no request
    // waits in it.
    listed.holding = !names.empty();
    for (auto& w : waiting) listed.held.push_back({w.method, w.url, w.hold, w.listener, w.serial});
    return listed;
  }
  Target target;
  // The target must use up the rest of the line, so a stray word after it is refused. The size
  // check is needed as well: with two words readTarget returns 0, which would equal words.size() -
  // 2 and let an empty target through.
  if (words.size() < 3 || readTarget(words, 2, target) != words.size() - 2) return refused(kUsage);
  if (words[1] == "hold") {
    Console::Steered held = shown(control.hold(target));
    if (held.ok) {
      held.holding = true;
      held.text += "; the console does not wait for them";
    }
    return held;
  }
  Console::Steered released = shown(control.release(target));
  // Releasing one target may leave other holds in force, so the sandbox is asked again after the
  // release. If that question fails, the release still stands as successful and `holding` is left
  // as it was.
  if (released.ok && control.held(&names, &waiting)) released.holding = !names.empty();
  return released;
}

Console::Steered steer(const sandbox::SandboxControl& control, const CommandLine& line) {
  const auto& words = line.words;
  // Handled first because its second word is a target, which must not be compared with the sandbox
  // subcommands below.
  if (words[0] == "expect-request") return expectRequest(control, words);
  // An empty set of changes: the answer is the state as it stands.
  if (words.size() == 1) return shown(control.setState({}));
  const std::string& what = words[1];
  if (what == "reply") return reply(control, line);
  if (what == "fail") return fail(control, words);
  if (what == "hold" || what == "release" || what == "held") return holds(control, words);
  if (what == "log" || what == "requests") {
    Target target;
    // Without a target the default Target is passed on. With one, it has to take all the remaining
    // words.
    if (words.size() > 2 && readTarget(words, 2, target) != words.size() - 2) return refused(kUsage);
    // Printed as it is read: the count first, as the sandbox says it, then the lines.
    Console::Steered steered = said(true, "");
    // Nothing is asked of the sandbox until the console calls this, so a failure arrives through
    // `why` and not through the answer returned here. The target is copied, but the control is
    // held by reference: the listing must run while the function made by sandboxSteering is alive.
    steered.listing = [&control, target, requests = what == "requests"](const Console::Steered::Head& head,
                                                                         const Console::Steered::Pieces& pieces, std::string& why) {
      // The control takes `pieces` before `head`, the reverse of this function's own order.
      const sandbox::ControlResult r = requests ? control.requests(target, pieces, head) : control.requestLog(target, pieces, head);
      if (!r) why = r.text;
      return r.ok;
    };
    return steered;
  }
  // With an extra word, as in "sandbox codes x", the line falls through to the loop below and is
  // refused because "codes" is not KEY=VALUE.
  if (what == "codes" && words.size() == 2) return shown(control.codes());
  if (what == "services" && words.size() == 2) return shown(control.services());
  if (what == "help") return said(true, "the forms of the sandbox commands\n" + sandboxForms());
  // A key given twice keeps its last value.
  std::map<std::string, std::string> values;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    size_t eq = word.find('=');
    // Every word is checked before setState is called, so one bad word leaves the sandbox's state
    // unchanged.
    if (eq == std::string::npos || eq == 0) return refused(quoted(word) + " is not KEY=VALUE; " + kUsage);
    values[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return shown(control.setState(values));
}
}  // namespace

std::string sandboxForms() {
  return "  sandbox                               the line state\n"
         "  sandbox KEY=VALUE ...                 changes it (velnoria-sandbox --help lists the keys)\n"
         "  sandbox reply TARGET [status=N] [type=CONTENT-TYPE] BODY\n"
         "                                        queues an answer; BODY is the rest of the line as typed,\n"
         "                                        JSON unless type= says otherwise\n"
         "  sandbox fail TARGET N [HOW]           the next N requests fail (HOW: status:N, drop, timeout,\n"
         "                                        delay:SECONDS; default status:503)\n"
         "  sandbox hold TARGET                   the target's answers wait (the console does not wait\n"
         "                                        for them, and names each request left waiting)\n"
         "  sandbox release TARGET                they go out, chosen now; later requests are answered\n"
         "  sandbox held                          the holds in force and the requests waiting in them,\n"
         "                                        each with the hold whose release lets it go\n"
         "  sandbox log [TARGET]                  the requests the sandbox received\n"
         "  sandbox requests [TARGET]             the same, dated by the sandbox's clock and numbered\n"
         "                                        in its listener's log, with each body's fields (a\n"
         "                                        form's, a JSON body's by dotted names, a multipart\n"
         "                                        form's parts: NAME.filename, NAME.type, NAME.size,\n"
         "                                        and NAME for a text part; past 10,000 fields or 1 MiB\n"
         "                                        of them: ... and N more fields) and each answer's\n"
         "                                        status and start\n"
         "  sandbox codes                         the verification, SMS and picture codes it issued\n"
         "  sandbox services                      the listeners and services a TARGET names\n"
         "  TARGET: /PATH (the portal's listener), LISTENER /PATH (member, portal, verify1..3,\n"
         "  open-platform) or SERVICE (member, verify, register, sms, picture, account, avatar, qr, pay,\n"
         "  channels, receipt, paycentre, cashier, gateway, alipay-sign, open-auth, web-login,\n"
         "  speedtest, ipinfo, feedback, activity, renewal, stats); for log, requests and\n"
         "  expect-request a LISTENER alone names every request of that listener (where a name is\n"
         "  both, the SERVICE's wins)\n";
}

// Looks at the second word alone, not at whether the line is well formed. Changes and the reply,
// fail, hold and release forms give false. The line must hold at least one word.
bool sandboxLineOnlyLooks(const CommandLine& line) {
  const auto& words = line.words;
  if (words.size() == 1) return true;
  static const char* const kLooks[] = {"held", "log", "requests", "codes", "services", "help"};
  return std::find(std::begin(kLooks), std::end(kLooks), words[1]) != std::end(kLooks);
}

std::string expectRequestSynopsis() { return "expect-request TARGET [FIELD=VALUE]"; }

Console::SandboxControl sandboxSteering(const std::string& controlURL) {
  // The null result is an empty function, so a caller has to test it before calling.
  if (controlURL.empty()) return nullptr;
  // Shared, because the returned function can be copied: the copies use one control, and it lives
  // as long as the last of them.
  auto control = std::make_shared<sandbox::SandboxControl>(controlURL);
  return [control](const CommandLine& line) { return steer(*control, line); };
}

namespace {
// The running sandbox's control path (VELNORIA_SANDBOX_CONTROL_URL); empty when none is named.
std::string controlURLSetting() { return platform::Settings::value("VELNORIA_SANDBOX_CONTROL_URL"); }
}  // namespace

Console::SandboxControl sandboxSteeringFromEnvironment() {
  return sandboxSteering(controlURLSetting());
}

Console::SandboxClock sandboxClock(const std::string& controlURL) {
  // As with the steering, no URL gives an empty function that must be tested before use.
  if (controlURL.empty()) return nullptr;
  // One ClockHandOver serves every call and every copy of the returned function, so whatever it
  // keeps between calls is shared.
  auto handOver = std::make_shared<sandbox::ClockHandOver>(controlURL);
  // A sandbox that does not answer dates by its own clock; the steering commands say why.
  return [handOver](double secondsSince1970) { (void)handOver->hand(secondsSince1970); };
}

Console::SandboxClock sandboxClockFromEnvironment() {
  return sandboxClock(controlURLSetting());
}

}  // namespace velnoria
