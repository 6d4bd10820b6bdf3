// The pay facade: its start and stop, the queries over a real core and the sandbox's pay service,
// the listener's deliveries on the main thread with their conversions, and the store's product
// answers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/device/DeviceState.h"
#include "platform/store/StoreKit.h"
#include "platform/testing/TestEnvironment.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/native/NativeTestSupport.h"

namespace {


// What the delegate heard, in order.
class PayDelegate : public NSObject, public ZjPayEvents {
  VELNORIA_OBJECT(PayDelegate, NSObject)
 public:
  // One shape for all callbacks, so that the order between different kinds can be checked too.
  // What a callback does not carry is filled in: the product list is recorded with code 0, a
  // cancellation with no info.
  struct Call {
    Call(std::string w, long long c, Id i, std::string m, std::shared_ptr<NSError> e = nullptr)
        : what(std::move(w)), code(c), info(std::move(i)), message(std::move(m)), error(std::move(e)) {}
    std::string what;
    long long code = 0;
    Id info;  // the fields, list or flag
    std::string message;
    std::shared_ptr<NSError> error;
    // Filled in by `add` at the moment of the call, not by the constructor.
    bool onMain = false;
  };
  std::vector<Call> calls;

  // All the recorders end here. `calls` has no lock, so it relies on deliveries arriving on the
  // main thread, where the tests read it.
  void add(Call c) {
    c.onMain = platform::DispatchQueue::isMainThread();
    calls.push_back(std::move(c));
  }
  // Returns copies, so a call that a test has picked out stays valid when later deliveries make
  // `calls` grow.
  std::vector<Call> named(const std::string& what) const {
    std::vector<Call> out;
    for (const auto& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }
  // The short recorders down to `state` build the entries; the interface's long-named callbacks
  // below only pass their arguments on to them.
  void productIds(int code, Id info, std::string m) { add(Call{"productIds", code, info, m}); }
  void prices(int code, Id info, std::string m) { add(Call{"prices", code, info, m}); }
  void upgradePrices(int code, Id info, std::string m) { add(Call{"upgradePrices", code, info, m}); }
  void orders(int code, Id info, std::string m) { add(Call{"orders", code, info, m}); }
  // The flag is wrapped as a number object to fit into `info`; tests read it back with
  // `integerValue`.
  void isHave(int code, int flag, std::string m) { add(Call{"isHave", code, platform::num(flag), m}); }
  void signCheck(int code, int type, std::string m, std::string status) {
    // There is one text field for two texts, so they are joined with a bar: "ok" and "UNSIGN"
    // would be recorded as "ok|UNSIGN".
    add(Call{"signCheck", code, platform::num(type), m + "|" + status});
  }
  void unsign(int code, std::string m) { add(Call{"unsign", code, nullptr, m}); }
  void products(std::shared_ptr<NSArray> list) { add(Call{"products", 0, list, ""}); }
  // The only recorder that passes an error on; for the other kinds `error` stays null.
  void state(long long code, std::string m, std::shared_ptr<NSError> e) { add(Call{"state", code, nullptr, m, e}); }

  void onReqProductIdListResultListInfoErrorMsg(std::int32_t code, const std::shared_ptr<NSDictionary>& info,
                                                const std::string& message) override {
    productIds(code, info, message);
  }
  void onReqPriceListResultListInfoErrorMsg(std::int32_t code, const std::shared_ptr<NSDictionary>& info,
                                            const std::string& message) override {
    prices(code, info, message);
  }
  void onReqUpgradePriceListResultListInfoErrorMsg(std::int32_t code, const std::shared_ptr<NSDictionary>& info,
                                                   const std::string& message) override {
    upgradePrices(code, info, message);
  }
  void onReqOrderIdListResultListInfoErrorMsg(std::int32_t code, const std::shared_ptr<NSArray>& list,
                                              const std::string& message) override {
    orders(code, list, message);
  }
  void onReqIsHaveAppleBuyResultIsHaveErrorMsg(std::int32_t code, std::int32_t flag,
                                               const std::string& message) override {
    isHave(code, flag, message);
  }
  void onReqIsHaveSignMonthlyResultPlatformTypeMesssageStatus(std::int32_t code, std::int32_t type,
                                                              const std::string& message,
                                                              const std::string& status) override {
    signCheck(code, type, message, status);
  }
  void onReqUnsignMonthlyBuyResultMesssage(std::int32_t code, const std::string& message) override {
    unsign(code, message);
  }
  void onReqAppleProductInfoResult(const std::shared_ptr<NSArray>& list) override {
    products(list);
  }
  void onzjPayStateWithCodeTipMessageWithError(std::int64_t code, const std::string& message,
                                               const std::shared_ptr<NSError>& error) override {
    state(code, message, error);
  }
};

// Stands in for the facade as the listener's callBackDelegate.
class OrderHandler : public NSObject {
  VELNORIA_OBJECT(OrderHandler, NSObject)
 public:
  // Each entry keeps the arguments in order: code, message, order id. The tests pick them by these
  // positions.
  std::vector<std::vector<Id>> recharges;
  // Here the fields come second, so the order id is at index 3 and not at 2.
  std::vector<std::vector<Id>> reports;
  void recharge(int code, std::string m, std::string id) {
    recharges.push_back({platform::num(code), platform::str(m), platform::str(id)});
  }
  void report(int code, Id fields, std::string m, std::string id) {
    reports.push_back({platform::num(code), fields, platform::str(m), platform::str(id)});
  }
  // Only these two answers are registered under the delegate's method names. Another kind of
  // answer finds no method on this handler.
  static void registerMethods(platform::MethodTable<OrderHandler>& t) {
    t.method(ReqTransactionDelegate::rechargeUseridCallbackErrorMsgOrderid, &OrderHandler::recharge);
    t.method(ReqTransactionDelegate::reportReceiptCallbackListInfoErrorMsgOrderId, &OrderHandler::report);
  }
};

// A dictionary's or array's description, for comparing whole values.
std::string text(const Id& v) { return v ? v->description() : "(nil)"; }

// A missing key comes out as "(nil)" and an empty text as "", so the conversion cases can tell the
// two apart.
std::string describe(const NSDictionary& d, const std::string& key) { return text(d.objectForKey(key)); }

struct PayFacade : ::testing::Test {
  // Members are built from top to bottom and destroyed in reverse. The environment therefore
  // outlives the sandbox, and the sandbox exists before its settings are applied.
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  nativetest::ScopedSettings settings{services.clientSettings()};
  // The facade is one shared object, so whatever a test leaves in it would meet the next test.
  // That is why TearDown has to stop it.
  std::shared_ptr<ZjPayAdapter> facade = ZjPayAdapter::instance();
  std::shared_ptr<PayDelegate> delegate = std::make_shared<PayDelegate>();

