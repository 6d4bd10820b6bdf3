#pragma once
// The shared cookie storage (RFC 6265). Session cookies live in memory; persistent ones are also
// kept in "Library/Cookies/Cookies.json" below the application's home, readable by the owner
// only, and read back when the storage is first used. Expiry reads the platform clock: an expired
// cookie is neither answered nor kept. Thread-safe.
//
// Cookie values never reach a log line: descriptions show names, domains and paths only.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/web/NSHTTPCookie.h"

enum NSHTTPCookieAcceptPolicy : long long {
  NSHTTPCookieAcceptPolicyAlways = 0,
  NSHTTPCookieAcceptPolicyNever = 1,
  NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain = 2,
};

class NSHTTPCookieStorage : public NSObject {
  VELNORIA_OBJECT(NSHTTPCookieStorage, NSObject)
 public:
  // At most this many cookies per domain (the oldest go first) and in all.
  static constexpr std::size_t kMaxCookiesPerDomain = 50;
  static constexpr std::size_t kMaxCookies = 3000;

  static std::shared_ptr<NSHTTPCookieStorage> sharedHTTPCookieStorage();

  NSHTTPCookieAcceptPolicy cookieAcceptPolicy() const;
  void setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy);

  // Every cookie kept (expired ones dropped first), in the order they were made.
  std::vector<std::shared_ptr<NSHTTPCookie>> cookies();
  // The cookies a request to the address sends (HttpOnly ones included): those whose domain and
  // path match, Secure ones only for https; longer paths first, then older first.
  std::vector<std::shared_ptr<NSHTTPCookie>> cookiesForURL(const std::string& url);
  // Keeps the cookie (replacing one of the same name, domain and path), unless the policy is
  // Never; an expired cookie removes its namesake instead.
  void setCookie(const std::shared_ptr<NSHTTPCookie>& cookie);
  void deleteCookie(const std::shared_ptr<NSHTTPCookie>& cookie);
  // Cookies a reply to `url` set, under the accept policy: with OnlyFromMainDocumentDomain, only
  // when the address's host is the main document's host or in its domain. Each cookie's domain
  // must match the address's host.
  void setCookiesForURLMainDocumentURL(const std::vector<std::shared_ptr<NSHTTPCookie>>& cookies,
                                       const std::string& url, const std::string& mainDocumentURL);
  // Reads a reply's Set-Cookie header lines for `url` and keeps the cookies as above.
  void setCookiesFromResponseHeaderLinesForURLMainDocumentURL(const std::vector<std::string>& lines,
                                                              const std::string& url,
                                                              const std::string& mainDocumentURL);

  // Page scripts' view (document.cookie): the non-HttpOnly cookies for the address as
  // "a=1; b=2", and one cookie written in Set-Cookie form (an HttpOnly cookie can be neither
  // made nor replaced from a script).
  std::string scriptCookieStringForURL(const std::string& url);
  void setScriptCookieForURL(const std::string& line, const std::string& url);

  // The file that keeps persistent cookies.
  static std::string storagePath();

  // Holds back writes of the cookie file while it lives: a change of persistent cookies is
  // written once, when the last open batch ends. The page engine opens one for each turn of a
  // page's scripts (a script that sets a thousand cookies writes the file once); each call above
  // already writes at most once (a reply's Set-Cookie lines together).
  class WriteBatch {
   public:
    explicit WriteBatch(std::shared_ptr<NSHTTPCookieStorage> storage = sharedHTTPCookieStorage());
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

   private:
    std::shared_ptr<NSHTTPCookieStorage> storage_;
  };

  NSHTTPCookieStorage();

 private:
  // All under lock_.
  void loadLocked();
  void pruneLocked(double now);
  void storeLocked(const std::shared_ptr<NSHTTPCookie>& cookie, bool fromScript);
  // Writes the file when persistent cookies changed and no batch is open.
  void settleLocked();
  void saveLocked();

  mutable std::mutex lock_;
  bool loaded_ = false;
  int openBatches_ = 0;
  bool unsaved_ = false;  // persistent cookies changed since the file was written
  NSHTTPCookieAcceptPolicy policy_ = NSHTTPCookieAcceptPolicyAlways;
  std::vector<std::shared_ptr<NSHTTPCookie>> cookies_;
};
