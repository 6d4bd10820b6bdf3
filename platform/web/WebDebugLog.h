#pragma once
// The web engine's debug log: page scripts' console.log, script errors, budget stops and load
// steps. Lines go to standard error unless a sink is installed (tests read them). Nothing here
// writes a cookie value or a query string: callers pass addresses through loggableURL.
#include <functional>
#include <string>

namespace platform::web {

using DebugLogSink = std::function<void(const std::string& line)>;

// Writes one line (no trailing line break) to the sink in force.
void webDebugLog(const std::string& line);
// Installs a sink for the process (null: standard error again). Reset when a test ends.
void setWebDebugLogSink(DebugLogSink sink);

// An address as log lines show it: scheme, host, port and path, without query or fragment
// (queries of the operator's pages carry session ids).
std::string loggableURL(const std::string& url);

}  // namespace platform::web
