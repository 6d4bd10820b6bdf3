#include "platform/ui/ScreenChanges.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/core/ThreadChecks.h"
#include "platform/home/SharedObject.h"

namespace platform::ui {
namespace {

struct Observers {
  std::uint64_t nextToken = 1;
  std::vector<std::pair<std::uint64_t, ScreenChangeObserver>> list;
};

Observers& observers() {
  static auto& slot = platform::SharedValue<Observers>::make();
  return slot.unlocked();
}

}  // namespace

std::uint64_t observeScreenChanges(ScreenChangeObserver observer) {
  platform::assertMainThread();
  auto& o = observers();
  const std::uint64_t token = o.nextToken++;
  o.list.emplace_back(token, std::move(observer));
  return token;
}

void stopObservingScreenChanges(std::uint64_t token) {
  platform::assertMainThread();
  auto& list = observers().list;
  std::erase_if(list, [token](const auto& entry) { return entry.first == token; });
}

namespace {
void tell(const ScreenChange& change) {
  platform::assertMainThread();
  if (observers().list.empty()) return;
  // A copy: an observer may stop observing while it is told.
  const auto list = observers().list;
  for (const auto& [token, observer] : list)
    if (observer) observer(change);
}
}  // namespace

void tellScreenChange(ScreenChangeKind kind, const std::shared_ptr<UIView>& view) { tell({kind, view, {}}); }

void tellRefusal(const char* refuser, const std::string& refusal) {
  platform::assertMainThread();
  // Whoever observes the screen shows the refusal; with nobody to tell, the error stream has it.
  if (observers().list.empty()) std::fprintf(stderr, "%s: cannot %s\n", refuser, refusal.c_str());
  tell({ScreenChangeKind::Refused, nullptr, refusal});
}

}  // namespace platform::ui