  // The store test switches the network off, so each test sets it for itself.
  void SetUp() override { ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_NETWORK", "wifi")); }
  void TearDown() override {
    // The delegate goes first, then the core, and last the main queue is run empty, so that an
    // answer still queued finds no delegate and does not reach into the next test.
    facade->setPay_delegate(nullptr);
    facade->uninitZjPay();
    env.runUntilIdle();
  }
  void start() {
    // A facade that is already started keeps its first source, so calling this again without a
    // stop only sets the delegate.
    facade->initZJPayWithSourceClientVersion("ios_zebqo", "3.2.0");
    facade->setPay_delegate(delegate);
  }
  bool waitFor(const std::string& what, size_t n = 1) {
    // Counts all the deliveries of that kind since the delegate was made, not since the last wait.
    // A test that has already had one answer must therefore ask for 2.
    return env.runUntil([&] { return delegate->named(what).size() >= n; });
  }
  sandbox::ScriptedServer& server() { return services.server(); }
  // Lets a test hand answers straight to the listener, with no request and no server involved.
  ZjPayAdapter::ZjAppStorePayListener& listener() { return facade->applePayListener(); }
};

}  // namespace

TEST_F(PayFacade, WithoutACoreTheQueriesAnswerNo) {
  EXPECT_EQ(ZjPayAdapter::init(), facade) << "making a facade yields the shared one";
  EXPECT_EQ(ZjPayAdapter::VERSION(), "1.1.12.53");
  for (const auto& [source, version] : std::vector<std::pair<std::string, std::string>>{
           {"ios_zebqo", ""}, {"", "3.2.0"}, {"", ""}}) {
    // One empty text is enough to refuse the start, whichever of the two it is.
    facade->initZJPayWithSourceClientVersion(source, version);
    EXPECT_FALSE(facade->isStarted()) << "'" << source << "' '" << version << "'";
  }
  EXPECT_FALSE(facade->requestProductIdWithUsrIdAccessTokenBuyTypeVastype("10001", "", 0, 5));
  EXPECT_FALSE(facade->requestPriceListWithUsrIdAccessTokenBuyTypeVastypePayway("10001", "", 0, 5, "weixin_app"));
  EXPECT_FALSE(facade->requestOrderListWithUserId("10001"));
  EXPECT_FALSE(facade->requestIsHaveAppleBuyOrder("10001"));
  // The refused starts must not have left an observer on the payment queue either.
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactionObserverCount(), 0u);
  facade->uninitZjPay();  // nothing to stop

