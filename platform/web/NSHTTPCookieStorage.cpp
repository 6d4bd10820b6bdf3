/*
 * Keeps cookies in one list, read from a JSON file at first use and written back when persistent
 * ones change. The public calls that touch the list take lock_, call loadLocked and then work
 * through the Locked helpers, which expect the lock to be held already. cookies_ stays ordered by
 * creation time, oldest first; eviction and the order of answers rest on that. Changes set
 * unsaved_, and settleLocked turns it into a single write once no WriteBatch is open.
 */
#include "platform/web/NSHTTPCookieStorage.h"

#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/home/AppHome.h"
#include "platform/home/AtomicFile.h"
#include "platform/home/SharedObject.h"
#include "platform/json/JsonReader.h"
#include "platform/core/Clock.h"
#include "platform/web/WebDebugLog.h"
#include "platform/web/WebURL.h"

namespace {
// Compared with the size stat reports before the file is read into memory; the bound is 4,194,304
// bytes.
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

bool hostsRelated(const std::string& a, const std::string& b) {
  return platform::web::cookieDomainMatches(a, b) || platform::web::cookieDomainMatches(b, a);
}
}  // namespace

std::shared_ptr<NSHTTPCookieStorage> NSHTTPCookieStorage::sharedHTTPCookieStorage() {
  static auto& slot = platform::SharedObject<NSHTTPCookieStorage>::make();
  return slot.get();
}

NSHTTPCookieStorage::NSHTTPCookieStorage() = default;

std::string NSHTTPCookieStorage::storagePath() { return platform::AppHome::library() + "/Cookies/Cookies.json"; }

NSHTTPCookieAcceptPolicy NSHTTPCookieStorage::cookieAcceptPolicy() const {
  std::lock_guard<std::mutex> g(lock_);
  return policy_;
}

void NSHTTPCookieStorage::setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy) {
  std::lock_guard<std::mutex> g(lock_);
  policy_ = policy;
}

void NSHTTPCookieStorage::loadLocked() {
  if (loaded_) return;
  // Set before reading, so a missing or unreadable file is tried once and not again on each later
  // call.
  loaded_ = true;
  const std::string path = storagePath();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  // Moving the file aside frees the path, so the next save does not write over the unreadable
  // content.
  auto unreadable = [&](const std::string& why) {
    platform::web::webDebugLog("cookies: " + path + " is unreadable (" + why + "); starting empty");
    if (!platform::moveFileAside(path)) platform::web::webDebugLog("cookies: " + path + " could not be set aside");
  };
  if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) return unreadable("too large");
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  Json::Value root;
  std::string err;
  if (!platform::json::read(bytes, root, {.maxDepth = 16}, &err) || !root.isArray())
    return unreadable(err.empty() ? "not a list" : err);
  const double now = platform::Clock::current().now();
  for (const auto& v : root) {
    // The object test comes first because looking up a member by name is valid only on an object.
    // A bad entry is skipped alone; the rest of the list still loads. "expires" is required since
    // saveLocked writes no session cookies.
    if (!v.isObject() || !v["name"].isString() || !v["value"].isString() || !v["domain"].isString() ||
        !v["path"].isString() || !v["expires"].isNumeric())
      continue;
    auto c = std::make_shared<NSHTTPCookie>();
    c->name_ = v["name"].asString();
    c->value_ = v["value"].asString();
    c->domain_ = v["domain"].asString();
    c->path_ = v["path"].asString();
    // Without a flag the cookie counts as host-only, the narrower reading, so it is not sent to
    // subdomains.
    c->hostOnly_ = v["hostOnly"].isBool() ? v["hostOnly"].asBool() : true;
    c->secure_ = v["secure"].isBool() && v["secure"].asBool();
    c->httpOnly_ = v["httpOnly"].isBool() && v["httpOnly"].asBool();
    c->version_ = v["version"].isInt64() ? v["version"].asInt64() : 0;
    c->creation_ = v["created"].isNumeric() ? v["created"].asDouble() : now;
    c->expires_ = v["expires"].asDouble();
    if (c->name_.empty() || c->domain_.empty() || c->path_.empty() || c->isExpiredAt(now)) continue;
    cookies_.push_back(c);
  }
  // storeLocked finds its insertion place by binary search, which needs ascending creation times
  // whatever order the file had.
  std::stable_sort(cookies_.begin(), cookies_.end(),
                   [](const auto& a, const auto& b) { return a->creation_ < b->creation_; });
}

NSHTTPCookieStorage::WriteBatch::WriteBatch(std::shared_ptr<NSHTTPCookieStorage> storage) : storage_(std::move(storage)) {
  if (!storage_) return;
  // The count shares lock_ with the cookies, so a write is either settled before the batch opens
  // or held back by it. A batch on a null storage does nothing.
  std::lock_guard<std::mutex> g(storage_->lock_);
  ++storage_->openBatches_;
}

