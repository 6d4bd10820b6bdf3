#include <gtest/gtest.h>

#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/core/NSURL.h"
#include "platform/device/DeviceState.h"
#include "platform/testing/TestEnvironment.h"

namespace {
struct FacadeFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<ZjMemberIosAdapter> member = ZjMemberIosAdapter::instance();
  void TearDown() override { member->setUserRecordForTesting(std::nullopt); }
};

class Observer : public NSObject {
  VELNORIA_OBJECT(Observer, NSObject)
 public:
  void onUserInfoResult(int result) { results.push_back(result); }
  std::vector<int> results;
  static void registerMethods(platform::MethodTable<Observer>& t) {
    t.method(ZjMemberEvents::onUserInfoResult, &Observer::onUserInfoResult);
  }
};
}  // namespace

TEST_F(FacadeFixture, WithoutACoreEveryAccessorGivesItsDefaultAndRequestsAreRefused) {
  EXPECT_EQ(ZjMemberIosAdapter::instance(), member) << "one shared facade";
  EXPECT_FALSE(member->isLogined());
  EXPECT_EQ(member->status(), 0);
  EXPECT_EQ(member->userId(), 0u);
  EXPECT_EQ(member->sessionId(), std::nullopt);
  EXPECT_FALSE(member->isSubAccount());
  EXPECT_EQ(member->isVip(), 0);
  EXPECT_EQ(member->vipType(), 0);
  EXPECT_EQ(member->otherIsVip(), 0);
  EXPECT_EQ(member->expireDate(), std::nullopt);
  EXPECT_EQ(member->otherExpireDate(), std::nullopt);
  EXPECT_EQ(member->pictureUrl(), std::nullopt);
  EXPECT_FALSE(member->isHaveAutoLoginInfo());
  EXPECT_FALSE(member->canUseDeviceInfoLogin());
  EXPECT_FALSE(member->loginByUserId(42));
  EXPECT_FALSE(member->loginByDeviceInfo());
  EXPECT_TRUE(member->requestsForTesting().empty());
}

TEST_F(FacadeFixture, TheRecordPutInPlaceIsWhatTheAccessorsRead) {
  ZjMemberUserRecord r;
  r.signedIn = true;
  r.userId = 18446744073709551615ull;
  r.sessionId = "s3ss10n";
  r.isSubAccount = true;
  r.isVip = 2;
  r.vipType = 7;  // handed on as it stands
  r.vipLevel = 6;
  r.isYear = 1;
  r.expireDate = "20261231";
  r.otherIsVip = 1;
  r.otherVipLevel = 3;
  r.otherIsYear = 0;
  r.otherExpireDate = "20270101";
  r.pictureUrl = "http://127.0.0.1/p.png";
  r.haveAutoLoginInfo = true;
  member->setUserRecordForTesting(r);
  EXPECT_TRUE(member->isLogined());
  EXPECT_EQ(member->status(), 2);
  EXPECT_EQ(member->userId(), 18446744073709551615ull);
  EXPECT_EQ(member->sessionId(), "s3ss10n");
  EXPECT_TRUE(member->isSubAccount());
  EXPECT_EQ(member->isVip(), 2);
  EXPECT_EQ(member->vipType(), 7);
  EXPECT_EQ(member->vipLevel(), 6);
  EXPECT_EQ(member->isYear(), 1);
  EXPECT_EQ(member->expireDate(), "20261231");
  EXPECT_EQ(member->otherIsVip(), 1);
  EXPECT_EQ(member->otherVipLevel(), 3);
  EXPECT_EQ(member->otherExpireDate(), "20270101");
  EXPECT_EQ(member->pictureUrl(), "http://127.0.0.1/p.png");
  EXPECT_TRUE(member->isHaveAutoLoginInfo());
  EXPECT_FALSE(member->canUseDeviceInfoLogin());
  EXPECT_TRUE(member->loginByUserId(7));
  EXPECT_EQ(member->requestsForTesting(), std::vector<std::string>{"loginByUserId: 7"});

  r = ZjMemberUserRecord{};  // signed out: the empty record
  member->setUserRecordForTesting(r);
  EXPECT_FALSE(member->isLogined());
  EXPECT_EQ(member->userId(), 0u);
  EXPECT_EQ(member->sessionId(), "") << "an empty text, not nil";
}

TEST_F(FacadeFixture, ObserversAreHeldOnceAndNotRetained) {
  auto a = std::make_shared<Observer>();
  member->addObserver(a);
  member->addObserver(a);
  ASSERT_EQ(member->observers()->count(), 1u);
  {
    auto b = std::make_shared<Observer>();
    member->addObserver(b);
    EXPECT_EQ(member->observers()->count(), 2u);
  }
  EXPECT_EQ(member->observers()->count(), 1u) << "a gone observer is not kept alive";
  member->removeObserver(a);
  EXPECT_EQ(member->observers()->count(), 0u);
}

TEST_F(FacadeFixture, OtherApplicationsAndTheirURLs) {
  EXPECT_FALSE(member->isWeixinAppInstalled());
  ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_URL_SCHEMES", "mqq, weixin"));
  EXPECT_TRUE(member->isWeixinAppInstalled());

  member->registWeiXinWithAppIDDescription(std::nullopt, "velnoria_ios");
  member->registWeiXinWithAppIDDescription("", "velnoria_ios");
  EXPECT_EQ(member->weixinAppId(), std::nullopt);
  member->registWeiXinWithAppIDDescription("wx0123456789abcdef", "velnoria_ios");
  EXPECT_EQ(member->weixinAppId(), "wx0123456789abcdef");

  EXPECT_TRUE(member->handleOpenURLWithSourceApplication(NSURL::URLWithString("velnoria://safepay/?result=1"), std::nullopt))
      << "an Alipay result is taken";
  EXPECT_FALSE(member->handleOpenURLWithSourceApplication(NSURL::URLWithString("velnoria://other/x"), "com.a"));
  EXPECT_FALSE(member->handleOpenURLWithSourceApplication(nullptr, std::nullopt));
}
