// The promotion list: the shared manager's request and reply handling against the sandbox,
// its selections, and the second client through the request-manager base.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/NSBundle.h"
#include "platform/net/CurlEngine.h"
#include "promotions/ActivityManager.h"
#include "promotions/JVActivityService.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/promotions/InfoPagesTestSupport.h"

namespace {

// Hears the manager's and the service's callbacks by message name.
class Listener : public NSObject {
  VELNORIA_OBJECT(Listener, NSObject)
 public:
  // The handlers only append, so the sizes also show whether a callback came twice or not at all.
  std::vector<bool> successes;
  std::vector<Id> data, errors;
  void onSuccess(bool yes) { successes.push_back(yes); }
  void finishData(const Id& d) { data.push_back(d); }
  void finishError(const Id& e) { errors.push_back(e); }
  // Binds the message names of both delegate protocols to this class, which lets one listener
  // serve the manager and the service alike. A new callback needs an entry here as well as a
  // method.
  static void registerMethods(platform::MethodTable<Listener>& t) {
    t.method(ActivityManagerDelegate::onSuccessQuestActivityInfo, &Listener::onSuccess);
    t.method(JVActivityServiceDelegate::finishRequestWithData, &Listener::finishData);
    t.method(JVActivityServiceDelegate::finishRequestWithError, &Listener::finishError);
  }
};

struct ActivityList : promotionstest::InfoPageFixture {
  // Owned by the fixture so that the listener lives through the whole test, however the manager
  // keeps its delegate.
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
  // Shared and not made per test, which is why SetUp has to point it at the new listener each
  // time.
  std::shared_ptr<ActivityManager> manager = ActivityManager::sharedInstance();

  void SetUp() override {
    InfoPageFixture::SetUp();
    manager->setDelegate(listener);
  }
  // Lets every transfer end and its completion run on the main queue.
  void finishTransfers() {
    // Both steps are needed: an idle engine says the transfers are over, while their completions
    // may still be waiting on the main queue. A failed assert here leaves only this helper, not
    // the calling test.
    ASSERT_TRUE(env.runUntil([] { return platform::net::CurlEngine::instance().activeCount() == 0; }));
    env.runUntilIdle();
  }
  // Queues a reply for the activity path, so it has to come before the request that is meant to
  // receive it. Tests that queue nothing get the sandbox's own list.
  void answer(int status, const std::string& body) {
    operatorSandbox.server().enqueue(sandbox::OperatorSandbox::kActivityPath, sandbox::reply(status, body));
  }
  // Turns the list into text that a failed comparison can print. An entry of another class shows
  // as (no activity) and one without a type as (none), so neither can pass for a real row.
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const auto& item : *manager->actInfoArr()) {
      auto info = cast<ActivityInfoMode>(item);
      out.push_back(info ? info->promoteType().value_or("(none)") : "(no activity)");
    }
    return out;
  }
};

TEST_F(ActivityList, RepliesFillTheListOnlyOnSuccessWithRows) {
  struct Case {
    int status;
    std::string body;
    // Zero also means that no callback is expected: the manager stays silent on a failure and does
    // not report false.
    std::size_t activities;
  };
  const std::string rows = R"("rows":[{"activity_type":"a"},{"activity_type":"b"}])";
  const std::vector<Case> cases = {
      {200, R"({"error_code":0,)" + rows + "}", 2},
      {200, "{" + rows + "}", 2},                          // no error code counts as 0
      {200, R"({"error_code":"0",)" + rows + "}", 2},      // its decimal text too
      {200, R"({"error_code":1,)" + rows + "}", 0},
      // Anything but the number 0 or the text "0" is a failure.
      {200, R"({"error_code":"abc",)" + rows + "}", 0},
      {200, R"({"error_code":"",)" + rows + "}", 0},
      {200, R"({"error_code":" 0",)" + rows + "}", 0},
      {200, R"({"error_code":null,)" + rows + "}", 0},
      {200, R"({"error_code":false,)" + rows + "}", 0},
      {200, R"({"error_code":0.5,)" + rows + "}", 0},
      {200, R"({"error_code":[0],)" + rows + "}", 0},
      {200, R"({"error_code":0,"rows":[]})", 0},
      {200, R"({"error_code":0,"rows":{"activity_type":"a"}})", 0},
      {200, R"({"error_code":0})", 0},
      {200, R"([1,2])", 0},
      {200, "not json", 0},
      {500, R"({"error_code":0,)" + rows + "}", 0},  // a failed request is silent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " status " + std::to_string(c.status));
    // A list from an earlier request is dropped as the request starts.
    manager->actInfoArr()->addObject(std::make_shared<ActivityInfoMode>());
    // The flag and the list are both dirtied first, so the checks after the call prove a reset and
    // not just an untouched default.
    manager->setIsHaveAct(true);
    listener->successes.clear();
    answer(c.status, c.body);
    manager->questActivityInfo();
    // Checked before the transfers finish, so the reset has to happen inside the call itself and
    // not in the reply handler.
    EXPECT_FALSE(manager->isHaveAct());
    EXPECT_EQ(manager->actInfoArr()->count(), 0u);
    finishTransfers();
    EXPECT_EQ(manager->actInfoArr()->count(), c.activities);
    EXPECT_EQ(manager->isHaveAct(), c.activities > 0);
    // Exactly one true on success and an empty list otherwise; a single false would fail as well.
    EXPECT_EQ(listener->successes, c.activities > 0 ? std::vector<bool>{true} : std::vector<bool>{});
  }
  // The last case is the one with status 500, so nothing may be left in the list.
  EXPECT_EQ(types(), std::vector<std::string>{});
}

