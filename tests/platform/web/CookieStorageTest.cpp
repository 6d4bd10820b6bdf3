#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/home/AppHome.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/web/NSHTTPCookieStorage.h"

using platform::testkit::TestEnvironment;

namespace {
std::string sent(NSHTTPCookieStorage& s, const std::string& url) {
  return NSHTTPCookie::cookieHeaderValue(s.cookiesForURL(url));
}

struct CookieCase {
  const char* what;
  const char* setBy;      // the address whose reply sets the cookie
  const char* line;       // its Set-Cookie line
  const char* requestTo;  // an address that then asks for cookies
  const char* expected;   // the Cookie header it sends
};
}  // namespace

TEST(CookieStorage, FollowsTheMatchingRules) {
  const CookieCase cases[] = {
      {"host-only goes back to its host", "http://a.example.com/x", "s=1", "http://a.example.com/", "s=1"},
      {"host-only skips subdomains", "http://example.com/", "s=1", "http://a.example.com/", ""},
      {"domain cookie reaches subdomains", "http://a.example.com/", "s=1; Domain=example.com", "http://b.example.com/", "s=1"},
      {"leading dot of the domain is ignored", "http://a.example.com/", "s=1; Domain=.EXAMPLE.com", "http://example.com/", "s=1"},
      {"another host's domain is refused", "http://a.example.com/", "s=1; Domain=other.com", "http://other.com/", ""},
      {"a sibling's domain is refused", "http://a.example.com/", "s=1; Domain=b.example.com", "http://b.example.com/", ""},
      {"a top-level domain is refused", "http://a.example.com/", "s=1; Domain=com", "http://z.com/", ""},
      {"an address is host-only", "http://127.0.0.1:8080/", "s=1; Domain=0.0.1", "http://127.0.0.1/", ""},
      {"cookies ignore the port", "http://127.0.0.1:8080/", "s=1", "http://127.0.0.1:9090/", "s=1"},
      {"the default path is the folder", "http://h.test/a/b/page", "s=1", "http://h.test/a/b/other", "s=1"},
      {"outside the default path", "http://h.test/a/b/page", "s=1", "http://h.test/a/", ""},
      {"path prefix must end at a slash", "http://h.test/", "s=1; Path=/ab", "http://h.test/abc", ""},
      {"path under the cookie's path", "http://h.test/", "s=1; Path=/ab", "http://h.test/ab/c", "s=1"},
      {"Secure only over https", "https://h.test/", "s=1; Secure", "http://h.test/", ""},
      {"Secure over https", "https://h.test/", "s=1; Secure", "https://h.test/", "s=1"},
      {"HttpOnly is still sent over HTTP", "http://h.test/", "s=1; HttpOnly", "http://h.test/", "s=1"},
      {"no name-value pair is no cookie", "http://h.test/", "nonsense", "http://h.test/", ""},
      {"empty name is no cookie", "http://h.test/", "=v", "http://h.test/", ""},
      {"Max-Age 0 removes at once", "http://h.test/", "s=1; Max-Age=0", "http://h.test/", ""},
      {"an expiry in the past removes at once", "http://h.test/", "s=1; Expires=Wed, 01 Jan 2020 00:00:00 GMT",
       "http://h.test/", ""},
  };
  for (const auto& c : cases) {
    TestEnvironment env;
    auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({c.line}, c.setBy, c.setBy);
    EXPECT_EQ(sent(*storage, c.requestTo), c.expected) << c.what;
  }
}

TEST(CookieStorage, ExpiryFollowsThePlatformClockAndReplacementKeepsOrder) {
  TestEnvironment env;
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  const std::string url = "http://h.test/p/q";
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL(
      {"short=1; Max-Age=60; Path=/", "deep=2; Path=/p", "session=3; Path=/"}, url, url);
  // Longer paths first, then older first.
  EXPECT_EQ(sent(*storage, url), "deep=2; short=1; session=3");
  env.advanceClock(59);
  EXPECT_EQ(storage->cookiesForURL(url).size(), 3u);
  env.advanceClock(2);
  EXPECT_EQ(sent(*storage, url), "deep=2; session=3");

  // A newer cookie of the same name, domain and path replaces the old one in its place.
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"deep=new; Path=/p"}, url, url);
  EXPECT_EQ(sent(*storage, url), "deep=new; session=3");
  storage->deleteCookie(storage->cookiesForURL(url)[0]);
  EXPECT_EQ(sent(*storage, url), "session=3");

  // Never: nothing is kept.
  storage->setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyNever);
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"x=1"}, url, url);
  EXPECT_EQ(sent(*storage, url), "session=3");
  // Only from the main document's domain: a third party's reply sets nothing.
  storage->setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain);
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"ad=1"}, "http://ads.test/", url);
  EXPECT_EQ(sent(*storage, "http://ads.test/"), "");
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"own=1; Path=/"}, "http://cdn.h.test/", "http://h.test/");
  EXPECT_EQ(sent(*storage, "http://cdn.h.test/"), "own=1");
}

TEST(CookieStorage, DeletingOneCookieLeavesTheOthers) {
  TestEnvironment env;
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  const std::string url = "http://h.test/p/q";
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL(
      {"userid=1; Path=/", "sessionid=2; Path=/", "userid=3; Path=/p", "keep=4; Path=/; Max-Age=600"}, url, url);
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"userid=5; Path=/"}, "http://other.test/", "http://other.test/");
  // The one of that name, domain and path goes; its namesakes elsewhere and its neighbours stay.
  for (const auto& c : storage->cookiesForURL(url))
    if (c->name() == "userid" && c->path() == "/") storage->deleteCookie(c);
  EXPECT_EQ(sent(*storage, url), "userid=3; sessionid=2; keep=4");
  EXPECT_EQ(sent(*storage, "http://other.test/"), "userid=5");
  // Deleting what is no longer kept changes nothing.
  auto gone = storage->cookiesForURL("http://other.test/")[0];
  storage->deleteCookie(gone);
  storage->deleteCookie(gone);
  EXPECT_EQ(sent(*storage, url), "userid=3; sessionid=2; keep=4");
  EXPECT_EQ(storage->cookies().size(), 3u);
}

