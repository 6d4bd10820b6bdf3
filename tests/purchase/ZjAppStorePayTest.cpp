// The pay core against the sandbox's pay service over loopback: what each request operation
// sends and which callback hears the answer, the listener set, the order of deliveries, and
// letting the core go while requests wait or run.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/ThreadChecks.h"
#include "tests/purchase/PayCoreTestSupport.h"

using namespace zjpay;
using namespace paytest;

namespace {

// The keys of a request's query, in the order sent.
std::vector<std::string> keysOf(const sandbox::RecordedRequest& r) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : r.queryItems()) keys.push_back(key);
  return keys;
}

// Tells a key sent with an empty value from one not sent at all. The cases depend on the
// difference: `sessionid` goes out empty in the inner sign-up query but must be absent from the
// WeChat monthly order. It looks at the query only, not at a form body.
bool hasKey(const sandbox::RecordedRequest& r, const std::string& key) {
  for (const auto& k : keysOf(r)) {
    if (k == key) return true;
  }
  return false;
}

}  // namespace

// One core, listener and server serve the whole table in turn. Case i is matched with delivery i,
// so each operation has to produce exactly one callback; an extra one would shift the match for
// the cases after it.
TEST(ZjAppStorePay, EveryRequestGoesToItsPathAndAnswersThroughItsCallback) {
  struct Case {
    const char* name;
    // Returns the id the core gave the request. A request that is refused gives 0, which the id
    // check in the loop would catch.
    std::function<int64_t(ZjAppStorePay&)> request;
    std::string method, path, callback;
    std::map<std::string, std::string> sent;  // query (or form) values
    // Keys that must be missing from the query altogether, not merely empty.
    std::vector<std::string> notSent;
    // Runs after the callback's name has been compared, so it may count on the fields which that
    // kind of answer carries.
    std::function<void(const Heard&)> check;
  };
  // Many arguments are empty on purpose, to show which keys then vanish. In the price list case
  // both the user id and the token are empty, so neither `userid` nor `access_token` may be sent.
  const std::vector<Case> cases = {
      {"product ids", [](ZjAppStorePay& c) { return c.reqProductIdList(kMember, "", 0, 5); }, "GET",
       "/phonepay/getprice/", "productIds",
       {{"payway", "apple"}, {"userid", kMember}, {"type", "0"}, {"vastype", "5"}, {"source", kSource}},
       {"access_token"},
       [](const Heard& h) {
         EXPECT_EQ(h.code, 0);
         EXPECT_NE(h.fields.at("product").find("vas5.month12"), std::string::npos);
       }},
      {"price list", [](ZjAppStorePay& c) { return c.reqPriceList("", "", 0, 204, "zfb_jijian"); }, "GET",
       "/phonepay/getprice/", "priceList", {{"payway", "zfb_jijian"}, {"type", "0"}, {"vastype", "204"}},
       {"userid", "access_token"}, [](const Heard& h) { EXPECT_EQ(h.fields.at("monthprice"), "15"); }},
      {"upgrade price list", [](ZjAppStorePay& c) { return c.reqPriceList(kNonMember, "tok", 1, 5, "weixin_app"); },
       "GET", "/phonepay/getprice/", "upgradePriceList", {{"type", "1"}, {"access_token", "tok"}}, {},
       [](const Heard& h) { EXPECT_EQ(h.code, 1) << "nothing to upgrade"; }},
      {"store order",
       [](ZjAppStorePay& c) { return c.generateAppleOrder(kMember, "", 5, "main_pay", kProduct); }, "GET",
       "/phonepay/order/", "appleOrder",
       {{"payway", "apple"}, {"referfrom", "main_pay"}, {"other1", kProduct}, {"other2", "1"},
        {"clientVersion", kVersion}},
       {"month", "ext1", "ext2"},
       [](const Heard& h) {
         // The order answer carries the product id that was asked for, next to an `ext` text whose
         // first eight characters are "orderid=".
         EXPECT_EQ(h.code, 0);
         EXPECT_EQ(h.fields.at("productId"), kProduct);
         EXPECT_EQ(h.fields.at("ext").substr(0, 8), "orderid=");
       }},
      {"WeChat Pay order",
       [](ZjAppStorePay& c) {
         // With `weixin_app` only the first of the two free texts goes out, as `other1`; the
         // second, "unused", must not turn up as `other2`. The Alipay case below is the mirror
         // image: its first text is dropped and "two" is sent as `other2`.
         return c.generateOrder(kMember, "", "weixin_app", 204, 3, "side", "wxAppId", "unused", 1, "e1", "");
       },
       "GET", "/phonepay/order/", "order", {{"month", "3"}, {"other1", "wxAppId"}, {"ext1", "e1"}},
       {"other2", "ext2"},
       [](const Heard& h) {
         // The number heard equals the one passed after the two texts: 1 here, 2 in the Alipay
         // case, 22 and 21 for the monthly orders.
         EXPECT_EQ(h.number, 1);
         // This order's extra part arrives as seven separate fields, while the Alipay case reads a
         // single text under the key `ext`.
         EXPECT_EQ(h.extFields.size(), 7u);
         EXPECT_EQ(h.fields.count("productId"), 0u);
       }},
      {"Alipay order",
       [](ZjAppStorePay& c) {
         return c.generateOrder(kMember, "", "zfb_jijian", 5, 6, "", "unused", "two", 2, "", "e2");
       },
       "GET", "/phonepay/order/", "order", {{"month", "6"}, {"other2", "two"}, {"ext2", "e2"}},
       {"other1", "referfrom"},
       [](const Heard& h) {
         EXPECT_EQ(h.number, 2);
         EXPECT_FALSE(h.extFields.at("ext").empty());
       }},
      {"Alipay monthly sign-up",
       [](ZjAppStorePay& c) {
         // Of the texts "one" and "two" only the second is sent. The session and the return
         // address are filled here and therefore appear as `sessionid` and `bgurl`.
         return c.generateMonthlyOrder(kMember, "", "zfb_monthly", 5, 1, "", "sess", "one", "two",
                                       "http://127.0.0.1/back", 22);
       },
       "GET", "/phonepay/order/", "order",
       {{"other2", "two"}, {"sessionid", "sess"}, {"bgurl", "http://127.0.0.1/back"}}, {"other1"},
       [](const Heard& h) { EXPECT_EQ(h.number, 22); }},
      {"WeChat monthly sign-up",
       [](ZjAppStorePay& c) {
         // Here `other2` must be sent with an empty value although "two" was passed, while the
         // empty session and return address leave their keys out entirely.
         return c.generateMonthlyOrder(kMember, "", "weixin_monthly", 5, 1, "", "", "one", "two", "", 21);
       },
       "GET", "/phonepay/order/", "order", {{"other2", ""}, {"month", "1"}}, {"sessionid", "bgurl"},
       [](const Heard& h) { EXPECT_EQ(h.number, 21); }},
      {"package order", [](ZjAppStorePay& c) { return c.generateDeviceOrder(5, "", kProduct, "device-1"); }, "GET",
       "/phonepay/order/", "deviceOrder",
       {{"payway", "apple"}, {"other1", kProduct}, {"other2", "1"}, {"other4", "device-1"}}, {"userid"},
       [](const Heard& h) {
         // A package order is tied to a device: "device-1" goes out as `other4`, no `userid` is
         // sent, and the order number begins with PKG.
         EXPECT_EQ(h.code, 0);
         EXPECT_EQ(h.fields.at("orderid").substr(0, 3), "PKG");
         EXPECT_EQ(h.fields.at("productId"), kProduct);
       }},
      {"upgrade order",
       [](ZjAppStorePay& c) { return c.generateUpgradeOrder(kMember, "", "zfb_jijian", 5, 10, "", "one", "two", 2); },
       "GET", "/phonepay/upgrade/", "order", {{"tdays", "10"}, {"other2", "two"}}, {"other1"},
       [](const Heard& h) { EXPECT_EQ(h.number, 2); }},
      {"order list", [](ZjAppStorePay& c) { return c.reqOrderList(kMember); }, "GET", "/phonepay/getOrder/",
       "orderList", {{"userid", kMember}, {"payway", "apple"}}, {},
       [](const Heard& h) {
         EXPECT_EQ(h.code, 0);
         EXPECT_EQ(h.fields.count("data"), 1u);
       }},
      {"store purchase query", [](ZjAppStorePay& c) { return c.reqIsHaveAppleBuy(kMember); }, "GET",
       "/phonepay/isSuccOrder/", "isHaveAppleBuy", {{"payway", "apple"}}, {"callback"},
       [](const Heard& h) { EXPECT_EQ(h.number, 0) << "no paid store order"; }},
      {"recharge", [](ZjAppStorePay& c) { return c.rechargeUserid(kNonMember, "PKG-NONE", "kept", "device-1"); },
       "GET", "/phonepay/usedOrder/", "recharge", {{"orderid", "PKG-NONE"}, {"deviceId", "device-1"}},
       {"referfrom", "callback"},
       [](const Heard& h) {
         // The callback hands back the order id that was asked about, so a listener can tell which
         // order failed even though the service knows nothing of it.
         EXPECT_EQ(h.code, 701) << "signed correctly, but no such order";
         EXPECT_EQ(h.text, "PKG-NONE");
       }},
      {"sign-up query", [](ZjAppStorePay& c) { return c.checkSignMonthly(kMember, "sess", "zfb_monthly", 5, 22); },
       "GET", "/channelpay/monthQuerysign/", "checkSign", {{"sessionid", "sess"}, {"clientVersion", kVersion}}, {},
       [](const Heard& h) {
         EXPECT_EQ(h.number, 22);
         EXPECT_EQ(h.text, "UNSIGN");
       }},
      {"inner sign-up query",
       [](ZjAppStorePay& c) { return c.innerCheckSignMonthly(kMember, "", "weixin_monthly", 5, 21); }, "GET",
       "/channelpay/monthQuerysign/", "innerCheckSign", {{"sessionid", ""}}, {},
       [](const Heard& h) { EXPECT_EQ(h.number, 21); }},
      {"sign-up cancellation", [](ZjAppStorePay& c) { return c.unsignMonthly(kMember, "sess", "zfb_monthly", 5); },
       "GET", "/channelpay/monthUnsign/", "unsign", {{"payway", "zfb_monthly"}}, {},
       [](const Heard& h) { EXPECT_EQ(h.code, 305) << "no sign-up to cancel"; }},
      {"receipt report", [](ZjAppStorePay& c) { return c.reportReceipt("cmVjZWlwdA==", "ZJ-NONE", "T1"); }, "POST",
       "/appleIapAsynServlet", "receipt", {{"orderId", "ZJ-NONE"}, {"transactionId", "T1"}}, {},
       [](const Heard& h) {
         // A delivered receipt report is told by 200 and not by 0. The verdict is separate and
         // stands in `zjresult`, which is N for this order.
         EXPECT_EQ(h.code, 200);
         EXPECT_EQ(h.fields.at("zjresult"), "<zjresult>N</zjresult>");
         EXPECT_EQ(h.text, "ZJ-NONE");
       }},
  };

  PayWorld w;
  int64_t lastId = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Empties the log so that the count of one request below concerns this case alone.
    w.server().clearLog();
    const int64_t id = c.request(*w.core);
    // With `lastId` starting at 0, the first id has to be positive too.
    EXPECT_GT(id, lastId) << "ids increase";
    lastId = id;
    // The delivery is taken before the server's log is read: an answer that has been heard proves
    // that its request was recorded.
    const Heard h = w.listener.at(i);
    EXPECT_EQ(h.what, c.callback);
    c.check(h);
    const auto requests = w.server().requests();
    // An assertion and not an expectation, because the next line takes the first element.
    ASSERT_EQ(requests.size(), 1u);
    const sandbox::RecordedRequest& r = requests[0];
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    // The same agent text is required of each operation, the POST of the receipt included.
    EXPECT_EQ(r.header("User-Agent"), "iOS-async-http/zj-acc-sdk/version-1.1.12.53");
    for (const auto& [key, value] : c.sent) {
      // A GET carries its values in the query, the receipt's POST in the form body, so the place
      // to look depends on the method.
      EXPECT_EQ(c.method == "GET" ? r.param(key) : r.formParam(key), value) << key;
      if (c.method == "GET") {
        // Comparing values cannot settle the cases that expect an empty value, so the presence of
        // the key is checked as well.
        EXPECT_TRUE(hasKey(r, key)) << key;
      }
    }
    for (const auto& key : c.notSent) EXPECT_FALSE(hasKey(r, key)) << key;
  }
  // Catches an extra delivery that came in after its own case had been checked.
  EXPECT_EQ(w.listener.count(), cases.size());
}

