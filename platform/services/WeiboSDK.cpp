/*
 * Runs a request and its answer through one shared WeiboState. sendRequest appends to a first-in,
 * first-out queue, and the authorise, refuse and cancel operations each take the oldest entry and
 * turn it into an answer URL. handleOpenURLDelegate goes the other way: it checks the URL's scheme
 * against the registered key, builds a response object from the items and performs the delegate's
 * message before it returns. A key has to be registered first, since the scheme is built from it
 * on both sides.
 */
#include "platform/services/WeiboSDK.h"

#include <deque>
#include <stdexcept>

#include "platform/home/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/services/WXApi.h"

namespace {
struct WeiboState {
  std::optional<std::string> appKey;
  bool debug = false;
  std::deque<std::shared_ptr<WBAuthorizeRequest>> pending;
};
platform::SharedValue<WeiboState>& weiboState() {
  static auto& slot = platform::SharedValue<WeiboState>::make();
  return slot;
}

// Accepts the text only when stoi consumes all of it: "-3" gives -3, while "12x" stops after two
// characters and gives -100. Empty text and numbers beyond int make stoi throw and end in -100
// too.
int statusOf(const std::string& text) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    return used == text.size() ? value : -100;
  } catch (const std::exception&) {
    return -100;  // a failure of its own kind
  }
}

// The answer to the oldest waiting request: "wb<key>://response?kind=auth&" and the items.
std::shared_ptr<NSURL> answerOldestRequest(const std::string& items) {
  // Stays empty when the lambda returns early, and that is how the refusal reaches the return
  // below as nullptr.
  std::string text;
  weiboState().with([&](WeiboState& s) {
    // Key and queue are checked before the pop, in the same with call, so a missing registration
    // leaves the waiting requests in place.
    if (!s.appKey || s.pending.empty()) return;
    s.pending.pop_front();
    text = "wb" + *s.appKey + "://response?kind=auth&" + items;
  });
  return text.empty() ? nullptr : NSURL::URLWithString(text);
}
}  // namespace

bool WeiboSDK::registerApp(const std::string& key) {
  if (key.empty()) return false;
  weiboState().with([&](WeiboState& s) { s.appKey = key; });
  return true;
}

std::optional<std::string> WeiboSDK::registeredAppKey() { return weiboState().copy().appKey; }

void WeiboSDK::enableDebugMode(bool enabled) {
  weiboState().with([&](WeiboState& s) { s.debug = enabled; });
}

bool WeiboSDK::debugMode() { return weiboState().copy().debug; }

bool WeiboSDK::sendRequest(const std::shared_ptr<WBAuthorizeRequest>& request) {
  // Journalled ahead of the null check, so a nil request leaves a trace although it is not queued.
  platform::noteStandInCall("WeiboSDK sendRequest: scope " + (request ? request->scope : std::string("(nil)")) +
                            " redirect " + (request ? request->redirectURI : std::string("(nil)")));
  if (!request) return false;
  weiboState().with([&](WeiboState& s) { s.pending.push_back(request); });
  return true;
}

bool WeiboSDK::handleOpenURLDelegate(const std::shared_ptr<NSURL>& url, const Id& delegate) {
  platform::noteStandInCall("WeiboSDK handleOpenURL: " + (url ? url->absoluteString() : std::string("(nil)")));
  const auto key = registeredAppKey();
  // The whole scheme must match: with key "123" only "wb123" is taken, and the delegate hears
  // nothing of other URLs.
  if (!url || !key || !url->scheme() || *url->scheme() != "wb" + *key) return false;
  const auto answer = clientLibraryAnswerOfURL(url);
  auto item = [&](const char* name) -> std::optional<std::string> {
    Id value = answer->objectForKey(name);
    if (!value) return std::nullopt;
    return platform::stringValue(value);
  };
  NSDictionary::Map userInfo;
  for (const auto& [name, value] : *answer) {
    // "userInfo." is nine characters long, so "userInfo.from" is stored under "from".
    if (name.rfind("userInfo.", 0) == 0) userInfo[name.substr(9)] = value;
  }
  const std::string kind = item("kind").value_or("");
  std::shared_ptr<WBBaseResponse> response;
  if (kind == "auth") {
    auto auth = std::make_shared<WBAuthorizeResponse>();
    auth->userID = item("uid");
    auth->accessToken = item("access_token");
    auth->refreshToken = item("refresh_token");
    response = auth;
  } else if (kind == "share") {
    response = std::make_shared<WBSendMessageToWeiboResponse>();
  } else {
    response = std::make_shared<WBBaseResponse>();
  }
  // A URL without a status counts as success (0), while one that does not parse becomes -100.
  response->statusCode = statusOf(item("statusCode").value_or("0"));
  response->userInfo = NSDictionary::make(std::move(userInfo));
  // A missing or silent delegate does not change the result: true means that the URL was this
  // library's.
  if (delegate && delegate->respondsToSelector(WeiboSDKDelegate::didReceiveWeiboResponse))
    delegate->performSelector(WeiboSDKDelegate::didReceiveWeiboResponse, {response});
  return true;
}

std::vector<std::shared_ptr<WBAuthorizeRequest>> WeiboSDK::pendingRequests() {
  // Held in a local so that begin and end below come from the same copy.
  const auto pending = weiboState().copy().pending;
  return {pending.begin(), pending.end()};
}

std::shared_ptr<NSURL> WeiboSDK::authoriseURL(const std::string& account, bool withRefreshToken) {
  const auto token = outsideCredential("wbtoken", account);
  // Checked before answerOldestRequest, so an account without a token does not use up a waiting
  // request.
  if (!token) return nullptr;
  std::string items = "statusCode=0&uid=" + account + "&access_token=" + *token;
  if (withRefreshToken) items += "&refresh_token=" + *outsideCredential("wbrefresh", account);
  return answerOldestRequest(items);
}

std::shared_ptr<NSURL> WeiboSDK::refuseURL() { return answerOldestRequest("statusCode=-3"); }

std::shared_ptr<NSURL> WeiboSDK::cancelURL() { return answerOldestRequest("statusCode=-4"); }

std::shared_ptr<NSURL> WeiboSDK::shareResultURL() {
  // Shares are not queued by sendRequest, so this answer leaves the pending requests untouched.
  const auto key = registeredAppKey();
  if (!key) return nullptr;
  return NSURL::URLWithString("wb" + *key + "://response?kind=share&statusCode=0");
}
