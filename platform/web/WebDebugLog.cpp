/*
 * Sends debug lines to an installed sink or to standard error, and shortens addresses for such
 * lines.
 */
#include "platform/web/WebDebugLog.h"

#include <cstdio>

#include "platform/home/SharedObject.h"

namespace platform::web {
namespace {
auto& sinkSlot() {
  static auto& slot = SharedValue<DebugLogSink>::make();
  return slot;
}
}  // namespace

void webDebugLog(const std::string& line) {
  // The sink is called through a copy, not from inside the slot's with().
  DebugLogSink sink = sinkSlot().copy();
  if (sink) {
    sink(line);
    return;
  }
  std::fprintf(stderr, "web: %s\n", line.c_str());
}

void setWebDebugLogSink(DebugLogSink sink) {
  sinkSlot().with([&](DebugLogSink& s) { s = std::move(sink); });
}

std::string loggableURL(const std::string& url) {
  // Cuts at whichever mark comes first: "/p?id=1#top" becomes "/p".
  auto cut = url.find_first_of("?#");
  return cut == std::string::npos ? url : url.substr(0, cut);
}

}  // namespace platform::web