TEST(ZjAppStorePay, AListenerHearsEachResultOnceAndNothingOnceRemoved) {
  PayWorld w;
  w.core->addListener(&w.listener);  // a second time
  ASSERT_GT(w.core->reqOrderList(kMember), 0);
  // The drain accounts for the `isHaveAppleBuy` heard next, as nothing else here asks for it.
  // Answers come in posting order, so once it is heard the earlier ones are complete, and a double
  // registration would show as a repeated name.
  w.drain();
  EXPECT_EQ(w.listener.names(), (std::vector<std::string>{"orderList", "isHaveAppleBuy"}));

  // The witness shows when the next answer has been delivered. Without it, silence from the
  // removed listener could simply mean that the answer had not arrived yet.
  RecordingPayListener witness;
  w.core->addListener(&witness);
  w.core->removeListener(&w.listener);
  w.core->removeListener(&w.listener);  // absent: nothing changes
  ASSERT_GT(w.core->reqOrderList(kMember), 0);
  EXPECT_EQ(witness.at(0).what, "orderList");
  EXPECT_EQ(w.listener.count(), 2u) << "removed once, it hears no more";
  // The core was given a plain pointer, and the witness, declared after the world, is destroyed
  // before it. It has to be taken out of the set first.
  w.core->removeListener(&witness);
}

