#include "platform/services/SocialSharing.h"

#include "platform/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/services/WXApi.h"
#include "platform/core/StandInJournal.h"

namespace {
struct State {
  std::vector<SocialSharing::Share> shares;
  std::size_t becameActive = 0;
};
platform::SharedValue<State>& state() {
  static auto& slot = platform::SharedValue<State>::make();
  return slot;
}
}  // namespace

void SocialSharing::beginShare(const std::string& platform, const std::string& returnScheme) {
  state().with([&](State& s) { s.shares.push_back({platform, returnScheme, nullptr}); });
}

bool SocialSharing::handleOpenURL(const std::shared_ptr<NSURL>& url) {
  platform::noteStandInCall("SocialSharing handleOpenURL: " + (url ? url->absoluteString() : std::string("(nil)")));
  if (!url || !url->scheme()) return false;
  auto answer = clientLibraryAnswerOfURL(url);
  return state().with([&](State& s) {
    for (auto& share : s.shares) {
      if (!share.answer && share.returnScheme == *url->scheme()) {
        share.answer = answer;
        return true;
      }
    }
    return false;
  });
}

void SocialSharing::applicationDidBecomeActive() {
  platform::noteStandInCall("SocialSharing applicationDidBecomeActive");
  state().with([](State& s) { ++s.becameActive; });
}

std::size_t SocialSharing::becameActiveCount() { return state().copy().becameActive; }

std::vector<SocialSharing::Share> SocialSharing::shares() { return state().copy().shares; }
