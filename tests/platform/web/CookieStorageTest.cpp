/*
 * Feeds Set-Cookie lines, cookie properties and script cookies into NSHTTPCookieStorage and checks
 * the Cookie header it would then send for a URL. Persistence is checked by building a second
 * storage object, which reads the file the first one wrote. Time moves only through the
 * TestEnvironment's clock, so expiry needs no waiting. A fault hook counts the file writes. The
 * environment is created before the storage is asked for, since the clock and the file's folder
 * belong to it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/home/AppHome.h"
#include "platform/home/InjectedFaults.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/web/NSHTTPCookieStorage.h"

using platform::testkit::TestEnvironment;

namespace {
// Goes through the same two steps as a request: choose the cookies for the URL, then format them.
// No matching cookie gives an empty string, and the order is the one cookiesForURL returns.
std::string sent(NSHTTPCookieStorage& s, const std::string& url) {
  return NSHTTPCookie::cookieHeaderValue(s.cookiesForURL(url));
}

// One row is one cookie and one later request. An empty expected value means the cookie was
// refused, has gone, or does not match the request address.
struct CookieCase {
  const char* what;
  const char* setBy;      // the address whose reply sets the cookie
  const char* line;       // its Set-Cookie line
  const char* requestTo;  // an address that then asks for cookies
  const char* expected;   // the Cookie header it sends
};
}  // namespace

TEST(CookieStorage, FollowsTheMatchingRules) {
  // Refused and unmatched cookies look the same here, so the refusal rows send the request to a
  // host the cookie would reach if it were kept: Domain=com is followed by a request to z.com. For
  // the default path, /a/b/page gives /a/b, which covers /a/b/other but not /a/. Path=/ab is a
  // plain prefix of /abc, yet does not match because the next character is no slash.
  const CookieCase cases[] = {
      {"host-only goes back to its host", "http://a.example.com/x", "s=1", "http://a.example.com/", "s=1"},
      {"host-only skips subdomains", "http://example.com/", "s=1", "http://a.example.com/", ""},
      {"domain cookie reaches subdomains", "http://a.example.com/", "s=1; Domain=example.com", "http://b.example.com/", "s=1"},
      {"leading dot of the domain is ignored", "http://a.example.com/", "s=1; Domain=.EXAMPLE.com", "http://example.com/", "s=1"},
      {"another host's domain is refused", "http://a.example.com/", "s=1; Domain=other.com", "http://other.com/", ""},
      {"a sibling's domain is refused", "http://a.example.com/", "s=1; Domain=b.example.com", "http://b.example.com/", ""},
      {"a top-level domain is refused", "http://a.example.com/", "s=1; Domain=com", "http://z.com/", ""},
      {"a public suffix is refused", "http://shop.example.co.uk/", "s=1; Domain=co.uk", "http://other.co.uk/", ""},
      {"a private public suffix is refused", "https://me.github.io/", "s=1; Domain=github.io", "https://you.github.io/", ""},
      {"an unlisted top-level name is a public suffix", "http://a.h.test/", "s=1; Domain=test", "http://z.test/", ""},
      {"the domain below a public suffix is kept", "http://shop.example.co.uk/", "s=1; Domain=.example.co.uk",
       "http://www.example.co.uk/", "s=1"},
      {"a public suffix that is the host itself is host-only", "http://github.io/", "s=1; Domain=github.io",
       "http://github.io/", "s=1"},
      {"... and never reaches its subdomains", "http://github.io/", "s=1; Domain=github.io", "http://x.github.io/", ""},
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
    // Made anew for each row, because many rows set a cookie named s on the same hosts and one
    // left from an earlier row could change the result.
    TestEnvironment env;
    auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    // The address that sets the cookie is passed as the main document too, so no row depends on
    // third-party rules.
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
  // 59 seconds is just short of short's Max-Age of 60, and the two more below make 61. What
  // happens at exactly 60 is not fixed by this test.
  env.advanceClock(59);
  EXPECT_EQ(storage->cookiesForURL(url).size(), 3u);
  env.advanceClock(2);
  EXPECT_EQ(sent(*storage, url), "deep=2; session=3");

  // A newer cookie of the same name, domain and path replaces the old one in its place.
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"deep=new; Path=/p"}, url, url);
  EXPECT_EQ(sent(*storage, url), "deep=new; session=3");
  ASSERT_FALSE(storage->cookiesForURL(url).empty());
  // The first cookie is deep, since its path /p is longer than the / of session.
  storage->deleteCookie(storage->cookiesForURL(url)[0]);
  EXPECT_EQ(sent(*storage, url), "session=3");

  // Never: nothing is kept.
  storage->setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyNever);
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"x=1"}, url, url);
  // The policy governs what is taken in: session, stored earlier, is still sent.
  EXPECT_EQ(sent(*storage, url), "session=3");
  // Only from the main document's domain: a third party's reply sets nothing.
  storage->setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain);
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"ad=1"}, "http://ads.test/", url);
  EXPECT_EQ(sent(*storage, "http://ads.test/"), "");
  // cdn.h.test is another host than the main document's h.test but lies below it, so its cookie
  // counts as first-party. The reply from ads.test above has no such relation and is dropped.
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"own=1; Path=/"}, "http://cdn.h.test/", "http://h.test/");
  EXPECT_EQ(sent(*storage, "http://cdn.h.test/"), "own=1");
}

TEST(CookieStorage, DeletingOneCookieLeavesTheOthers) {
  TestEnvironment env;
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  const std::string url = "http://h.test/p/q";
  // Sets up namesakes on purpose: userid exists here under / and under /p, and the next call adds
  // one on another host. A deletion that compared only the names would take all three.
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL(
      {"userid=1; Path=/", "sessionid=2; Path=/", "userid=3; Path=/p", "keep=4; Path=/; Max-Age=600"}, url, url);
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"userid=5; Path=/"}, "http://other.test/", "http://other.test/");
  // The one of that name, domain and path goes; its namesakes elsewhere and its neighbours stay.
  for (const auto& c : storage->cookiesForURL(url))
    if (c->name() == "userid" && c->path() == "/") storage->deleteCookie(c);
  // userid=3 leads because of its longer path; sessionid and keep share the path / and follow in
  // the order they were set.
  EXPECT_EQ(sent(*storage, url), "userid=3; sessionid=2; keep=4");
  EXPECT_EQ(sent(*storage, "http://other.test/"), "userid=5");
  // Deleting what is no longer kept changes nothing.
  ASSERT_FALSE(storage->cookiesForURL("http://other.test/").empty());
  // Keeps its own hold on the cookie object, so the second deleteCookie gets a valid object that
  // the storage no longer contains.
  auto gone = storage->cookiesForURL("http://other.test/")[0];
  storage->deleteCookie(gone);
  storage->deleteCookie(gone);
  EXPECT_EQ(sent(*storage, url), "userid=3; sessionid=2; keep=4");
  // userid=3, sessionid and keep remain; the cookie of other.test is gone.
  EXPECT_EQ(storage->cookies().size(), 3u);
}

TEST(CookieStorage, PropertiesMakeCookiesForTheirOriginOnly) {
  TestEnvironment env;
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  // An empty domain or origin leaves that property out of the dictionary altogether, which is how
  // the cases below ask for a cookie without one.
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
  // The domain is an IP address equal to the origin's host, so the cookie is tied to that host
  // alone. It has no expiry, which makes it a session cookie, and the version text "1.0" reads as
  // the number 1.
  EXPECT_TRUE(qr->isHostOnly());
  EXPECT_TRUE(qr->isSessionOnly());
  EXPECT_EQ(qr->version(), 1);
  storage->setCookie(qr);
  EXPECT_EQ(sent(*storage, "http://127.0.0.1:8080/remote_login"), "clientsessionid=SESSION-1");
  // Hosts are compared as names and not resolved, so localhost gets nothing from 127.0.0.1.
  EXPECT_EQ(sent(*storage, "http://localhost:8080/"), "");
  // A domain that the origin does not belong to makes no cookie; no domain and no origin neither.
  EXPECT_FALSE(make("other.test", "http://127.0.0.1/"));
  EXPECT_FALSE(make("", ""));
  // Nor does a domain cookie for a public suffix.
  EXPECT_FALSE(make(".co.uk", "http://shop.example.co.uk/"));
  // One label below the public suffix co.uk is enough: .example.co.uk covers the origin
  // shop.example.co.uk and is accepted.
  EXPECT_TRUE(make(".example.co.uk", "http://shop.example.co.uk/"));
  // Without a domain the origin alone is enough; with neither, the cookie would have no host to
  // belong to.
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
  // A cookie of that name, host and path exists and is HttpOnly, so the script's version is
  // dropped and does not replace it.
  storage->setScriptCookieForURL("sid=forged", url);
  // A script may not create an HttpOnly cookie either: made is missing from the header below.
  storage->setScriptCookieForURL("made=1; HttpOnly", url);
  storage->setScriptCookieForURL("theme=dark", url);
  // The header for a request does carry sid; only the view given to scripts leaves it out.
  EXPECT_EQ(sent(*storage, url), "sid=secret; lang=zh; theme=dark");
}

TEST(CookieStorage, PersistentCookiesSurviveARestartInAnOwnerOnlyFile) {
  TestEnvironment env;
  const std::string url = "https://h.test/";
  // One cookie has a Max-Age and one does not, so the file should hold keep and not gone.
  NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookiesFromResponseHeaderLinesForURLMainDocumentURL(
      {"keep=1; Max-Age=3600; Secure", "gone=1"}, url, url);
  struct stat st {};
  ASSERT_EQ(::stat(NSHTTPCookieStorage::storagePath().c_str(), &st), 0);
  // 0777 masks out the file type bits, leaving the permissions. The file has to be exactly read
  // and write for its owner; for the folder below it is enough that group and others have no
  // rights.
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

TEST(CookieStorage, TheFileIsWrittenOncePerReplyAndOncePerBatch) {
  TestEnvironment env;
  int writes = 0;
  // Counts writes to the cookie file and ignores other paths. It returns false so that the writes
  // go through, as the storages read back below depend on them.
  platform::setFaultHookForTesting([&](platform::FaultSite site, const std::string& path) {
    if (site == platform::FaultSite::FileWrite && path == NSHTTPCookieStorage::storagePath()) ++writes;
    return false;
  });
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  // Session cookies never reach the file.
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"session=1", "other=2"}, "http://h.test/", "");
  EXPECT_EQ(writes, 0);
  // lines("c", 2) gives "c0=v; Max-Age=3600" and "c1=v; Max-Age=3600". The Max-Age makes the
  // cookies persistent; without it they would not reach the file.
  auto lines = [](const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i) + "=v; Max-Age=3600");
    return out;
  };
  // One reply of 2,000 persistent cookies: one write, holding the last 50 the domain may keep.
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL(lines("c", 2000), "http://h.test/", "");
  EXPECT_EQ(writes, 1);
  auto reopened = std::make_shared<NSHTTPCookieStorage>()->cookies();
  // Adding past the limit pushes out the oldest, so of c0 to c1999 the file keeps the newest, with
  // c1999 last.
  ASSERT_EQ(reopened.size(), NSHTTPCookieStorage::kMaxCookiesPerDomain);
  EXPECT_EQ(reopened.back()->name(), "c1999");

  // Twenty hosts' replies of a hundred cookies each: one write each.
  writes = 0;
  for (int host = 0; host < 20; ++host) {
    const std::string url = "http://h" + std::to_string(host) + ".test/";
    storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL(lines("c", 100), url, "");
  }
  EXPECT_EQ(writes, 20);
  // 21 domains are full: h.test from the single large reply and the twenty numbered hosts. The
  // limit holds per domain, so filling one does not push out another's cookies.
  EXPECT_EQ(std::make_shared<NSHTTPCookieStorage>()->cookies().size(), 21 * NSHTTPCookieStorage::kMaxCookiesPerDomain);

  // Changes made while a batch is open (a page script's turn) are written when it ends, once.
  writes = 0;
  {
    // Changes stay in memory until this object is destroyed at the closing brace, so the count can
    // only be checked for the single write after the block.
    NSHTTPCookieStorage::WriteBatch batch;
    for (const auto& line : lines("script", 1000)) storage->setScriptCookieForURL(line, "http://h0.test/");
    ASSERT_FALSE(storage->cookiesForURL("http://h1.test/").empty());
    storage->deleteCookie(storage->cookiesForURL("http://h1.test/").front());
    {
      // A batch inside a batch writes nothing when it ends; the outer one does it. The count below
      // is taken after the inner block has closed and must still be 0.
      NSHTTPCookieStorage::WriteBatch inner;
      storage->setScriptCookieForURL("inner=1; Max-Age=60", "http://h2.test/");
    }
    EXPECT_EQ(writes, 0);
  }
  EXPECT_EQ(writes, 1);
  // Read through a new storage, so the cookie must come from the file and not from memory.
  // script999 is the last of the thousand and thus among those the domain keeps.
  const std::string h0 = sent(*std::make_shared<NSHTTPCookieStorage>(), "http://h0.test/");
  EXPECT_NE(h0.find("script999=v"), std::string::npos) << h0;
  EXPECT_NE(sent(*std::make_shared<NSHTTPCookieStorage>(), "http://h2.test/").find("inner=1"), std::string::npos);
}

TEST(CookieDates, FollowTheCookieDateAlgorithm) {
  struct Case {
    const char* text;
    std::optional<double> expected;  // seconds since 1970, UTC
  };
  constexpr double june9 = 1623233894;  // 2021-06-09 10:18:14 UTC
  // 0 is a valid result, for the first second of 1970, and so are negative ones; only nullopt
  // means refusal. For 1:2:3 on 1 Jan 2000 the sum is 946684800 + 3600 + 120 + 3 = 946688523. In
  // the row with two times and two dates, 10:20:00, 10, Jul and 2022 are passed over because each
  // kind already has its value.
  const Case cases[] = {
      {"Wed, 09 Jun 2021 10:18:14 GMT", june9},
      {"Wednesday, 09-Jun-21 10:18:14 GMT", june9},  // two-digit year
      {"Wed Jun  9 10:18:14 2021", june9},           // the C library's form
      {"Wed, 09 Jun 2021 10:18:14 -0400", june9},    // zones are not read: UTC
      {"Wed, 09 Jun 2021 10:18:14 +0800 (CST)", june9},
      {"10:18:14 junk 9 junk JUNE junk 2021", june9},  // each token by what it can be, in any order
      {"09 Jun 2021 10:18:14.123", june9},
      {"9 jun 2021 10:18:14 10:20:00 10 Jul 2022", june9},  // the first of each kind counts
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"1 jan 2000 1:2:3", 946688523},  // one-digit fields
      {"01 Jan 70 00:00:00", 0},         // 70..99 are 19xx
      {"01 Jan 69 00:00:00", 3124224000},  // 0..69 are 20xx
      {"31 Dec 99 23:59:59", 946684799},
      {"Sat, 29 Feb 2020 00:00:00 GMT", 1582934400},
      {"Mon, 01 Jan 1601 00:00:00 GMT", -11644473600},
      // Refused: a part missing, out of range, or no such day.
      {"Wed, 09 Jun 2021 GMT", std::nullopt},
      {"Wed, 09 Jun 10:18:14 GMT", std::nullopt},
      {"Wed, Jun 2021 10:18:14 GMT", std::nullopt},
      {"Wed, 09 2021 10:18:14 GMT", std::nullopt},
      {"Wed, 09 Jun 20211 10:18:14 GMT", std::nullopt},  // five digits are no year
      {"Wed, 009 Jun 2021 10:18:14 GMT", std::nullopt},  // three digits: no day, then the year
      {"Sun, 01 Jan 1600 00:00:00 GMT", std::nullopt},
      {"Mon, 29 Feb 2021 00:00:00 GMT", std::nullopt},
      {"Sat, 31 Apr 2021 00:00:00 GMT", std::nullopt},
      {"Wed, 00 Jun 2021 10:18:14 GMT", std::nullopt},
      {"Wed, 32 Jun 2021 10:18:14 GMT", std::nullopt},
      {"Wed, 09 Jun 2021 24:00:00 GMT", std::nullopt},
      {"Wed, 09 Jun 2021 10:60:00 GMT", std::nullopt},
      {"Wed, 09 Jun 2021 10:18:60 GMT", std::nullopt},
      {"2021-06-09T10:18:14Z", std::nullopt},
      {"", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::web::parseCookieDate(c.text), c.expected) << c.text;

  // A server's deletion with a past date in a form the algorithm reads removes the cookie.
  TestEnvironment env;
  auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  const std::string url = "http://h.test/";
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"sid=1; Expires=09 Jun 2031 10:18:14 -0400"}, url, url);
  // One cookie means the date was read and lies ahead of the platform clock; had it been in the
  // past, the cookie would have been removed at once.
  ASSERT_EQ(storage->cookies().size(), 1u);
  // From June 2021 to June 2031 there are ten years of 365 days and the two leap days of 2024 and
  // 2028. The -0400 adds nothing, as zones are not read.
  EXPECT_DOUBLE_EQ(storage->cookies()[0]->expiresDate()->timeIntervalSince1970(), june9 + (10 * 365 + 2) * 86400.0);
  // Same name, host and default path as the cookie above, so this line addresses that cookie, and
  // its past date removes it.
  storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"sid=; Expires=10:18:14 junk 9 junk JUNE junk 2021"}, url, url);
  EXPECT_TRUE(storage->cookies().empty());
}

TEST(CookieStorage, ADamagedFileIsSetAsideAndTheStorageGoesOnEmpty) {
  // A well-formed list with one cookie that expires far in the future. Followed by a NUL and more
  // bytes, it would still load in a reader that stops at the NUL, and the request below would then
  // send a=1.
  const std::string kept = R"([{"name":"a","value":"1","domain":"h.test","path":"/","expires":1e12}])";
  // The bytes are std::string and not a char pointer, because one row contains a NUL that would
  // end a C string. The first row has matching brackets, so its depth is what gets it refused.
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
    // Nothing has been stored in this environment yet, and an ofstream does not create folders, so
    // the folder has to be there before the file is written.
    ASSERT_TRUE(platform::AppHome::ensureFolder(platform::AppHome::library() + "/Cookies"));
    std::ofstream(NSHTTPCookieStorage::storagePath(), std::ios::binary) << c.bytes;
    auto storage = std::make_shared<NSHTTPCookieStorage>();
    EXPECT_EQ(sent(*storage, "https://h.test/"), "");
    std::ifstream aside(NSHTTPCookieStorage::storagePath() + ".unreadable", std::ios::binary);
    // The set-aside copy must match byte for byte, including the NUL; both streams are binary so
    // that nothing is translated on the way.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), c.bytes);
    // Loading went on: cookies are taken and kept again.
    storage->setCookiesFromResponseHeaderLinesForURLMainDocumentURL({"b=2; Max-Age=60"}, "https://h.test/",
                                                                      "https://h.test/");
    // Reads with yet another storage, which shows that a new file was written in place of the one
    // moved away.
    EXPECT_EQ(sent(*std::make_shared<NSHTTPCookieStorage>(), "https://h.test/"), "b=2");
  }
}