TEST(ZjAppStorePay, EveryListenerGetsCopiesOfItsOwn) {
  PayWorld w;
  RecordingPayListener other;
  // Each listener changes what it got once it has recorded it.
  for (RecordingPayListener* l : {&w.listener, &other}) {
    // Set on both listeners, so the test does not depend on which is called first: if they shared
    // one object, the second would find the fields already cleared by the first.
    l->afterCall = [](RecordingPayListener&, Heard& h) {
      h.fields.clear();
      h.message = "changed";
    };
  }
  w.core->addListener(&other);
  ASSERT_GT(w.core->generateAppleOrder(kMember, "", 5, "", kProduct), 0);
  const Heard mine = w.listener.at(0), theirs = other.at(0);
  // Both records were taken from the same answer and must be complete, whatever the other listener
  // did to its own.
  for (const Heard& h : {mine, theirs}) {
    EXPECT_EQ(h.fields.at("productId"), kProduct);
    EXPECT_EQ(h.fields.count("orderid"), 1u);
    EXPECT_EQ(h.message, "操作成功");
  }
  EXPECT_EQ(mine.fields, theirs.fields);
  // Declared after the world and so destroyed before its core, `other` must not stay registered.
  w.core->removeListener(&other);
}

TEST(ZjAppStorePay, AListenerRemovedDuringADeliveryHearsThatDeliveryAndNoLater) {
  PayWorld w;
  RecordingPayListener first, second;
  // Whichever hears the first result first removes both.
  auto removeBoth = [&](RecordingPayListener&, Heard&) {
    // The removal comes from inside a callback, so the core has to accept it while it is
    // delivering. One of the two is taken out before its own turn and is still expected to hear
    // this result.
    w.core->removeListener(&first);
    w.core->removeListener(&second);
  };
  first.afterCall = removeBoth;
  second.afterCall = removeBoth;
  w.core->addListener(&first);
  w.core->addListener(&second);
  ASSERT_GT(w.core->reqOrderList(kMember), 0);
  // This is the later delivery that both must miss.
  ASSERT_GT(w.core->reqProductIdList("", "", 0, 5), 0);
  // The world's own listener stays registered, so its second result shows that the later delivery
  // did take place.
  EXPECT_EQ(w.listener.at(1).what, "productIds");
  EXPECT_EQ(first.names(), std::vector<std::string>{"orderList"});
  EXPECT_EQ(second.names(), std::vector<std::string>{"orderList"});
}

