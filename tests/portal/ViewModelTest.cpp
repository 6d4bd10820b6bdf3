/*
 * Checks that view states turn into the right label, button and colours, and that server errors
 * turn into a model, a tip and usage statistics. The signed-in user and the line's bandwidth live
 * in shared services, so a test sets them first and then asks RootViewModel or JVErrorManager for
 * a result. The fixture signs out around each test and clears the recorded statistics at the
 * start. The larger checks run from tables, with one row per case and a trace that names the
 * failing row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/MemberTestAccounts.h"
#include "foundation/UIColor+X.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/services/UsageStatistics.h"
#include "platform/testing/TestEnvironment.h"
#include "portal/JVCoreService.h"
#include "portal/JVErrorManager.h"
#include "service/ReportManager.h"
#include "portal/RootViewModel.h"
#include "service/api/JVBandWidthAPIManager.h"
#include "service/api/JVKeepAliveAPIManager.h"
#include "service/api/JVPortalInfoAPIManager.h"
#include "service/api/JVQueryTryInfoAPIMnager.h"
#include "service/api/JVRecoverAPIManager.h"
#include "service/api/JVUpgradeAPIManger.h"
#include "service/api/ZJServerDataProcessProtocol.h"
#include "tests/service/ServiceTestSupport.h"

using namespace platform;

namespace {

// Signing out on both sides matters because the account is not tied to the fixture object; a
// member left behind by one test could change the button title in the next.
struct ViewModelFixture : ::testing::Test {
  testkit::TestEnvironment env;

  void SetUp() override {
    UsageStatistics::clearRecordedCalls();
    signOutForTest();
  }
  void TearDown() override { signOutForTest(); }

  // Replaces the line held by the shared service. In the label 1024 of these units make one M, so
  // 20480 and 51200 read as 20M and 50M.
  static void setLine(int downstream, int maxDownstream) {
    auto info = std::make_shared<BandWidthInfoModel>();
    info->bandwidth->downstream = downstream;
    info->maxbandwidth->downstream = maxDownstream;
    JVCoreService::sharedService()->setInfoModel(info);
  }
};

const auto kGreen = UIColorX::color255WithRedGreenBlue(114, 205, 79);
const auto kDarkBlue = UIColorX::color255WithRedGreenBlue(16, 85, 134);
const auto kWhite = UIColor::whiteColor();

// Compares by NSObjectEqual and not by address, since the model may build its own colour objects.
// The state 7 row also needs two null pointers to count as equal.
bool sameColour(const std::shared_ptr<UIColor>& a, const std::shared_ptr<UIColor>& b) {
  return NSObjectEqual(a, b);
}

}  // namespace

TEST_F(ViewModelFixture, ModelWithStateFillsTheTable) {
  using Text = std::optional<std::string>;
  struct Case {
    long long state;
    // In state 1 the same bandwidth gives a member 立即加速 and a trial user 立即试用.
    bool member;
    // The label divides by 1024 and drops the fraction toward zero: 1023 gives 0M, 2047 gives 1M,
    // and -1025 gives -1M where rounding down would give -2M.
    int down, max;
    Text label, title;
    bool enabled;
    std::shared_ptr<UIColor> colour, titleColour;
    bool carriesInfo;
  } cases[] = {
      {0, true, 20480, 51200, "正在查询您的带宽信息...", "立即加速", false, kGreen, kWhite, false},
      {1, true, 20480, 51200, "当前带宽可由20M提升至50M", "立即加速", true, kGreen, kWhite, true},
      {1, false, 20480, 51200, "当前带宽可由20M提升至50M", "立即试用", true, kGreen, kWhite, true},
      {1, true, 1023, 2047, "当前带宽可由0M提升至1M", "立即加速", true, kGreen, kWhite, true},
      {1, false, -1025, 0, "当前带宽可由-1M提升至0M", "立即试用", true, kGreen, kWhite, true},
      {2, true, 20480, 51200, "当前带宽正由20M提升至50M...", std::nullopt, false, kGreen, kWhite, false},
      {3, false, 20480, 51200, "当前带宽已由20M提升至50M", "停止加速", true, kWhite, kDarkBlue, true},
      {4, true, 20480, 51200, std::nullopt, "重新查询", true, kWhite, kDarkBlue, false},
      {7, true, 20480, 51200, std::nullopt, std::nullopt, true, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + (c.member ? " member " : " trial user ") +
                 std::to_string(c.down) + "/" + std::to_string(c.max));
    servicetest::signIn(7, "s", c.member);
    setLine(c.down, c.max);
    // The cast lets the table pass 7 as well, which gets no texts and no colours but keeps the
    // button enabled.
    auto m = RootViewModel::modelWithState(static_cast<RootViewModelState>(c.state));
    EXPECT_EQ(m->state(), c.state);
    EXPECT_EQ(m->labelString(), c.label);
    EXPECT_EQ(m->buttonTitle(), c.title);
    EXPECT_EQ(m->buttonEnabled(), c.enabled);
    EXPECT_TRUE(sameColour(m->buttonColor(), c.colour));
    EXPECT_TRUE(sameColour(m->buttonTitleColor(), c.titleColour));
    // Shared pointers compare by address, so the model must refer to the service's own line object
    // and not to an equal copy.
    EXPECT_EQ(m->infoModel(), c.carriesInfo ? JVCoreService::sharedService()->infoModel() : nullptr);
    EXPECT_FALSE(m->tip());
    EXPECT_EQ(m->moreInfoType(), 0);
    EXPECT_FALSE(m->isTrialBegin());
    EXPECT_FALSE(m->isTrialOver());
  }
}

TEST_F(ViewModelFixture, BeforeAnyBandwidthTheServiceLendsAnEmptyLine) {
  auto service = JVCoreService::sharedService();
  // Drops a line that an earlier test may have left in the shared service, so that building the
  // model has to bring one into being.
  service->setInfoModel(nullptr);
  auto m = RootViewModel::modelWithState(RootViewModelStateUpgraded);
  EXPECT_EQ(m->labelString(), "当前带宽已由0M提升至0M");
  ASSERT_TRUE(m->infoModel());
  EXPECT_EQ(m->infoModel(), service->infoModel()) << "made once, then kept";
  EXPECT_FALSE(m->infoModel()->canUpgrade);
  // The service held the owning reference, so clearing it destroys the line and the model's
  // pointer reads as null. A caller that needs the line for longer must keep its own shared
  // pointer.
  service->setInfoModel(nullptr);
  EXPECT_FALSE(m->infoModel()) << "the model holds the line's facts weakly";

  // Built without modelWithState, so these are the bare defaults of the class.
  RootViewModel plain;
  EXPECT_TRUE(plain.buttonEnabled());
  EXPECT_EQ(plain.state(), RootViewModelStateQuerying);
  EXPECT_FALSE(plain.labelString());
  EXPECT_FALSE(plain.buttonColor());
}

TEST_F(ViewModelFixture, UpgradeErrorsGiveTheirModelAndStatistics) {
  enum Kind { Portal, BandWidth, Trial, Upgrade, KeepAlive, Recover };
  using Text = std::optional<std::string>;
  struct Case {
    long long code;
    Kind manager;
    // Absent and empty are separate cases: nullopt leaves the key out of the error's info, while
    // an empty string is stored. For 717 the empty text still ends in the fixed tip.
    Text richMsg;
    // The exact calls, in order. The upgrade rows record event 140 and then one more event, except
    // 812, which records event 106 and begins event 105.
    std::vector<std::string> events;
    // When false, the model columns after it are placeholders, since the loop moves on before
    // reading them.
    bool hasModel;
    long long state;
    Text label, tip;
    // Not simply the state's own value: state 1 enables its button by itself, but 717, 518 and 720
    // return it disabled, and 508 does the same to state 4.
    bool enabled;
  } cases[] = {
      {812, Upgrade, std::nullopt, {"event 106 {provice_id = 44; service_provider_id = 1}", "beginEvent 105"}, false, 0, std::nullopt, std::nullopt, true},
      {722, Upgrade, "绑定了其他宽带", {"event 140", "event 111"}, false, 0, std::nullopt, std::nullopt, true},
      {503, Upgrade, std::nullopt, {"event 140", "event 103 {result = fail:503}"}, true, 4, "抱歉，服务器请求出错，请重试",
       std::nullopt, true},
      {705, Upgrade, "稍后", {"event 140", "event 103 {result = fail:705}"}, false, 0, std::nullopt, std::nullopt, true},
      {-1005, Upgrade, std::nullopt, {"event 140", "event 103 {result = fail:-1005}"}, false, 0, std::nullopt, std::nullopt, true},
      {717, Upgrade, "", {"event 140", "event 103 {result = fail:717}"}, true, 1, "当前带宽可由20M提升至50M",
       "账号在其他地方登录，请重新登录", false},
      {812, Recover, std::nullopt, {"event 102 {result = success}"}, false, 0, std::nullopt, std::nullopt, true},
      {724, Recover, "请稍后再试", {"event 102 {result = fail:724}"}, true, 4, "请稍后再试", std::nullopt, true},
      {500, Portal, std::nullopt, {}, true, 4, "抱歉，服务器请求出错，请重试", std::nullopt, true},
      {508, Trial, std::nullopt, {}, true, 4, "您的试用次数已经用完", std::nullopt, false},
      {508, Trial, "试用已用完", {}, true, 4, "试用已用完", std::nullopt, false},
      {518, KeepAlive, "账号无效", {}, true, 1, "当前带宽可由20M提升至50M", "账号无效", false},
      {720, KeepAlive, std::nullopt, {}, true, 1, "当前带宽可由20M提升至50M", "当前账号已在其他宽带提速", false},
      {520, BandWidth, std::nullopt, {}, true, 4, "当前宽带不支持提速", std::nullopt, true},
      {520, BandWidth, "您的宽带暂不支持提速", {}, true, 4, "您的宽带暂不支持提速", std::nullopt, true},
      {812, KeepAlive, std::nullopt, {}, false, 0, std::nullopt, std::nullopt, true},
      {-2001, BandWidth, std::nullopt, {}, false, 0, std::nullopt, std::nullopt, true},
  };
  // Five of the managers need a server to be constructed. The test only hands them to the error
  // handler and starts no request on them.
  auto line = std::make_shared<ZJServer>("http://127.0.0.1:1", "http://127.0.0.1:1");
  servicetest::signIn(7, "s", true);
  // Rows that end in state 1 build their label from this line, hence 20M and 50M.
  setLine(20480, 51200);
  for (const auto& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " from manager " + std::to_string(c.manager));
    std::shared_ptr<ZJBaseAPIManager> manager;
    switch (c.manager) {
      case Portal: manager = std::make_shared<JVPortalInfoAPIManager>(); break;
      case BandWidth: manager = std::make_shared<JVBandWidthAPIManager>(line); break;
      case Trial: manager = std::make_shared<JVQueryTryInfoAPIMnager>(line); break;
      case Upgrade: manager = std::make_shared<JVUpgradeAPIManger>(line); break;
      case KeepAlive: manager = std::make_shared<JVKeepAliveAPIManager>(line); break;
      case Recover: manager = std::make_shared<JVRecoverAPIManager>(line); break;
    }
    // Plays the part of the server's reply. The province and sp values come back in event 106 for
    // code 812, as 44 and 1.
    manager->setData(dict({{"errno", num(c.code)}, {"province", str("44")}, {"sp", num(1)}}));
    auto info = NSMutableDictionary::make({{"msg", str("message")}});
    if (c.richMsg) info->setObjectForKey(str(*c.richMsg), "richMsg");
    auto error = NSError::make(kZJServerRespondErrorDomain, c.code, info);

    // Each row compares the whole recorded list, so the calls of the row before have to go first.
    UsageStatistics::clearRecordedCalls();
    auto m = JVErrorManager::dealUpgradeErrorWithApiManger(error, manager);
    EXPECT_EQ(servicetest::statisticsEvents(), c.events);
    ASSERT_EQ(static_cast<bool>(m), c.hasModel);
    if (!m) continue;
    EXPECT_EQ(m->state(), c.state);
    EXPECT_EQ(m->labelString(), c.label);
    EXPECT_EQ(m->tip(), c.tip);
    EXPECT_EQ(m->buttonEnabled(), c.enabled);
  }
}

TEST_F(ViewModelFixture, TipTextsAndUniversalErrors) {
  using Text = std::optional<std::string>;
  // For a known code a non-empty message, even a single space, replaces the fixed tip, while null
  // and empty fall back to it. Code 600 gives no tip whether or not there is a message.
  struct Case {
    Text message;
    int code;
    Text tip;
  } cases[] = {
      {std::nullopt, 717, "账号在其他地方登录，请重新登录"},
      {"", 717, "账号在其他地方登录，请重新登录"},
      {"请重新登录", 717, "请重新登录"},
      {" ", 715, " "},
      {std::nullopt, 518, "当前账号无效，无法提速"},
      {std::nullopt, 715, "账号异常，请重新登录"},
      {std::nullopt, 718, "账号登录异常，请重新登录"},
      {std::nullopt, 720, "当前账号已在其他宽带提速"},
      {"a text", 600, std::nullopt},
      {std::nullopt, 600, std::nullopt},
      {"a text", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " with " + c.message.value_or("nil"));
    EXPECT_EQ(JVErrorManager::onlyNeedTipMessageErrorErrCode(c.message, c.code), c.tip);
  }

  // The neighbours -1999 and -2002 pin both ends of the range, so widening it by one on either
  // side would fail here.
  struct Universal {
    long long code;
    bool universal;
  } universals[] = {{-2000, true}, {-2001, true}, {-1999, false}, {-2002, false}, {0, false}};
  for (const auto& u : universals)
    EXPECT_EQ(JVErrorManager::dealUniversalError(NSError::make(kZJUnparserableResultDomain, u.code)), u.universal)
        << u.code;
  // A null error is accepted and counts as not universal.
  EXPECT_FALSE(JVErrorManager::dealUniversalError(nullptr));
}