TEST(CookieStorage, PropertiesMakeCookiesForTheirOriginOnly) {
  TestEnvironment env;
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  auto make = [](const std::string& domain, const std::string& origin) {
    auto p = NSMutableDictionary::make();
    p->setObjectForKey(NSString::make("clientsessionid"), NSHTTPCookieName);
    p->setObjectForKey(NSString::make("SESSION-1"), NSHTTPCookieValue);
    if (!domain.empty()) p->setObjectForKey(NSString::make(domain), NSHTTPCookieDomain);
    if (!origin.empty()) p->setObjectForKey(NSString::make(origin), NSHTTPCookieOriginURL);
    p->setObjectForKey(NSString::make("/"), NSHTTPCookiePath);
    p->setObjectForKey(NSString::make("1.0"), NSHTTPCookieVersion);
    return NSHTTPCookie::cookieWithProperties(p);
  };
  auto qr = make("127.0.0.1", "http://127.0.0.1:8080/remote_login?x=1");
  ASSERT_TRUE(qr);
  EXPECT_TRUE(qr->isHostOnly());
  EXPECT_TRUE(qr->isSessionOnly());
  EXPECT_EQ(qr->version(), 1);
  storage->setCookie(qr);
  EXPECT_EQ(sent(*storage, "http://127.0.0.1:8080/remote_login"), "clientsessionid=SESSION-1");
  EXPECT_EQ(sent(*storage, "http://localhost:8080/"), "");
  // A domain that the origin does not belong to makes no cookie; no domain and no origin neither.
  EXPECT_FALSE(make("other.test", "http://127.0.0.1/"));
  EXPECT_FALSE(make("", ""));
  EXPECT_TRUE(make("", "http://h.test/"));
  // Descriptions never show the value.
  EXPECT_EQ(qr->description().find("SESSION-1"), std::string::npos);
}

TEST(CookieStorage, ScriptsNeitherSeeNorReplaceHttpOnlyCookies) {
  TestEnvironment env;
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  const std::string url = "http://h.test/";
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"sid=secret; HttpOnly", "lang=zh"}, url, url);
  EXPECT_EQ(storage->scriptCookieStringForURL(url), "lang=zh");
  storage->setScriptCookieForURL("sid=forged", url);
  storage->setScriptCookieForURL("made=1; HttpOnly", url);
  storage->setScriptCookieForURL("theme=dark", url);
  EXPECT_EQ(sent(*storage, url), "sid=secret; lang=zh; theme=dark");
}

TEST(CookieStorage, PersistentCookiesSurviveARestartInAnOwnerOnlyFile) {
  TestEnvironment env;
  const std::string url = "https://h.test/";
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookiesFromResponseHeaderLinesForURLMainDocumentURL(
      {"keep=1; Max-Age=3600; Secure", "gone=1"}, url, url);
  struct stat st {};
  ASSERT_EQ(::stat(NSHTTPCookieStorage::storagePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((platform::AppHome::library() + "/Cookies").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // A new process: session cookies are gone, persistent ones back, until they expire.
  auto reopened = std::make_shared<NSHTTPCookieStorage>();
  EXPECT_EQ(sent(*reopened, url), "keep=1");
  env.advanceClock(3601);
  auto later = std::make_shared<NSHTTPCookieStorage>();
  EXPECT_EQ(sent(*later, url), "");

  // An unreadable file is set aside and the storage starts empty.
  std::ofstream(NSHTTPCookieStorage::storagePath()) << "{not json";
  auto broken = std::make_shared<NSHTTPCookieStorage>();
  EXPECT_TRUE(broken->cookies().empty());
  EXPECT_EQ(::stat((NSHTTPCookieStorage::storagePath() + ".unreadable").c_str(), &st), 0);
}

TEST(CookieStorage, ADamagedFileIsSetAsideAndTheStorageGoesOnEmpty) {
  const std::string kept = R"([{"name":"a","value":"1","domain":"h.test","path":"/","expires":1e12}])";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nested past the reader's limit", std::string(17, '[') + std::string(17, ']')},
      {"nested far past it", std::string(100000, '[')},
      {"a member named twice", R"([{"name":"a","name":"b","value":"1","domain":"h.test","path":"/","expires":1e12}])"},
      {"bytes after a NUL", kept + std::string(1, '\0') + "]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestEnvironment env;
    ASSERT_TRUE(platform::AppHome::ensureFolder(platform::AppHome::library() + "/Cookies"));
    std::ofstream(NSHTTPCookieStorage::storagePath(), std::ios::binary) << c.bytes;
    auto storage = std::make_shared<NSHTTPCookieStorage>();
    EXPECT_EQ(sent(*storage, "https://h.test/"), "");
    std::ifstream aside(NSHTTPCookieStorage::storagePath() + ".unreadable", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), c.bytes);
    // Loading went on: cookies are taken and kept again.
    storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"b=2; Max-Age=60"}, "https://h.test/",
                                                                      "https://h.test/");
    EXPECT_EQ(sent(*std::make_shared<NSHTTPCookieStorage>(), "https://h.test/"), "b=2");
  }
}