TEST(ZjAppStorePay, RequestsDeliverInPostingOrderAndIdsKeepIncreasingAcrossARestart) {
  PayWorld w;
  // All six are posted without waiting in between, and each has a callback of its own, so the list
  // of names alone reveals the order of delivery.
  std::vector<int64_t> ids = {
      w.core->reqProductIdList("", "", 0, 5),      w.core->reqPriceList("", "", 0, 5, "zfb_jijian"),
      w.core->reqOrderList(kMember),               w.core->checkSignMonthly(kMember, "", "zfb_monthly", 5, 22),
      w.core->reqIsHaveAppleBuy(kMember),          w.core->unsignMonthly(kMember, "", "zfb_monthly", 5),
  };
  const std::vector<std::string> expected = {"productIds", "priceList", "orderList",
                                             "checkSign",  "isHaveAppleBuy", "unsign"};
  ASSERT_TRUE(w.listener.waitFor(expected.size()));
  EXPECT_EQ(w.listener.names(), expected);
  std::vector<std::string> paths;
  for (const auto& r : w.server().requests()) paths.push_back(r.path);
  // The server must have seen the same order, so it holds for the sending as well as for the
  // callbacks.
  EXPECT_EQ(paths, (std::vector<std::string>{"/phonepay/getprice/", "/phonepay/getprice/", "/phonepay/getOrder/",
                                             "/channelpay/monthQuerysign/", "/phonepay/isSuccOrder/",
                                             "/channelpay/monthUnsign/"}));

  // A second start while started keeps the first texts.
  w.core->init("other_source", "9.9.9");
  ids.push_back(w.core->reqOrderList(kMember));
  // Six results came before, so index 6 is the order list just asked for.
  w.listener.at(expected.size());
  ASSERT_FALSE(w.server().requests().empty());
  EXPECT_EQ(w.server().requests().back().param("source"), kSource);

  // Stopped, a request posts nothing; started again, with new texts and a new executor.
  w.core->uninit();
  w.core->uninit();  // not started: nothing
  // Counted once the core has stopped, as the mark against which the refused requests are
  // measured.
  const size_t sent = w.server().requests().size();
  // A stopped core answers with id 0. These zeros are left out of `ids`, which would otherwise not
  // increase.
  EXPECT_EQ(w.core->reqOrderList(kMember), 0);
  EXPECT_EQ(w.core->generateDeviceOrder(5, "", kProduct, "device-1"), 0);
  w.core->init("other_source", "9.9.9");
  ids.push_back(w.core->generateAppleOrder(kMember, "", 5, "", kProduct));
  // Index 7 directly follows the last result before the stop, so the two refused requests
  // delivered nothing either.
  EXPECT_EQ(w.listener.at(expected.size() + 1).what, "appleOrder");
  const auto requests = w.server().requests();
  ASSERT_EQ(requests.size(), sent + 1) << "nothing went out while stopped";
  EXPECT_EQ(requests.back().param("source"), "other_source");
  EXPECT_EQ(requests.back().param("clientVersion"), "9.9.9");

  // Eight ids are compared: six from the first batch, one after the ignored second start and one
  // from the restarted core. The restart must not begin the count again.
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]) << i;
  EXPECT_GT(ids.front(), 0);
}