TEST_F(ActivityList, TheSandboxListAndTheQueryAsSent) {
  // The values are chosen to need encoding: a space, non-ASCII characters and an ampersand. Left
  // as it is, the & would cut the operator down to a and start another parameter.
  manager->questActivityInfowithTypWithUserTypeWithProvinceWithProvider("ignored", "2", "广东 省", "a&b");
  finishTransfers();
  const auto requests = operatorSandbox.server().requests(sandbox::OperatorSandbox::kActivityPath);
  // An assert, because the lines below index the first element.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The type is unused; the values are percent-encoded in the service's order.
  EXPECT_EQ(requests[0].target, std::string(sandbox::OperatorSandbox::kActivityPath) +
                                    "?system_type=1&user_type=2&version=" +
                                    platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion")) +
                                    "&province=%E5%B9%BF%E4%B8%9C%20%E7%9C%81&operator=a%26b");

  // No reply was queued, so these are the sandbox's own rows, in the order they were served.
  ASSERT_EQ(types(), (std::vector<std::string>{"new_year_gift", "banner"}));
  auto gift = manager->getShichankaAct();
  ASSERT_TRUE(gift);
  // Asked of the sandbox and not written out, so the comparison follows whatever dates it serves.
  const auto dates = operatorSandbox.newYearGiftDates();
  EXPECT_EQ(gift->promoteStartDate(), dates.start);
  EXPECT_EQ(gift->promoteEndDate(), dates.end);
  EXPECT_EQ(gift->promoteID(), "1001");
  // This is the row's own value; the 2 sent in the query does not leak into it.
  EXPECT_EQ(gift->userType(), 1);
  EXPECT_EQ(gift->sort(), 5);
  EXPECT_EQ(gift->promoteFrequency(), "once");
  EXPECT_EQ(manager->getHighestPriorityAct(), gift);
}

TEST_F(ActivityList, Selections) {
  auto act = [](const char* type, std::int32_t sort) {
    auto a = std::make_shared<ActivityInfoMode>();
    if (type) a->setPromoteType(std::string(type));
    a->setSort(sort);
    return a;
  };
  // Never filled: both numbers -1, no texts.
  auto fresh = std::make_shared<ActivityInfoMode>();
  EXPECT_EQ(fresh->sort(), -1);
  EXPECT_EQ(fresh->userType(), -1);
  EXPECT_FALSE(fresh->promoteType());
  // Filled from a row without "sort" or "user_type": 0 there.
  auto filled = ActivityInfoMode::withRow(NSDictionary::make({{"title", platform::str("t")}}));
  EXPECT_EQ(filled->sort(), 0);
  EXPECT_EQ(filled->userType(), 0);
  EXPECT_EQ(filled->promoteTitle(), "t");

  // With no rows loaded, both selections give null.
  EXPECT_FALSE(manager->getShichankaAct());
  EXPECT_FALSE(manager->getHighestPriorityAct());

  // first and later share a type but differ in sort, 3 against 7, while other and later tie at 7
  // with other ahead in the list.
  auto first = act("new_year_gift", 3), other = act("banner", 7), later = act("new_year_gift", 7);
  manager->setActInfoArr(NSMutableArray::make({first, other, later}));
  EXPECT_EQ(manager->getShichankaAct(), later);
  // On the tie at 7 the earlier entry wins. A comparison that let an equal sort replace the
  // current best would return later instead.
  EXPECT_EQ(manager->getHighestPriorityAct(), other);
}

TEST_F(ActivityList, TheSecondClientHandsReplyAndRefusalToItsDelegate) {
  auto service = std::make_shared<JVActivityService>();
  service->setDelegate(listener);
  // Repeated calls must give the same manager object, not a new one each time.
  EXPECT_EQ(service->apiManager(), service->apiManager());
  EXPECT_EQ(service->apiManager()->fullURLString(),
            operatorSandbox.baseURL() + "/mobile_promote/manage/self_gets");

  service->requestActivityData();
  // The reply reaches the test only through the delegate, so the arrival of the callback is what
  // to wait for.
  ASSERT_TRUE(env.runUntil([&] { return !listener->data.empty(); }));
  auto reply = cast<NSDictionary>(listener->data[0]);
  ASSERT_TRUE(reply);
  ASSERT_TRUE(cast<NSArray>(reply->objectForKey("rows")));
  EXPECT_EQ(cast<NSArray>(reply->objectForKey("rows"))->count(), 2u);
  const auto sent = operatorSandbox.server().requests(sandbox::OperatorSandbox::kActivityPath);
  ASSERT_EQ(sent.size(), 1u);
  // The call takes no arguments, so these are the client's own defaults, with no_limit for both
  // province and operator.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"system_type", "1"}, {"user_type", "1"}, {"province", "no_limit"}, {"operator", "no_limit"}})
    EXPECT_EQ(sent[0].param(key), value) << key;
  EXPECT_EQ(sent[0].param("version"),
            platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion")));

  // Queued after the first reply has arrived, so it goes to the second request.
  answer(200, R"({"error_code":7,"msg":"refused"})");
  service->requestActivityData();
  ASSERT_TRUE(env.runUntil([&] { return !listener->errors.empty(); }));
  auto error = cast<NSError>(listener->errors[0]);
  ASSERT_TRUE(error);
  // The reply's error_code becomes the code of the NSError, even though the HTTP status was 200.
  EXPECT_EQ(error->code(), 7);
  // Still the one entry from the first request: a refusal must not be handed over as data too.
  EXPECT_EQ(listener->data.size(), 1u);
}

}  // namespace