  start();
  // Now the core is running, so the refusal comes from the empty user id alone.
  EXPECT_FALSE(facade->requestOrderListWithUserId("")) << "the lists need a user";
  EXPECT_FALSE(facade->requestIsHaveAppleBuyOrder(""));
  // Gives a request that was posted by mistake the time to go out before the server's count is
  // read.
  env.runUntilIdle();
  // The sum covers both halves of the test: the queries without a core and those without a user.
  EXPECT_EQ(server().requestCount("/phonepay/getprice/") + server().requestCount("/phonepay/getOrder/") +
                server().requestCount("/phonepay/isSuccOrder/"),
            0u);
}

TEST_F(PayFacade, ASecondStartAddsNoSecondObserver) {
  auto center = NSNotificationCenter::defaultCenter();
  // Others may be observing the shared center already, so the test works with the difference from
  // this count and not with a fixed number.
  const size_t before = center->observerCountForTesting();
  start();
  EXPECT_TRUE(facade->isStarted());
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactionObserverCount(), 1u);
  EXPECT_EQ(center->observerCountForTesting(), before + 1);
  // Different texts are passed on purpose. Neither count may move, and the request sent below
  // shows that the texts were ignored as well.
  facade->initZJPayWithSourceClientVersion("other", "9.9");
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactionObserverCount(), 1u);
  EXPECT_EQ(center->observerCountForTesting(), before + 1);
  EXPECT_EQ(listener().callBackDelegate.get(), facade.get()) << "the facade hears its own answers while started";

  // The first source stays: the requests carry it.
  ASSERT_TRUE(facade->requestIsHaveAppleBuyOrder("10001"));
  ASSERT_TRUE(waitFor("isHave"));
  // The list must not be empty before `back` is called on it.
  ASSERT_FALSE(server().requests("/phonepay/isSuccOrder/").empty());
  EXPECT_EQ(server().requests("/phonepay/isSuccOrder/").back().param("source"), "ios_zebqo");

  facade->uninitZjPay();
  EXPECT_FALSE(facade->isStarted());
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactionObserverCount(), 0u);
  EXPECT_EQ(center->observerCountForTesting(), before);
  // The stop undoes all that the start set up: the core, both observers and the link from the
  // listener back to the facade.
  EXPECT_EQ(listener().callBackDelegate, nullptr);
  start();
  EXPECT_EQ(SKPaymentQueue::defaultQueue()->transactionObserverCount(), 1u) << "a start after a stop observes again";
}

