/*
 * Plays both ends of the exchange between the application and WeChat around one shared
 * Registration. Requests from the application are queued there once an id is registered, and the
 * answer operations take the oldest one and build the URL that settles it. Building a URL delivers
 * nothing: the driver must pass it on until it reaches handleOpenURLDelegate, which parses it and
 * calls the delegate. Sign-in and pay requests wait in separate queues, so answering one kind
 * never uses up the other.
 */
#include "platform/services/WXApi.h"

#include <deque>
#include <stdexcept>
#include <sstream>

#include "platform/home/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/core/StandInJournal.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/services/PayChannels.h"

namespace {
// A pay request is stored twice: in sent, which keeps the full history, and in pendingPays, which
// loses it once answered. The refuses flag affects sendReq but not sign-in requests.
struct Registration {
  std::optional<std::string> appId;
  std::optional<std::string> description;
  std::deque<std::shared_ptr<SendAuthReq>> pending;
  std::vector<std::shared_ptr<BaseReq>> sent;
  std::deque<std::shared_ptr<PayReq>> pendingPays;
  bool refuses = false;
};
platform::SharedValue<Registration>& registration() {
  static auto& slot = platform::SharedValue<Registration>::make();
  return slot;
}

// The whole text must be a number: "-2" gives -2, while "12x" stops after two characters and gives
// the fallback. Empty text and values too large for an int give the fallback too.
int intOf(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    return used == text.size() ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

// The oldest waiting request's answer: "<id>://oauth?" and the items, with its state.
std::shared_ptr<NSURL> answerOldest(const std::string& items) {
  // Stays empty when there is no registration or no waiting request, which is how the return below
  // knows to give nullptr.
  std::string text;
  registration().with([&](Registration& r) {
    if (!r.appId || r.pending.empty()) return;
    const auto req = r.pending.front();
    r.pending.pop_front();
    text = *r.appId + "://oauth?" + items + "&state=" + outsideQueryValue(req->state);
  });
  return text.empty() ? nullptr : NSURL::URLWithString(text);
}
// WeChat's own text for a pay result that is not a success.
std::string payErrorText(int errCode) {
  // In order, the texts say: payment cancelled, sending failed, authorisation failed, not
  // supported by WeChat, and payment failed for any other code. They end up in the response's
  // errStr.
  switch (errCode) {
    case -2: return "用户取消支付";
    case -3: return "发送失败";
    case -4: return "授权失败";
    case -5: return "微信不支持";
    default: return "支付失败";
  }
}
}  // namespace

std::shared_ptr<NSDictionary> clientLibraryAnswerOfURL(const std::shared_ptr<NSURL>& url) {
  NSDictionary::Map items;
  if (!url) return NSDictionary::make(std::move(items));
  // Stored before the query is read, so a query item that is itself called "type" replaces the
  // host.
  if (url->host()) items["type"] = NSString::make(*url->host());
  std::istringstream query(url->query().value_or(""));
  for (std::string item; std::getline(query, item, '&');) {
    if (item.empty()) continue;
    // Splits at the first "=", so "a=b=c" gives key "a" and value "b=c". An item without "="
    // becomes a key with an empty value, and when a key comes twice the last value stays.
    const auto eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    // Decoding comes after splitting, so "b=x%26y" yields "x&y" and is not cut at the encoded "&".
    // Where decoding gives no result, the raw text is kept.
    items[platform::path::removingPercentEncoding(key).value_or(key)] = NSString::make(platform::path::removingPercentEncoding(value).value_or(value));
  }
  return NSDictionary::make(std::move(items));
}

// An empty id is refused and leaves an earlier registration as it was. Registering again replaces
// the id and description but keeps the queued requests, whose answers then use the new id.
bool WXApi::registerAppWithDescription(const std::string& appId, const std::string& description) {
  platform::noteStandInCall("WXApi registerApp: " + appId + " withDescription: " + description);
  if (appId.empty()) return false;
  registration().with([&](Registration& r) {
    r.appId = appId;
    r.description = description;
  });
  return true;
}

std::optional<std::string> WXApi::registeredAppId() { return registration().copy().appId; }
std::optional<std::string> WXApi::registeredDescription() { return registration().copy().description; }

bool WXApi::handleOpenURLDelegate(const std::shared_ptr<NSURL>& url, const Id& delegate) {
  platform::noteStandInCall("WXApi handleOpenURL: " + (url ? url->absoluteString() : std::string("(nil)")));
  const auto appId = registeredAppId();
  if (!url || !appId || !url->scheme() || *url->scheme() != *appId) return false;
  const auto answer = clientLibraryAnswerOfURL(url);
  auto item = [&](const char* key) { return platform::stringValue(answer->objectForKey(key)); };
  // Taken from the URL itself and not from the "type" item, which the query could have replaced.
  const std::string host = url->host().value_or("");
  std::shared_ptr<BaseResp> resp;
  if (host == "oauth") {
    auto auth = std::make_shared<SendAuthResp>();
    auth->code = item("code");
    auth->state = item("state");
    resp = auth;
  } else if (host == "pay") {
    auto pay = std::make_shared<PayResp>();
    pay->returnKey = item("returnKey");
    resp = pay;
  } else {
    resp = std::make_shared<BaseResp>();
  }
  // errCode and errStr belong to the base class, so they are filled once here for all three kinds
  // of response.
  resp->errCode = intOf(item("errCode"), 0);
  resp->errStr = item("errStr");
  if (delegate && delegate->respondsToSelector(WXApiDelegate::onResp))
    delegate->performSelector(WXApiDelegate::onResp, {resp});
  // True means the URL was for this application, even when the delegate is null or does not
  // respond to onResp.
  return true;
}

bool WXApi::isWXAppInstalled() {
  // The application object is above this layer; the device state lists the installed schemes.
  return false;
}

bool WXApi::isWXAppSupportApi() { return isWXAppInstalled(); }

// The view controller and delegate arguments are not used: the answer goes to whichever delegate
// is given to handleOpenURLDelegate. The request is kept by pointer, so its state is read when it
// is answered, not now.
bool WXApi::sendAuthReqViewControllerDelegate(const std::shared_ptr<SendAuthReq>& req, const Id&, const Id&) {
  platform::noteStandInCall("WXApi sendAuthReq: scope " + (req ? req->scope : std::string("(nil)")) + " state " +
                            (req ? req->state : std::string("(nil)")));
  if (!req) return false;
  return registration().with([&](Registration& r) {
    if (!r.appId) return false;
    r.pending.push_back(req);
    return true;
  });
}

std::vector<std::shared_ptr<SendAuthReq>> WXApi::pendingAuthRequests() {
  const auto pending = registration().copy().pending;
  return {pending.begin(), pending.end()};
}

// The credential is fetched before the queue is touched, so an account name that yields none
// leaves the oldest request waiting.
std::shared_ptr<NSURL> WXApi::authoriseURL(const std::string& account) {
  const auto code = outsideCredential("wxcode", account);
  if (!code) return nullptr;
  return answerOldest("errCode=0&code=" + *code);
}

std::shared_ptr<NSURL> WXApi::refuseURL() { return answerOldest("errCode=-4"); }

std::shared_ptr<NSURL> WXApi::cancelURL() { return answerOldest("errCode=-2"); }

// Independent of sendReq: it takes no request from the queue, confirms no order and adds no
// errStr.
std::shared_ptr<NSURL> WXApi::payResultURL(int errCode) {
  const auto appId = registeredAppId();
  if (!appId) return nullptr;
  return NSURL::URLWithString(*appId + "://pay/?errCode=" + std::to_string(errCode) + "&returnKey=");
}

bool WXApi::sendReq(const std::shared_ptr<BaseReq>& req) {
  std::string line = "WXApi sendReq: ";
  if (auto pay = cast<PayReq>(req)) line += "pay " + pay->prepayId;
  else if (cast<OpenWebviewReq>(req)) line += "open web page";
  else line += req ? "request" : "(nil)";
  // Noted before the checks, so a refused or null request still shows in the journal.
  platform::noteStandInCall(line);
  if (!req) return false;
  return registration().with([&](Registration& r) {
    if (!r.appId || r.refuses) return false;
    r.sent.push_back(req);
    // Pay requests alone wait for an answer; a web page request is recorded in sent and nothing
    // more.
    if (auto pay = cast<PayReq>(req)) r.pendingPays.push_back(pay);
    return true;
  });
}

std::vector<std::shared_ptr<BaseReq>> WXApi::sentRequests() { return registration().copy().sent; }

void WXApi::setRefusesRequests(bool refuses) {
  registration().with([&](Registration& r) { r.refuses = refuses; });
}

std::size_t WXApi::waitingPayments() {
  std::size_t n = 0;
  registration().with([&](Registration& r) { n = r.pendingPays.size(); });
  return n;
}

// With errCode -2 the result is "<id>://pay/?errCode=-2&errStr=...&returnKey="; with 0 the errStr
// item is left out. The request leaves the queue whatever the code, so a failed payment cannot be
// answered a second time.
std::shared_ptr<NSURL> WXApi::answerPayURL(int errCode) {
  std::shared_ptr<PayReq> pay;
  std::string appId;
  registration().with([&](Registration& r) {
    if (!r.appId || r.pendingPays.empty()) return;
    pay = r.pendingPays.front();
    r.pendingPays.pop_front();
    // Copied together with the request, so the URL uses the id registered at the moment the
    // request was taken.
    appId = *r.appId;
  });
  if (!pay) return nullptr;
  // WeChat's server tells the operator before WeChat returns to the application.
  if (errCode == 0)
    // Not taken now: it is posted again on its own schedule until it is.
    (void)platform::paychannels::confirmChannelPayment({{"prepayid", pay->prepayId}, {"payway", "weixin_app"}});
  std::string items = "errCode=" + std::to_string(errCode);
  if (errCode != 0) items += "&errStr=" + outsideQueryValue(payErrorText(errCode));
  return NSURL::URLWithString(appId + "://pay/?" + items + "&returnKey=");
}