NSHTTPCookieStorage::WriteBatch::~WriteBatch() {
  if (!storage_) return;
  std::lock_guard<std::mutex> g(storage_->lock_);
  --storage_->openBatches_;
  // Writes what piled up if this was the last open batch. The guard lets go of lock_ before the
  // member storage_ is released, so the mutex outlives its use here.
  storage_->settleLocked();
}

void NSHTTPCookieStorage::settleLocked() {
  // With two batches open and three cookies set, this returns early each time; ending the first
  // batch leaves the count at 1, ending the second brings it to 0 and the file is written once.
  if (!unsaved_ || openBatches_ > 0) return;
  unsaved_ = false;
  saveLocked();
}

// Rewrites the whole file from cookies_; there is no partial update. A failure is logged and the
// cookies stay in memory.
void NSHTTPCookieStorage::saveLocked() {
  Json::Value root(Json::arrayValue);
  for (const auto& c : cookies_) {
    if (c->isSessionOnly()) continue;
    Json::Value v;
    v["name"] = c->name_;
    v["value"] = c->value_;
    v["domain"] = c->domain_;
    v["hostOnly"] = c->hostOnly_;
    v["path"] = c->path_;
    // expires_ holds a value here, since session cookies were skipped above.
    v["expires"] = *c->expires_;
    v["secure"] = c->secure_;
    v["httpOnly"] = c->httpOnly_;
    v["version"] = static_cast<Json::Int64>(c->version_);
    v["created"] = c->creation_;
    root.append(v);
  }
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = true;
  const std::string path = storagePath();
  if (!platform::AppHome::ensureFolder(platform::AppHome::library() + "/Cookies") ||
      !platform::writeFileAtomically(path, Json::writeString(w, root), 0600))
    platform::web::webDebugLog("cookies: cannot write " + path);
}

void NSHTTPCookieStorage::pruneLocked(double now) {
  bool persistentGone = false;
  // remove_if keeps the order of the cookies that remain, which storeLocked's binary search relies
  // on.
  cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(),
                                [&](const auto& c) {
                                  // Session cookies have no expiry and are never gone here, so
                                  // each removal is of a persistent cookie and changes the file.
                                  bool gone = c->isExpiredAt(now);
                                  persistentGone |= gone;
                                  return gone;
                                }),
                 cookies_.end());
  unsaved_ |= persistentGone;
  settleLocked();
}

// Replaces, inserts and evicts in the list but does not write; callers follow with settleLocked,
// so a reply with many cookies costs one write at most.
void NSHTTPCookieStorage::storeLocked(const std::shared_ptr<NSHTTPCookie>& cookie, bool fromScript) {
  const double now = platform::Clock::current().now();
  auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const auto& c) { return c->sameKey(*cookie); });
  // The file changes if the new cookie, the replaced one or an evicted one is persistent. A
  // session cookie replacing a persistent one counts too, as its old entry must leave the file.
  bool persistentChanged = !cookie->isSessionOnly();
  if (same != cookies_.end()) {
    // A script may not replace what only HTTP may set.
    if (fromScript && (*same)->httpOnly_) return;
    persistentChanged |= !(*same)->isSessionOnly();
    // The replacement takes over the older creation time, so it keeps its place in the order. This
    // changes the caller's own cookie object, which is also the one stored.
    cookie->creation_ = (*same)->creation_;
    cookies_.erase(same);
  }
  // An expired cookie has by now removed its namesake and is not inserted, which is how a server
  // deletes a cookie.
  if (!cookie->isExpiredAt(now)) {
    // Keep the order of making: the replaced cookie's place is its creation time.
    auto at = std::upper_bound(cookies_.begin(), cookies_.end(), cookie->creation_,
                               [](double t, const auto& c) { return t < c->creation_; });
    cookies_.insert(at, cookie);
    // Bounds: the oldest cookies of the domain, then of all, make room.
    auto count = std::count_if(cookies_.begin(), cookies_.end(),
                               [&](const auto& c) { return c->domain_ == cookie->domain_; });
    // Walks from the oldest. With 51 cookies for the domain one is erased and count falls to 50,
    // ending the loop. The cookie just stored is passed over even if its inherited creation time
    // makes it the oldest.
    for (auto it = cookies_.begin(); count > static_cast<long>(kMaxCookiesPerDomain) && it != cookies_.end();) {
      if ((*it)->domain_ == cookie->domain_ && *it != cookie) {
        persistentChanged |= !(*it)->isSessionOnly();
        it = cookies_.erase(it);
        --count;
      } else {
        ++it;
      }
    }
    // The front is the oldest cookie of all domains, thanks to the order of the list.
    while (cookies_.size() > kMaxCookies) {
      persistentChanged |= !cookies_.front()->isSessionOnly();
      cookies_.erase(cookies_.begin());
    }
  }
  unsaved_ |= persistentChanged;
}