TEST_F(PayFacade, QueriesAnswerTheDelegateOnTheMainThread) {
  start();
  ASSERT_TRUE(facade->requestProductIdWithUsrIdAccessTokenBuyTypeVastype("10001", "", 0, 5));
  ASSERT_TRUE(waitFor("productIds"));
  // A copy, used again for each of the queries that follow.
  auto call = delegate->named("productIds")[0];
  EXPECT_TRUE(call.onMain);
  EXPECT_EQ(call.code, 0);
  auto fields = cast<NSDictionary>(call.info);
  ASSERT_TRUE(fields);
  // The service's `product` text has become an array of dictionaries with one entry each, from
  // product id to type. Comparing the descriptions checks the content and the order at once.
  EXPECT_EQ(describe(*fields, "product"),
            text(platform::arr({platform::dict({{"com.dorvik.velnoria.vas5.month1", platform::str("5")}}),
                                platform::dict({{"com.dorvik.velnoria.vas5.month3", platform::str("5")}}),
                                platform::dict({{"com.dorvik.velnoria.vas5.month6", platform::str("5")}}),
                                platform::dict({{"com.dorvik.velnoria.vas5.month12", platform::str("5")}})})));
  ASSERT_FALSE(server().requests("/phonepay/getprice/").empty());
  // The caller names no payway for product ids; the request carries "apple" all the same.
  EXPECT_EQ(server().requests("/phonepay/getprice/").back().param("payway"), "apple");

  ASSERT_TRUE(facade->requestPriceListWithUsrIdAccessTokenBuyTypeVastypePayway("10001", "", 0, 204, "weixin_app"));
  ASSERT_TRUE(waitFor("prices"));
  call = delegate->named("prices")[0];
  EXPECT_EQ(call.code, 0);
  ASSERT_TRUE(cast<NSDictionary>(call.info));
  // Each entry goes from a number of months to a price written with six decimals, so 15 is
  // expected as "15.000000", in rising order of months.
  EXPECT_EQ(describe(*cast<NSDictionary>(call.info), "prize"),
            text(platform::arr({platform::dict({{"1", platform::str("15.000000")}}),
                                platform::dict({{"3", platform::str("43.000000")}}),
                                platform::dict({{"6", platform::str("84.000000")}}),
                                platform::dict({{"12", platform::str("158.000000")}})})));

  ASSERT_TRUE(facade->requestOrderListWithUserId("10001"));
  ASSERT_TRUE(facade->requestIsHaveAppleBuyOrder("10001"));
  // Waiting for the later of the two answers is enough. Answers keep the order of the requests, so
  // the order list must be there by then.
  ASSERT_TRUE(waitFor("isHave"));
  ASSERT_EQ(delegate->named("orders").size(), 1u) << "answers come in the order asked";
  call = delegate->named("orders")[0];
  EXPECT_EQ(call.code, 0);
  ASSERT_TRUE(cast<NSArray>(call.info)) << "an empty list, not nil: \"data\" is []";
  EXPECT_EQ(cast<NSArray>(call.info)->count(), 0u);
  call = delegate->named("isHave")[0];
  EXPECT_EQ(call.code, 0);
  EXPECT_EQ(platform::integerValue(call.info), 0);

  // A failed answer brings an empty dictionary, never nil.
  sandbox::Answer broken;
  // Queued for one answer on this path, so the next product query fails with an HTTP status of
  // 500.
  broken.status = 500;
  server().enqueue("/phonepay/getprice/", broken);
  ASSERT_TRUE(facade->requestProductIdWithUsrIdAccessTokenBuyTypeVastype("10001", "", 0, 5));
  // The successful answer from the start of the test is still recorded, hence the wait for a
  // second one and the index 1 below.
  ASSERT_TRUE(waitFor("productIds", 2));
  call = delegate->named("productIds")[1];
  // The delegate is told -10 and not the HTTP status.
  EXPECT_EQ(call.code, -10);
  ASSERT_TRUE(cast<NSDictionary>(call.info));
  EXPECT_EQ(cast<NSDictionary>(call.info)->count(), 0u);
}

