/*
 * Plays the server side of a QR-code sign-in, with a test standing in for the scanning device.
 * subscribe() parks each long poll in held_ with a stream whose body is still open. Later
 * answer(), which scan() and login() use, or the expire() thread takes the poll out and finishes
 * its stream. m_ guards the channels, counts and held polls, and whoever removes a poll under it
 * is the one that ends it, so a stream is not ended twice.
 */
#include "sandbox/QRCodeLoginService.h"

#include <json/json.h>

#include <algorithm>
#include <utility>

#include "sandbox/Digests.h"
#include "sandbox/JsonText.h"
#include "sandbox/MemberService.h"
#include "sandbox/SamplePicture.h"

namespace sandbox {

namespace {

// What the handset shows as the channel's code.
const std::string& picture() { return samplePicture(); }

// The confirmation page. The user's confirmation (confirmLogin) reads the session cookies the
// handset set and reports through the callback the handset exported.
constexpr const char* kConfirmationPage = R"PAGE(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>确认登录</title></head>
<body><p>确认在电脑上登录？</p><button id="confirm" onclick="confirmLogin()">确认登录</button>
<script>
function readCookies() {
  var out = {};
  var parts = document.cookie ? document.cookie.split('; ') : [];
  for (var i = 0; i < parts.length; i++) {
    var eq = parts[i].indexOf('=');
    if (eq > 0) out[parts[i].substring(0, eq)] = parts[i].substring(eq + 1);
  }
  return out;
}
function confirmLogin() {
  var c = readCookies();
  if (c.clientsessionid && c.userid) JsCallBack.callBack(0, c.userid);
  else JsCallBack.callBack(-1, 'no session');
}
</script></body></html>)PAGE";

}  // namespace

QRCodeLoginService::QRCodeLoginService(MemberService& members) : members_(members) {
  expiry_ = std::thread([this] { expire(); });
}

QRCodeLoginService::~QRCodeLoginService() {
  std::vector<Held> held;
  {
    std::lock_guard<std::mutex> g(m_);
    stopping_ = true;
    // With the list emptied under the lock, expire() finds nothing left to finish, and the streams
    // are aborted here alone, outside the lock.
    held.swap(held_);
  }
  // Wakes expire(), which may be sleeping for up to an hour, so that the join below returns soon.
  cv_.notify_all();
  for (auto& h : held) h.stream->abort();
  expiry_.join();
}

void QRCodeLoginService::attach(ScriptedServer& listener) {
  listener.setHandler("/uuid", [this](const RecordedRequest&) {
    const std::string channel = randomHex(16);
    {
      std::lock_guard<std::mutex> g(m_);
      channels_.push_back(channel);
    }
    Json::Value v;
    v["result"] = 200;
    v["channel"] = channel;
    return reply(200, compactJson(v));
  });
  listener.setHandler("/qrlogin.png", [this](const RecordedRequest& r) {
    std::lock_guard<std::mutex> g(m_);
    if (std::find(channels_.begin(), channels_.end(), r.param("ch")) == channels_.end())
      return reply(404, "unknown channel", "text/plain");
    return reply(200, picture(), "image/png");
  });
  listener.setHandler("/sub_message", [this](const RecordedRequest& r) { return subscribe(r); });
  listener.setHandler(kPagePath, [](const RecordedRequest&) {
    return reply(200, kConfirmationPage, "text/html; charset=utf-8");
  });
}

Answer QRCodeLoginService::subscribe(const RecordedRequest& r) {
  Held h;
  h.channel = r.param("ch");
  // A missing or non-numeric value becomes 0; login() later issues its session in this type.
  h.businessType = std::atoi(r.param("business").c_str());
  // Shared by the held entry and the returned Answer, so what answer() or expire() pushes later
  // goes out on this response.
  h.stream = std::make_shared<BodyStream>();
  h.until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(kHoldSeconds));
  {
    std::lock_guard<std::mutex> g(m_);
    ++subscriptions_[h.channel];
    held_.push_back(h);
  }
  // Wakes waiting tests and also expire(), which has to take the new poll's deadline into account.
  cv_.notify_all();
  Answer a;
  a.stream = h.stream;
  return a;
}

void QRCodeLoginService::expire() {
  std::unique_lock<std::mutex> lk(m_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    // A ceiling for the sleep: with polls due in 40 s and 300 s the wait ends after 40 s, and a
    // new poll wakes the thread earlier.
    auto next = now + std::chrono::hours(1);
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->until <= now) {
        it->stream->push("{}");
        it->stream->finish();
        it = held_.erase(it);
      } else {
        next = std::min(next, it->until);
        ++it;
      }
    }
    cv_.wait_until(lk, next);
  }
}

std::vector<std::string> QRCodeLoginService::channels() {
  std::lock_guard<std::mutex> g(m_);
  return channels_;
}

std::size_t QRCodeLoginService::subscriptionCount(const std::string& channel) {
  std::lock_guard<std::mutex> g(m_);
  auto it = subscriptions_.find(channel);
  return it == subscriptions_.end() ? 0 : it->second;
}

bool QRCodeLoginService::waitForSubscriptions(const std::string& channel, std::size_t count, double seconds) {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] {
    auto it = subscriptions_.find(channel);
    return it != subscriptions_.end() && it->second >= count;
  });
}

bool QRCodeLoginService::answer(const std::string& channel, const std::string& body) {
  Held h;
  {
    std::lock_guard<std::mutex> g(m_);
    // The newest poll of the channel whose client is still there.
    auto it = std::find_if(held_.rbegin(), held_.rend(),
                           [&](const Held& x) { return x.channel == channel && !x.stream->clientLeft(); });
    if (it == held_.rend()) return false;
    h = *it;
    // base() of a reverse iterator points one element further on, hence the extra step: for the
    // last of three polls it.base() is the end, while std::next(it).base() is index 2.
    held_.erase(std::next(it).base());
  }
  h.stream->push(body);
  h.stream->finish();
  return true;
}

bool QRCodeLoginService::scan(const std::string& channel, std::uint64_t userId) {
  Json::Value v;
  v["userid"] = Json::UInt64(userId);
  v["action"] = "scan";
  return answer(channel, compactJson(v));
}

std::string QRCodeLoginService::login(const std::string& channel, std::uint64_t userId) {
  int32_t businessType = 0;
  {
    std::lock_guard<std::mutex> g(m_);
    auto it = std::find_if(held_.rbegin(), held_.rend(), [&](const Held& x) { return x.channel == channel; });
    if (it == held_.rend()) return "";
    businessType = it->businessType;
  }
  // The lock is released by now, because answer() takes the same non-recursive mutex. The session
  // is issued first since its id goes into the body; if the poll ends in between, the caller gets
  // "".
  const std::string session = members_.issueSession(userId, businessType);
  Json::Value v;
  v["userid"] = Json::UInt64(userId);
  v["clientsessionid"] = session;
  v["action"] = "login";
  return answer(channel, compactJson(v)) ? session : "";
}

}  // namespace sandbox