// The facade's way out: uninit while one request is in flight (its answer held back) and
// another waits behind it, then delete the core at once.
TEST(ZjAppStorePay, LettingGoWhileARequestIsInFlightDeliversNothingAndDoesNotWait) {
  // In the second round the listener is still in the set, so the stop alone has to keep the answer
  // from it.
  for (bool removeFirst : {true, false}) {
    SCOPED_TRACE(removeFirst ? "listener removed first" : "listener still registered");
    PayWorld w;
    std::atomic<bool> answered{false};
    w.server().setHandler("/phonepay/getOrder/", [&](const sandbox::RecordedRequest& r) {
      answered = true;
      // Passes the request to the sandbox's ordinary service, so a released answer would be a
      // genuine one.
      return w.services.payService().handle(r);
    });
    w.server().hold("/phonepay/getOrder/");  // the handler answers only once released

    ASSERT_GT(w.core->reqOrderList(kMember), 0);
    // Makes sure that the first request has reached the server. Without this wait, uninit might
    // find it still queued, and the in-flight path would go untested.
    ASSERT_TRUE(w.server().waitForHeld("/phonepay/getOrder/", 1));
    ASSERT_GT(w.core->reqProductIdList("", "", 0, 5), 0);
    if (removeFirst) w.core->removeListener(&w.listener);
    // The order matters: `closed` is set only after uninit has returned, so a call that arrives
    // from then on counts as late, and the core is deleted straight after.
    w.core->uninit();
    w.listener.closed = true;
    w.core.reset();

    // The handler cannot run before the release, so a flag that is still false means uninit did
    // not wait for the answer.
    EXPECT_FALSE(answered) << "uninit returned before the held answer";
    EXPECT_EQ(w.server().requestCount("/phonepay/getprice/"), 0u) << "the waiting request never ran";
    EXPECT_EQ(w.listener.count(), 0u);
    EXPECT_EQ(w.listener.lateCalls.load(), 0);
  }
}

