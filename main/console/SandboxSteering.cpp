#include "main/console/SandboxSteering.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/SandboxControl.h"

namespace velnoria {

namespace {
const char* kUsage = "usage: sandbox KEY=VALUE ... | sandbox reply PATH BODY | sandbox fail PATH N [HOW]";

// What a call answered, failures as the console's one-line errors.
std::string shown(const sandbox::ControlResult& result) {
  return result ? result.text : "error: " + result.text;
}

std::string steer(const sandbox::SandboxControl& control, const std::vector<std::string>& words) {
  if (words.empty()) return shown(control.setState({}));
  if (words[0] == "reply") {
    if (words.size() != 3) return std::string("error: ") + kUsage;
    return shown(control.queueReply(words[1], words[2]));
  }
  if (words[0] == "fail") {
    if (words.size() < 3 || words.size() > 4) return std::string("error: ") + kUsage;
    char* end = nullptr;
    long n = std::strtol(words[2].c_str(), &end, 10);
    if (end == words[2].c_str() || *end != '\0' || n < 1 || n > 1000) {
      return "error: N must be a count from 1 to 1000, not \"" + words[2] + "\"";
    }
    return shown(words.size() == 4 ? control.queueFailures(words[1], static_cast<int>(n), words[3])
                                   : control.queueFailures(words[1], static_cast<int>(n)));
  }
  if (words[0] == "log") return shown(control.requestLog(words.size() > 1 ? words[1] : ""));
  std::map<std::string, std::string> values;
  for (const std::string& word : words) {
    size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) return "error: \"" + word + "\" is not KEY=VALUE; " + kUsage;
    values[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return shown(control.setState(values));
}
}  // namespace

Console::SandboxControl sandboxSteering(const std::string& controlURL) {
  if (controlURL.empty()) return nullptr;
  auto control = std::make_shared<sandbox::SandboxControl>(controlURL);
  return [control](const std::vector<std::string>& words) { return steer(*control, words); };
}

Console::SandboxControl sandboxSteeringFromEnvironment() {
  return sandboxSteering(sandbox::SandboxControl::urlFromEnvironment());
}

}  // namespace velnoria