// Feeds raw answers to the listener and compares what the delegate gets. Nothing is sent, so the
// texts can be malformed in ways the sandbox's service need not produce.
TEST_F(PayFacade, ConversionsKeepWhatTheyCanRead) {
  start();
  // Builds the expected text the same way as the real value, as an array of dictionaries with one
  // entry each, so the table can list plain pairs.
  const auto products = [](std::vector<std::pair<std::string, std::string>> entries) {
    std::vector<Id> list;
    for (auto& [id, type] : entries) list.push_back(platform::dict({{id, platform::str(type)}}));
    return text(platform::arr(list));
  };
  const auto prices = [](std::vector<std::pair<std::string, std::string>> entries) {
    std::vector<Id> list;
    for (auto& [month, price] : entries) list.push_back(platform::dict({{month, platform::str(price)}}));
    return text(platform::arr(list));
  };
  const struct {
    // Chooses both the listener method that is called and the recorded calls that are searched.
    const char* what;     // the slot
    // Must reach the delegate unchanged. For prices it also decides the conversion: the row with
    // code 3 has a readable price but still expects an empty list.
    int32_t code;
    // In the product rows a lone object counts as a list of one. Of the four entries in the second
    // row, the one without an id and the bare 7 are dropped, and the number 204 becomes text. Null
    // or unreadable JSON gives an empty list, but a missing member stays missing and an empty text
    // stays as it is.
    zjpay::ZjPayFieldMap fields;
    // In the price rows only the months 1, 3, 6 and 12 survive, in that order: the first row
    // starts with 12 in its JSON, and its entries for 13 and 2 are dropped. A missing `prize`
    // gives an empty list, unlike a missing `product`.
    std::string key;      // the converted member ("" : the list itself)
    // In the order rows a missing or empty `data` gives nil, but unreadable or null JSON an empty
    // list. An order keeps five known keys, so `other` is dropped, and the month 3 becomes "3". A
    // value that is itself an object is left out while its order stays: `[1,{"zjpayid":{"x":1}}]`
    // gives one empty dictionary.
    std::string expected;
  } cases[] = {
      {"productIds", 0, {{"product", R"({"id":"p1","type":"5"})"}}, "product", products({{"p1", "5"}})},
      {"productIds", 0, {{"product", R"([{"id":"p1","type":"5"},{"id":"p2","type":204},{"type":"5"},7])"}},
       "product", products({{"p1", "5"}, {"p2", "204"}})},
      {"productIds", 0, {{"product", "[]"}}, "product", products({})},
      {"productIds", 0, {{"product", "null"}}, "product", products({})},
      {"productIds", 0, {{"product", "not json"}}, "product", products({})},
      {"productIds", 0, {{"ret", "0"}}, "product", "(nil)"},
      {"productIds", 0, {{"product", ""}}, "product", ""},
      {"prices", 0, {{"prize", R"({"12":298,"6":168,"3":88,"1":30,"13":1,"2":"20"})"}}, "prize",
       prices({{"1", "30.000000"}, {"3", "88.000000"}, {"6", "168.000000"}, {"12", "298.000000"}})},
      {"prices", 0, {{"prize", R"({"1":30.5})"}}, "prize", prices({{"1", "30.500000"}})},
      {"prices", 0, {{"ret", "0"}}, "prize", prices({})},
      {"prices", 0, {{"prize", "[30]"}}, "prize", prices({})},
      {"prices", 3, {{"prize", R"({"1":30})"}}, "prize", prices({})},
      {"orders", 0, {{"ret", "0"}}, "", "(nil)"},
      {"orders", 0, {{"data", ""}}, "", "(nil)"},
      {"orders", 0, {{"data", "not json"}}, "", text(platform::arr({}))},
      {"orders", 0, {{"data", "null"}}, "", text(platform::arr({}))},
      {"orders", 0, {{"data", R"([{"zjpayid":"P1","ordertime":"2026-01-15 08:00:00","paysucc":"1","bizname":"超级会员","month":3,"other":"x"}])"}},
       "", text(platform::arr({platform::dict({{"bizname", platform::str("超级会员")},
                                               {"month", platform::str("3")},
                                               {"ordertime", platform::str("2026-01-15 08:00:00")},
                                               {"paysucc", platform::str("1")},
                                               {"zjpayid", platform::str("P1")}})}))},
      {"orders", 0, {{"data", R"({"zjpayid":"P2"})"}}, "",
       text(platform::arr({platform::dict({{"zjpayid", platform::str("P2")}})}))},
      {"orders", 0, {{"data", R"([1,{"zjpayid":{"x":1}}])"}}, "", text(platform::arr({platform::dict()}))},
  };
  for (const auto& c : cases) {
    const std::string what = c.what;
    if (what == "productIds") listener().onReqProductIdResult(c.code, c.fields, "msg");
    if (what == "prices") listener().onReqPriceListResult(c.code, c.fields, "msg");
    if (what == "orders") listener().onReqOrderListResult(c.code, c.fields, "msg");
    // The listener only queues its delivery for the main thread, so the queue has to run before
    // the delegate is asked.
    env.runUntilIdle();
    const auto heard = delegate->named(what);
    ASSERT_FALSE(heard.empty()) << what;
    // Calls pile up over the table, so the newest one of this kind belongs to the current case.
    const auto& call = heard.back();
    EXPECT_EQ(call.code, c.code);
    EXPECT_EQ(call.message, "msg");
    std::string got;
    if (c.key.empty()) {
      // An order list is the whole info and may rightly be nil, so it is not checked for its type
      // first.
      got = text(call.info);
    } else {
      auto fields = cast<NSDictionary>(call.info);
      // The dictionary itself must exist even where the expected member is missing.
      ASSERT_TRUE(fields) << what;
      got = describe(*fields, c.key);
    }
    EXPECT_EQ(got, c.expected) << what << " " << (c.fields.empty() ? "" : c.fields.begin()->second);
  }
  // Exactly one call for each case, so no answer was told twice or reached a second kind of
  // callback.
  EXPECT_EQ(delegate->calls.size(), std::size(cases));
}