// Letting go at any moment of a stream of quick answers: no listener call once uninit has
// returned, and nothing of the deleted core or listener is touched afterwards (the sanitizer
// runs check that).
TEST(ZjAppStorePay, LettingGoAtAnyMomentLeavesNoDeliveryBehind) {
  // The environment and the sandbox are set up once by hand, because the core and the listener
  // must be made and deleted in a chosen order in each round.
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox services;
  nativetest::ScopedSettings settings{services.clientSettings()};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    auto listener = std::make_unique<RecordingPayListener>();
    auto core = std::make_unique<ZjAppStorePay>();
    core->addListener(listener.get());
    core->init(kSource, kVersion);
    // Four passes with two requests each make eight, the upper bound for the deliveries checked at
    // the end of the round.
    for (int i = 0; i < 4; ++i) {
      ASSERT_GT(core->reqOrderList(kMember), 0);
      ASSERT_GT(core->generateDeviceOrder(5, "", kProduct, "device-" + std::to_string(round)), 0);
    }
    // Let go after a varying number of deliveries.
    ASSERT_TRUE(listener->waitFor(static_cast<size_t>(round % 4)));
    // The wait before this was for 0 to 3 deliveries, for example 1 in round 5, so the stop meets
    // the stream at different points. More may have been heard meanwhile.
    core->uninit();
    listener->closed = true;
    // Read after uninit has returned. The count must be the same once the core is gone.
    const size_t heard = listener->count();
    core.reset();
    EXPECT_EQ(listener->lateCalls.load(), 0);
    EXPECT_EQ(listener->count(), heard);
    EXPECT_LE(heard, 8u);
    // The listener was never removed from the core, so it has to outlive it and is freed last.
    listener.reset();
  }
}

// The request operations stay on the sequence of their first call: a call from a second thread
// stops the process with the operation named; after `detachRequests` the core may move.
TEST(ZjAppStorePayDeathTest, ARequestFromASecondThreadStopsUnlessTheCoreWasHandedOver) {
  if (!platform::kThreadChecks) GTEST_SKIP() << "built without thread checks";
  // In this style the child process runs the test afresh instead of going on from a bare fork,
  // which suits a statement that starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ZjAppStorePay core;  // not started: every request is refused, nothing is sent
  const auto request = [&core] { EXPECT_EQ(core.reqOrderList("42"), 0); };
  // The first call ties the request operations to this thread.
  request();
  // Runs in a child process, so the failed check ends only the child and the test can go on with
  // the same core. The pattern also requires the name of the operation.
  EXPECT_DEATH(std::thread(request).join(),
               "thread check failed: called on another sequence than the object's .* in .*ZjAppStorePay::reqOrderList");
  // Drops the tie to this thread; the same call that stopped the child is then accepted from
  // another one.
  core.detachRequests();
  std::thread(request).join();
}
