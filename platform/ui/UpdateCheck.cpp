// Compiled into platform_ui: the offer of a newer version is an alert.
#include "platform/ui/UpdateCheck.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSURL.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/DeviceState.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/core/StandInJournal.h"

namespace {

// The alert's delegate: its other button opens the store's page of the application.
class UpdateOffer : public UIAlertViewDelegate {
 public:
  void alertViewClickedButtonAtIndex(UIAlertView& alert, std::int64_t index) override {
    // Any index but the cancel button's opens the store.
    if (index == alert.cancelButtonIndex()) return;
    // Built by appending: GCC 12 under ThreadSanitizer takes the chained + for an overflow.
    std::string page = "https://";
    page += kStoreWebHost;
    page += "/app";
    UIApplication::sharedApplication()->openURL(NSURL::URLWithString(page));
  }
};

// One object without state serves as the delegate of every offer.
platform::SharedObject<UpdateOffer>& offer() {
  static auto& slot = platform::SharedObject<UpdateOffer>::make();
  return slot;
}

std::vector<long> parts(const std::string& version) {
  std::vector<long> out;
  std::istringstream in(version);
  // Numbers are read from the leading digits of each piece: "3.10" gives {3, 10}, "2b" gives 2,
  // and a piece without digits gives 0.
  for (std::string p; std::getline(in, p, '.');) out.push_back(std::strtol(p.c_str(), nullptr, 10));
  return out;
}

}  // namespace

bool UpdateCheck::isNewerVersion(const std::string& candidate, const std::string& current) {
  auto a = parts(candidate), b = parts(current);
  // The shorter list is filled with zeros, so "3.1" and "3.1.0" compare equal and neither is
  // newer. The lists then compare number by number from the left: {3, 10} is above {3, 9}, though
  // as text "3.10" would sort first.
  a.resize(std::max(a.size(), b.size()), 0);
  b.resize(a.size(), 0);
  return a > b;
}

void UpdateCheck::checkUpdateWithTitles(const std::string& title, const std::string& cancelTitle,
                                        const std::string& otherTitle, const std::string& appKey,
                                        const std::string& channel) {
  platform::assertMainThread();
  platform::noteStandInCall("UpdateCheck checkUpdateWithTitle: " + title + " cancel: " + cancelTitle + " other: " +
                            otherTitle + " appKey: " + appKey + " channel: " + channel);
  const auto store = platform::device::DeviceState::setting("VELNORIA_STORE_VERSION");
  const std::string current = platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
  // A bundle without a version counts as "0", so a store version of "1.0" is offered to it.
  if (!store || !isNewerVersion(*store, current.empty() ? "0" : current)) return;
  const std::string version = *store;
  // The titles and the version are captured by value because the block runs after this call has
  // returned, when the caller's strings may be gone.
  platform::DispatchQueue::main().async([title, cancelTitle, otherTitle, version] {
    auto alert = std::make_shared<UIAlertView>(title, version, offer().get(), cancelTitle,
                                               std::vector<std::string>{otherTitle});
    alert->show();
  });
}