TEST_F(PayFacade, AnswersForTheFacadeReachItsCallBackDelegate) {
  start();
  auto handler = std::make_shared<OrderHandler>();
  // Takes the place of the facade, which the start had put there to hear its own answers.
  listener().callBackDelegate = handler;
  listener().onRechargeUseridResult(0, "ok", "PKG-1");
  listener().onReportReceiptResult(200, {{"zjresult", "<zjresult>Y</zjresult>"}}, "ok", "P1");
  // The fields are filled although the code is a failure, to show that they are not passed on.
  listener().onReportReceiptResult(-10, {{"zjresult", "ignored"}}, "网络错误", "P2");
  // Answers the handler does not take are dropped.
  listener().onGenerateAppleOrderResult(0, {{"ext", "orderid=P3"}}, "ok");
  EXPECT_TRUE(handler->reports.empty()) << "delivered on the main queue, not at once";
  env.runUntilIdle();
  // One recharge and two reports are all that was heard; the store order's answer left no trace in
  // either list.
  ASSERT_EQ(handler->recharges.size(), 1u);
  EXPECT_EQ(text(handler->recharges[0][2]), "PKG-1");
  ASSERT_EQ(handler->reports.size(), 2u);
  ASSERT_TRUE(cast<NSDictionary>(handler->reports[0][1]));
  EXPECT_EQ(describe(*cast<NSDictionary>(handler->reports[0][1]), "zjresult"), "<zjresult>Y</zjresult>");
  EXPECT_EQ(text(handler->reports[0][3]), "P1");
  EXPECT_EQ(platform::integerValue(handler->reports[1][0]), -10);
  ASSERT_TRUE(cast<NSDictionary>(handler->reports[1][1]));
  // With a code other than 200 the handler gets an empty dictionary and not nil.
  EXPECT_EQ(cast<NSDictionary>(handler->reports[1][1])->count(), 0u) << "fields only with 200";

  // The target is read when the answer is delivered.
  listener().onRechargeUseridResult(0, "ok", "PKG-2");
  // Cleared after the answer was queued but before the main queue runs. Had the target been fixed
  // at queuing time, the handler would hear a second recharge.
  listener().callBackDelegate = nullptr;
  env.runUntilIdle();
  EXPECT_EQ(handler->recharges.size(), 1u);
}

