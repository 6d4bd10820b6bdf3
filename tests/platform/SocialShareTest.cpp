// The sharing library's share half: its set-up, the default share service and shares by
// platform name that end when a test (or the console) gives their outcome.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/StandInJournal.h"
#include "platform/services/SocialSharing.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// Checks that sharing set-up reads back while three of its values stay out of the journal, and
// that posted shares end one by one in posting order. A listener is named as delegate before a
// share is posted; each completeShare then ends a share, and the listener writes down the platform
// and result it is told. Comparing two listeners' lists shows which delegate each share belonged
// to.
class ShareListener : public NSObject {
  VELNORIA_OBJECT(ShareListener, NSObject)
 public:
  std::vector<std::string> heard;
  // A response that is no dictionary fails the test and adds no entry. Otherwise the two strings
  // are joined, so platform "sina" with result "ok" is kept as "sina:ok".
  void finished(const Id& response) {
    auto d = cast<NSDictionary>(response);
    if (!d) {
      ADD_FAILURE() << "a share ended without its dictionary";
      return;
    }
    heard.push_back(platform::stringValue(d->objectForKey("platform")) + ":" +
                    platform::stringValue(d->objectForKey("result")));
  }
  static void registerMethods(platform::MethodTable<ShareListener>& t) {
    t.method(SocialSharing::kDidFinishShare, &ShareListener::finished);
  }
};

TEST(SocialShare, SetUpIsKeptAndItsSecretsAreNotJournalled) {
  platform::testkit::TestEnvironment env;
  EXPECT_FALSE(SocialSharing::appKey());
  SocialSharing::setAppKey("00112233445566778899aabb");
  SocialSharing::setWXAppIdAppSecretUrl("wx0123456789abcdef", "secret-wechat-0123", "https://x.example/");
  SocialSharing::setQQWithAppIdAppKeyUrl("1000000000", "secret-qq-key", "https://x.example/");
  SocialSharing::setSupportWebView(true);
  SocialSharing::openNewSinaSSOWithRedirectURL("https://store.example/app");
  EXPECT_EQ(SocialSharing::appKey(), "00112233445566778899aabb");
  ASSERT_TRUE(SocialSharing::wechatHandler());
  EXPECT_EQ(SocialSharing::wechatHandler()->appSecret, "secret-wechat-0123");
  ASSERT_TRUE(SocialSharing::qqHandler());
  EXPECT_EQ(SocialSharing::qqHandler()->appKey, "secret-qq-key");
  EXPECT_TRUE(SocialSharing::qqHandler()->supportWebView);
  EXPECT_EQ(SocialSharing::sinaRedirectURL(), "https://store.example/app");
  // The journal is read after the last setter has run, so the lines of all the calls above are
  // searched.
  for (const auto& line : platform::standInCalls()) {
    for (const char* secret : {"secret-wechat-0123", "secret-qq-key", "00112233445566778899aabb"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

TEST(SocialShare, SharesEndInOrderAndTellTheDelegateTheyWerePostedWith) {
  platform::testkit::TestEnvironment env;
  EXPECT_FALSE(SocialSharing::completeShare(SocialSharing::Outcome::Ok));  // none waits
  auto first = std::make_shared<ShareListener>(), second = std::make_shared<ShareListener>();
  auto presenter = std::make_shared<NSObject>();
  SocialSharing::setDefaultShareText("hello");
  SocialSharing::setDefaultShareDelegate(first);
  SocialSharing::postShareWithPlatformName("sina", presenter);
  SocialSharing::postShareWithPlatformName("wxsession", presenter);
  // Changing text and delegate between posts shows that a share keeps those in force when it was
  // posted: the first still says "hello", and the third goes to the second listener.
  SocialSharing::setDefaultShareText("later");
  SocialSharing::setDefaultShareDelegate(second);
  SocialSharing::postShareWithPlatformName("qzone", presenter);

  // completeShare names no share, so the order of these pairs must match the order of the posts.
  const std::vector<std::pair<SocialSharing::Outcome, std::string>> outcomes = {
      {SocialSharing::Outcome::Ok, "sina:ok"},
      {SocialSharing::Outcome::Cancel, "wxsession:cancel"},
      {SocialSharing::Outcome::Fail, "qzone:fail"}};
  for (const auto& o : outcomes) EXPECT_TRUE(SocialSharing::completeShare(o.first));
  EXPECT_FALSE(SocialSharing::completeShare(SocialSharing::Outcome::Ok));
  EXPECT_EQ(first->heard, (std::vector<std::string>{"sina:ok", "wxsession:cancel"}));
  EXPECT_EQ(second->heard, (std::vector<std::string>{"qzone:fail"}));
  const auto shares = SocialSharing::postedShares();
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_EQ(shares[0].text, "hello");
  EXPECT_EQ(shares[2].text, "later");
  // The presenter is reached through lock(), so the local pointer has to be alive here.
  EXPECT_EQ(shares[2].presenter.lock(), presenter);
  EXPECT_EQ(shares[1].outcome, SocialSharing::Outcome::Cancel);
}

}  // namespace
