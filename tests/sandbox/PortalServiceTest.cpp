// The portal times trials by the sandbox's clock: a trial's speed-up ends once its minutes have
// passed since its upgrade, and the trials left come back at the start of the operator's day
// (UTC+8); the line's state set by hand through the control path stands until then.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <cstdint>
#include <string>

#include "sandbox/ControlServer.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/SandboxControl.h"

namespace {

constexpr std::int64_t kNoon = 1901160000;                 // 2030-03-31 12:00:00 in UTC+8
constexpr std::int64_t kMidnight = 1901203200;             // 2030-04-01 00:00:00 in UTC+8 (16:00 UTC)
constexpr std::int64_t kDay = 86400;
constexpr int kBase = 20480, kRaised = 51200;              // the line's downstream speeds (kbit/s)

struct PortalTrials : ::testing::Test {
  sandbox::OperatorSandbox services;
  sandbox::ControlServer controlServer{services};
  sandbox::SandboxControl control{controlServer.baseURL()};

  void at(double secondsSince1970) { services.clock().set(secondsSince1970); }
  Json::Value get(const std::string& path) {
    httplib::Client client("127.0.0.1", services.server().port());
    auto res = client.Get(path);
    EXPECT_TRUE(res && res->status == 200) << path;
    Json::Value v;
    if (res) Json::Reader().parse(res->body, v);
    return v;
  }
  int upgrade(int userType) {
    return get("/v2/upgrade?peerid=P&userid=0&sessionid=&dial_account=a1&user_type=" + std::to_string(userType) +
               "&client_type=ios-zebqo-3.2.0")["errno"]
        .asInt();
  }
  int keepAlive() { return get("/v2/keepalive?peerid=P&userid=0&sessionid=&dial_account=a1")["errno"].asInt(); }
  int downstream() { return get("/v2/bandwidth?peerid=P")["bandwidth"]["downstream"].asInt(); }
  Json::Value tryInfo() { return get("/v2/query_try_info?peerid=P&userid=0&sessionid="); }
};

TEST_F(PortalTrials, ATrialsSpeedUpEndsOnceItsMinutesHavePassedOnTheSandboxsClock) {
  at(kNoon + 0.5);
  ASSERT_EQ(upgrade(2), 0);
  struct Step {
    const char* what;
    double now;
    bool held;
  };
  // Five minutes from the upgrade; the application counts them down from its answer and sends its
  // keep-alive of that last second before its countdown ends the trial.
  const Step steps[] = {
      {"in the trial", kNoon + 120, true},
      {"the trial's last second begins", kNoon + 300, true},
      {"the trial's last second, later in it", kNoon + 300.9, true},
      {"the second after", kNoon + 301, false},
      {"the clock back within the trial: what ended stays ended", kNoon + 200, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    at(s.now);
    EXPECT_EQ(keepAlive(), s.held ? 0 : 704);
    EXPECT_EQ(downstream(), s.held ? kRaised : kBase) << "the line's base once the trial is over";
    EXPECT_EQ(services.state().upgraded, s.held);
  }
  EXPECT_EQ(services.state().holderClientType, "") << "no client holds the line";
  EXPECT_EQ(tryInfo()["number_of_try"].asInt(), 1) << "an ended trial was used";

  // The next trial has its own end, fixed at its upgrade: minutes changed meanwhile change the
  // next trial only.
  at(kNoon + 1000);
  ASSERT_EQ(upgrade(2), 0);
  ASSERT_TRUE(control.setState({{"trial_minutes", "30"}}));
  at(kNoon + 1300);
  EXPECT_EQ(keepAlive(), 0);
  at(kNoon + 1301);
  EXPECT_EQ(keepAlive(), 704);
  EXPECT_EQ(tryInfo()["try_duration"].asInt(), 30);
}

TEST_F(PortalTrials, ASpeedUpThatIsNoTrialHasNoEnd) {
  // A member's upgrade, and one that replaces a trial still held.
  for (const bool afterATrial : {false, true}) {
    SCOPED_TRACE(afterATrial ? "after a trial" : "alone");
    ASSERT_EQ(get("/v2/recover?peerid=P")["errno"].asInt(), 0);
    at(kNoon);
    if (afterATrial) {
      ASSERT_EQ(upgrade(2), 0);
    }
    at(kNoon + 10);
    ASSERT_EQ(upgrade(1), 0);
    at(kNoon + 365 * kDay);
    EXPECT_EQ(keepAlive(), 0);
    EXPECT_EQ(downstream(), kRaised);
  }
  // One set by hand, though a trial held it before.
  ASSERT_EQ(get("/v2/recover?peerid=P")["errno"].asInt(), 0);
  at(kNoon);
  ASSERT_EQ(upgrade(2), 0);
  ASSERT_TRUE(control.setState({{"upgraded", "false"}}));
  ASSERT_TRUE(control.setState({{"upgraded", "true"}}));
  at(kNoon + 301);
  EXPECT_EQ(keepAlive(), 0);
}

TEST_F(PortalTrials, TheDaysTrialsComeBackAtTheStartOfTheOperatorsDay) {
  at(kMidnight - 600);
  ASSERT_EQ(upgrade(2), 0);
  ASSERT_EQ(upgrade(2), 0);
  EXPECT_EQ(tryInfo()["errno"].asInt(), 508);

  at(kMidnight - 1);  // 15:59:59 UTC
  EXPECT_EQ(tryInfo()["errno"].asInt(), 508) << "the day's last second";
  at(kMidnight);
  Json::Value info = tryInfo();
  EXPECT_EQ(info["errno"].asInt(), 0) << "a new day at midnight in UTC+8";
  EXPECT_EQ(info["number_of_try"].asInt(), 2);
  ASSERT_EQ(upgrade(2), 0);
  EXPECT_EQ(tryInfo()["number_of_try"].asInt(), 1);

  // Trials set by hand stand until the day ends, whatever the clock does within it; then the day's
  // trials come back, as many as trials_per_day says.
  at(kMidnight + 3600);
  auto set = control.setState({{"trials_left", "0"}, {"trials_per_day", "3"}});
  ASSERT_TRUE(set) << set.text;
  at(kMidnight + kDay - 1);
  EXPECT_EQ(tryInfo()["errno"].asInt(), 508);
  at(kMidnight + kDay);
  EXPECT_EQ(tryInfo()["number_of_try"].asInt(), 3);
  ASSERT_TRUE(control.setState({{"trials_left", "5"}}));
  ASSERT_EQ(upgrade(2), 0);
  at(kMidnight + 2 * kDay - 1);
  EXPECT_EQ(tryInfo()["number_of_try"].asInt(), 4);
  at(kMidnight + 2 * kDay);
  auto shown = control.setState({});  // as `sandbox` shows the state
  ASSERT_TRUE(shown);
  EXPECT_NE(shown.text.find("\"trials_left\":3,"), std::string::npos) << shown.text;
}

}  // namespace