TEST_F(PayFacade, ALateAnswerIsDroppedOnceTheScreenLetGo) {
  start();
  // An answer already queued when the screen clears the delegate and stops the facade.
  listener().onReqProductIdResult(0, {{"product", "[]"}}, "late");
  // Neither this nor the stop runs the main queue, so the answer is still waiting when both are
  // done.
  facade->setPay_delegate(nullptr);
  facade->uninitZjPay();
  // Runs the queued answer now, before the second half sets the delegate again.
  env.runUntilIdle();

  // A slow answer of the sandbox: the stop cancels its task, nothing is delivered.
  start();
  server().hold("/phonepay/getprice/");
  ASSERT_TRUE(facade->requestProductIdWithUsrIdAccessTokenBuyTypeVastype("10001", "", 0, 5));
  // The request has to be at the server already; otherwise the stop would only cancel a task that
  // had not begun.
  ASSERT_TRUE(server().waitForHeld("/phonepay/getprice/", 1));
  facade->setPay_delegate(nullptr);
  facade->uninitZjPay();
  // With a delegate in place again, silence can no longer be explained by a missing one. It must
  // come from the stop.
  facade->setPay_delegate(delegate);  // a later screen
  env.runUntilIdle();
  // Covers both halves, as the same delegate served in each.
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(PayFacade, StoreProductAnswers) {
  start();
  // Without a set of ids there is nothing to ask for, so the request is refused at once.
  EXPECT_FALSE(facade->requesstProductInfo(std::nullopt));

  // Only the last request's products count; each request's end is told.
  ASSERT_TRUE(facade->requesstProductInfo(std::set<std::string>{"com.dorvik.velnoria.vas5.month1"}));
  // Sent before the first request has been answered, so the first one is already out of date when
  // its products arrive.
  ASSERT_TRUE(facade->requesstProductInfo(
      std::set<std::string>{"com.dorvik.velnoria.vas204.month3", "com.dorvik.velnoria.vas204.month1"}));
  env.runUntilIdle();
  const auto answers = delegate->named("products");
  // One list for two requests: the products of the first, `vas5.month1`, are not told.
  ASSERT_EQ(answers.size(), 1u);
  const auto list = cast<NSArray>(answers[0].info);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 2u);
  ASSERT_TRUE(cast<SKProduct>(list->objectAtIndex(0)));
  // The products are expected in sorted order of their ids, month1 before month3, although the
  // request names month3 first.
  EXPECT_EQ(cast<SKProduct>(list->objectAtIndex(0))->productIdentifier(), "com.dorvik.velnoria.vas204.month1");
  ASSERT_TRUE(cast<SKProduct>(list->objectAtIndex(1)));
  // The same 43 that the price list gives for three months of vastype 204.
  EXPECT_EQ(cast<SKProduct>(list->objectAtIndex(1))->price(), 43.0);
  auto states = delegate->named("state");
  // The end is told for the outdated request as well, so there is one state for each request.
  ASSERT_EQ(states.size(), 2u);
  for (const auto& s : states) {
    EXPECT_EQ(s.code, 806);
    EXPECT_EQ(s.message, "请求产品信息结束");
  }

  // No product: 805, then the end.
  delegate->calls.clear();
  // True means only that the request was accepted. That the store has no such product is told
  // later, through the state.
  ASSERT_TRUE(facade->requesstProductInfo(std::set<std::string>{"com.dorvik.velnoria.none"}));
  env.runUntilIdle();
  ASSERT_EQ(delegate->calls.size(), 2u);
  EXPECT_EQ(delegate->calls[0].code, 805);
  EXPECT_EQ(delegate->calls[0].message, "从AppStore请求产品信息失败");
  // A null error marks an answer without products, in contrast to the failed request below, which
  // has the same code 805.
  EXPECT_EQ(delegate->calls[0].error, nullptr);
  EXPECT_EQ(delegate->calls[1].code, 806);

  // A failed request: 805 with the request's error.
  delegate->calls.clear();
  // Switched off before the request, which is still accepted; the failure comes as a state.
  ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_NETWORK", "none"));
  ASSERT_TRUE(facade->requesstProductInfo(std::set<std::string>{"com.dorvik.velnoria.vas5.month1"}));
  env.runUntilIdle();
  // A failed request ends with the 805 alone: no product list and no 806 after it.
  ASSERT_EQ(delegate->calls.size(), 1u);
  EXPECT_EQ(delegate->calls[0].what, "state");
  EXPECT_EQ(delegate->calls[0].code, 805);
  // The error must exist before its domain is read on the next line.
  ASSERT_TRUE(delegate->calls[0].error);
  EXPECT_EQ(delegate->calls[0].error->domain(), SKErrorDomain);
}
