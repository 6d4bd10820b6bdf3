/*
 * Keeps two separate process-wide records: shares awaiting a URL, and the set-up with the default
 * service and posted shares. beginShare() adds an entry that handleOpenURL() later answers by
 * scheme. postShareWithPlatformName() takes a snapshot of the default service, and completeShare()
 * gives the oldest open one its outcome and tells its delegate. The halves do not meet: a URL ends
 * no posted share, and completeShare() ends no begun one. Finished entries stay in their lists.
 */
#include "platform/services/SocialSharing.h"

#include "platform/home/SharedObject.h"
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
  // A null answer is what marks the share as waiting.
  state().with([&](State& s) { s.shares.push_back({platform, returnScheme, nullptr}); });
}

bool SocialSharing::handleOpenURL(const std::shared_ptr<NSURL>& url) {
  platform::noteStandInCall("SocialSharing handleOpenURL: " + (url ? url->absoluteString() : std::string("(nil)")));
  if (!url || !url->scheme()) return false;
  // Worked out before the state is entered, so the URL is parsed even when no share turns out to
  // wait on its scheme.
  auto answer = clientLibraryAnswerOfURL(url);
  return state().with([&](State& s) {
    for (auto& share : s.shares) {
      // One URL answers one share: if two wait on the same scheme, the older takes the first URL
      // and the other keeps waiting. An answered share is passed over, so a further URL with no
      // waiter returns false.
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

// A snapshot: answers that arrive later do not show in the returned list.
std::vector<SocialSharing::Share> SocialSharing::shares() { return state().copy().shares; }

// ---- the share half

namespace {
// posted and postedDelegates run in parallel: entry i of one belongs to entry i of the other, so
// they must grow together.
struct ShareState {
  std::optional<std::string> appKey;
  std::optional<SocialSharing::WeChatHandler> wechat;
  std::optional<SocialSharing::QQHandler> qq;
  bool supportWebView = false;
  std::optional<std::string> sinaRedirect;
  SocialSharing::ShareService service;
  std::vector<SocialSharing::PostedShare> posted;
  std::vector<WeakId> postedDelegates;  // beside `posted`: who hears each share's end
};
platform::SharedValue<ShareState>& shareState() {
  static auto& slot = platform::SharedValue<ShareState>::make();
  return slot;
}
// These texts are also what the delegate receives as "result", so changing one changes the message
// as well as the journal.
const char* outcomeText(SocialSharing::Outcome outcome) {
  switch (outcome) {
    case SocialSharing::Outcome::Ok:
      return "ok";
    case SocialSharing::Outcome::Cancel:
      return "cancel";
    case SocialSharing::Outcome::Fail:
      return "fail";
  }
  // Reached only by a value outside the enumeration, which is reported as a failure.
  return "fail";
}
}  // namespace

void SocialSharing::setAppKey(const std::string& appKey) {
  // The journal line leaves the key's value out.
  platform::noteStandInCall("SocialSharing setAppKey:");
  shareState().with([&](ShareState& s) { s.appKey = appKey; });
}

std::optional<std::string> SocialSharing::appKey() { return shareState().copy().appKey; }

void SocialSharing::setWXAppIdAppSecretUrl(const std::string& appId, const std::string& appSecret,
                                           const std::string& url) {
  platform::noteStandInCall("SocialSharing setWXAppId:appSecret:url: " + appId + " " + url);
  shareState().with([&](ShareState& s) { s.wechat = WeChatHandler{appId, appSecret, url}; });
}

std::optional<SocialSharing::WeChatHandler> SocialSharing::wechatHandler() { return shareState().copy().wechat; }

void SocialSharing::setQQWithAppIdAppKeyUrl(const std::string& appId, const std::string& appKey,
                                            const std::string& url) {
  platform::noteStandInCall("SocialSharing setQQWithAppId:appKey:url: " + url);
  // Takes over the web view flag as it stands, so setSupportWebView() works whether it is called
  // before or after this.
  shareState().with([&](ShareState& s) { s.qq = QQHandler{appId, appKey, url, s.supportWebView}; });
}

void SocialSharing::setSupportWebView(bool support) {
  shareState().with([&](ShareState& s) {
    // Stored twice: in the state for a handler set later, and below in a handler that already
    // exists.
    s.supportWebView = support;
    if (s.qq) s.qq->supportWebView = support;
  });
}

std::optional<SocialSharing::QQHandler> SocialSharing::qqHandler() { return shareState().copy().qq; }

void SocialSharing::openNewSinaSSOWithRedirectURL(const std::string& redirectURL) {
  platform::noteStandInCall("SocialSharing openNewSinaSSOWithRedirectURL: " + redirectURL);
  shareState().with([&](ShareState& s) { s.sinaRedirect = redirectURL; });
}

std::optional<std::string> SocialSharing::sinaRedirectURL() { return shareState().copy().sinaRedirect; }

void SocialSharing::setDefaultShareText(const std::string& text) {
  shareState().with([&](ShareState& s) { s.service.text = text; });
}

void SocialSharing::setDefaultShareImage(const Id& image) {
  shareState().with([&](ShareState& s) { s.service.image = image; });
}

void SocialSharing::setDefaultShareDelegate(const Id& delegate) {
  // Affects only shares posted from now on; those already posted keep the delegate recorded with
  // them.
  shareState().with([&](ShareState& s) { s.service.delegate = delegate; });
}

SocialSharing::ShareService SocialSharing::defaultShareService() { return shareState().copy().service; }

void SocialSharing::postShareWithPlatformName(const std::string& platformName, const Id& presenter) {
  platform::noteStandInCall("SocialSharing postShare: " + platformName);
  // Both lists grow within one access, so no other thread can see a share without its delegate
  // entry.
  shareState().with([&](ShareState& s) {
    // Text and image are taken now, so a later change of the defaults does not alter this share.
    // The empty outcome marks it as waiting.
    s.posted.push_back({platformName, s.service.text, s.service.image, presenter, std::nullopt});
    s.postedDelegates.push_back(s.service.delegate);
  });
}

bool SocialSharing::completeShare(Outcome outcome) {
  std::optional<std::string> platformName;
  WeakId delegate;
  shareState().with([&](ShareState& s) {
    for (std::size_t i = 0; i < s.posted.size(); ++i) {
      // The list is in posting order, so the first entry without an outcome is the oldest: with
      // outcomes ok, none, none, index 1 is ended.
      if (s.posted[i].outcome) continue;
      s.posted[i].outcome = outcome;
      platformName = s.posted[i].platformName;
      // Copied out with the name, because the delegate is told after the access ends, when the
      // lists may already have grown.
      delegate = s.postedDelegates[i];
      return;
    }
  });
  // The name doubles as the found mark; being an optional, it counts as found even when the text
  // is empty.
  if (!platformName) return false;
  platform::noteStandInCall(std::string("SocialSharing share ended: ") + outcomeText(outcome));
  // Told outside the lock: the delegate may share again.
  if (auto d = delegate.lock(); d && d->respondsToSelector(kDidFinishShare))
    d->performSelector(kDidFinishShare, {NSDictionary::make({{"platform", NSString::make(*platformName)},
                                                             {"result", NSString::make(outcomeText(outcome))}})});
  // True even if the delegate is gone or does not respond, since the outcome has been recorded
  // either way.
  return true;
}

// Returns a copy without the delegates, which stay internal to the state.
std::vector<SocialSharing::PostedShare> SocialSharing::postedShares() { return shareState().copy().posted; }