std::vector<std::shared_ptr<NSHTTPCookie>> NSHTTPCookieStorage::cookies() {
  std::lock_guard<std::mutex> g(lock_);
  loadLocked();
  pruneLocked(platform::Clock::current().now());
  // The vector is a copy, but it points to the stored cookie objects themselves.
  return cookies_;
}

std::vector<std::shared_ptr<NSHTTPCookie>> NSHTTPCookieStorage::cookiesForURL(const std::string& url) {
  std::vector<std::shared_ptr<NSHTTPCookie>> out;
  auto u = platform::web::WebURL::parse(url);
  if (!u || !u->isHTTP()) return out;
  std::lock_guard<std::mutex> g(lock_);
  loadLocked();
  pruneLocked(platform::Clock::current().now());
  for (const auto& c : cookies_)
    if (c->matchesURL(u->scheme, u->host, u->path)) out.push_back(c);
  // The sort is stable, so equal path lengths keep their creation order: "/" made first, "/shop"
  // second and "/" third come out as "/shop", first, third.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->path_.size() > b->path_.size(); });
  return out;
}

void NSHTTPCookieStorage::setCookie(const std::shared_ptr<NSHTTPCookie>& cookie) {
  if (!cookie) return;
  std::lock_guard<std::mutex> g(lock_);
  loadLocked();
  // Only Never is applied here; the main document rule needs addresses, which this call does not
  // have.
  if (policy_ == NSHTTPCookieAcceptPolicyNever) return;
  storeLocked(cookie, false);
  settleLocked();
}

void NSHTTPCookieStorage::deleteCookie(const std::shared_ptr<NSHTTPCookie>& cookie) {
  if (!cookie) return;
  std::lock_guard<std::mutex> g(lock_);
  loadLocked();
  // Found by key, not by pointer, so a separately made cookie with the same name, domain and path
  // deletes the stored one.
  auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const auto& c) { return c->sameKey(*cookie); });
  if (it == cookies_.end()) return;
  // Read before the erase, which invalidates the iterator.
  unsaved_ |= !(*it)->isSessionOnly();
  cookies_.erase(it);
  settleLocked();
}

void NSHTTPCookieStorage::setCookiesForURLMainDocumentURL(const std::vector<std::shared_ptr<NSHTTPCookie>>& cookies,
                                                          const std::string& url, const std::string& mainDocumentURL) {
  auto u = platform::web::WebURL::parse(url);
  if (!u || !u->isHTTP()) return;
  std::lock_guard<std::mutex> g(lock_);
  loadLocked();
  if (policy_ == NSHTTPCookieAcceptPolicyNever) return;
  // An empty main document address skips this test; one that does not parse refuses the whole set.
  if (policy_ == NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain && !mainDocumentURL.empty()) {
    auto main = platform::web::WebURL::parse(mainDocumentURL);
    if (!main || !hostsRelated(u->host, main->host)) return;
  }
  for (const auto& c : cookies) {
    if (!c) continue;
    // Never a cookie for another host or for a domain the host does not belong to.
    bool belongs = c->hostOnly_ ? c->domain_ == u->host
                                : platform::web::cookieDomainMatches(u->host, c->domain_) &&
                                      !platform::web::isPublicSuffix(c->domain_);
    if (!belongs) {
      platform::web::webDebugLog("cookies: " + u->host + " may not set cookie \"" + c->name_ + "\" for " + c->domain());
      continue;
    }
    storeLocked(c, false);
  }
  settleLocked();
}

void NSHTTPCookieStorage::setCookiesFromResponseHeaderLinesForURLMainDocumentURL(const std::vector<std::string>& lines,
                                                                               const std::string& url,
                                                                               const std::string& mainDocumentURL) {
  setCookiesForURLMainDocumentURL(NSHTTPCookie::cookiesWithSetCookieLinesForURL(lines, url), url, mainDocumentURL);
}

std::string NSHTTPCookieStorage::scriptCookieStringForURL(const std::string& url) {
  std::vector<std::shared_ptr<NSHTTPCookie>> visible;
  // cookiesForURL takes and releases lock_ itself, so the lock must not be held here. Filtering
  // keeps its order.
  for (const auto& c : cookiesForURL(url))
    if (!c->isHTTPOnly()) visible.push_back(c);
  return NSHTTPCookie::cookieHeaderValue(visible);
}

void NSHTTPCookieStorage::setScriptCookieForURL(const std::string& line, const std::string& url) {
  auto u = platform::web::WebURL::parse(url);
  if (!u || !u->isHTTP()) return;
  // The script flag is passed twice: here it stops a script from making an HttpOnly cookie, and in
  // storeLocked from replacing one.
  auto c = NSHTTPCookie::cookieWithSetCookieLine(line, u->scheme, u->host, u->path, true);
  if (!c) return;
  std::lock_guard<std::mutex> g(lock_);
  loadLocked();
  if (policy_ == NSHTTPCookieAcceptPolicyNever) return;
  storeLocked(c, true);
  settleLocked();
}
