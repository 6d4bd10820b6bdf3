// The order list, opened from the store purchase screen, against the sandbox's pay service (its
// answers scripted where a list of orders is needed): the header and tip rows, the order rows,
// failures, and the way back to the purchase screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "purchase/MemberPayViewController.h"
#include "purchase/PayOrderViewController.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "tests/purchase/PayFacadeTestSupport.h"
#include "tests/purchase/StoreScreenTestSupport.h"

using namespace storetest;

namespace {

// Drives the order list controller through one shared fixture. A test may script the answer for
// the order path, then opens the list, waits until its activity indicator stops, and checks the
// table's row count, heights, labels and tip. The script has to be in place before the list is
// opened, since opening it sends the request. Two tests leave that path: one calls the answer
// callback directly after the first load, and one builds the list by hand with the network off.
constexpr char kOrderListPath[] = "/phonepay/getOrder/";

struct OrderList : ScreenWorld {
  std::shared_ptr<MemberPayViewController> store;
  std::shared_ptr<PayOrderViewController> list;

  // The screens are let go before the window and the navigation controller, and the last idle run
  // lets work that is still pending finish without them.
  void TearDown() override {
    settleMember();
    list.reset();
    store.reset();
    window.reset();
    nav.reset();
    env.runUntilIdle();
  }
  // Signed in, the store screen with its rows, then the order list from its order button.
  void openList() {
    signInNonMember();
    showWindow();
    store = std::make_shared<MemberPayViewController>("zbqs_test");
    push(store);
    // The buy view coming out of hiding is the sign that the store screen has loaded; only then is
    // the order button pressed.
    ASSERT_TRUE(env.runUntil([&] { return !store->buyView.lock()->isHidden(); }));
    store->onPressOrderButton(nullptr);
    env.runUntilIdle();
    list = cast<PayOrderViewController>(top());
    // ASSERT macros need a function returning void, so the helper leaves the screen in the member
    // instead of returning it.
    ASSERT_TRUE(list);
  }
  // Takes the indicator as the sign of a request under way. It is true at once when nothing is
  // running, so call it only after the step that asks; false means the wait gave up.
  bool waitForAnswer() {
    return env.runUntil([&] { return !list->activityview->isAnimating(); });
  }
  std::shared_ptr<UITableView> table() const { return list->tableview.lock(); }
  // Row 0 is the header, so n orders give n + 1 rows, and an empty list gives 2 because the tip
  // takes a row.
  std::int64_t rows() const { return table()->numberOfRowsInSection(0); }
  // Measured from the table's layout and not from a cell, so it does not depend on the row being
  // on screen.
  CGFloat height(std::int64_t r) const {
    return table()->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(r, 0)).size.height;
  }
  // Null for a row scrolled off screen, which the long list test uses to prove that the row holds
  // no cell.
  std::shared_ptr<UITableViewCell> row(std::int64_t r) const {
    return table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(r, 0));
  }
  // Labels come in subview order, so the index is the field: time, number, business, payment. An
  // off-screen row gives an empty vector; check the size before indexing.
  std::vector<std::shared_ptr<UILabel>> labels(std::int64_t r) const {
    std::vector<std::shared_ptr<UILabel>> out;
    auto cell = row(r);
    if (!cell) return out;
    for (const auto& v : cell->contentView()->subviews())
      if (auto l = cast<UILabel>(v); l && !l->text().empty()) out.push_back(l);
    return out;
  }
  // The text is pasted unescaped as the value of "data", so it must be valid JSON itself.
  void answerOrders(const std::string& dataJson) {
    services.server().setHandler(kOrderListPath,
                                 paytest::jsonpHandler(R"({"ret":0,"msg":"成功","data":)" + dataJson + "}"));
  }
};

}  // namespace

TEST_F(OrderList, WithoutOrdersTheTipTakesTheSecondRow) {
  openList();
  EXPECT_EQ(list->title(), "订单列表");
  // The test never sets this id: the list received it on the way from the store screen, and the
  // request must carry the same one.
  EXPECT_EQ(list->userid(), "10002");
  EXPECT_EQ(ZjPayAdapter::instance()->pay_delegate(), list) << "the list takes the delegate while shown";
  ASSERT_TRUE(waitForAnswer());
  ASSERT_FALSE(services.server().requests(kOrderListPath).empty());
  EXPECT_EQ(services.server().requests(kOrderListPath).back().param("userid"), "10002");
  EXPECT_EQ(list->tipLable->text(), "暂无订单列表");
  EXPECT_EQ(hex(list->tipLable->textColor()), "#4273E1");
  ASSERT_EQ(rows(), 2);
  EXPECT_EQ(height(0), 60);
  EXPECT_EQ(height(1), 50);
  EXPECT_EQ(list->cellView->superview(), row(0));
  EXPECT_EQ(list->tipLable->superview(), row(1)->contentView());
  EXPECT_FALSE(table()->isScrollEnabled());
}

TEST_F(OrderList, OrdersShowTheirTimeNumberBusinessAndPayment) {
  // Only "1" reads as paid here; "0" and the unexpected "x" both show as waiting for payment.
  answerOrders(R"([
    {"zjpayid":"ZJ0001","ordertime":"2026-01-15 16:00:00","paysucc":"1","bizname":"超级会员","month":"12"},
    {"zjpayid":"ZJ0002","ordertime":"2026-01-14 09:30:00","paysucc":"0","bizname":"产品会员","month":"3"},
    {"zjpayid":"ZJ0003","ordertime":"2026-01-13 08:00:00","paysucc":"x","bizname":"产品会员","month":"1"}])");
  openList();
  ASSERT_TRUE(waitForAnswer());
  ASSERT_EQ(rows(), 4);
  EXPECT_EQ(height(0), 60);
  for (std::int64_t r = 1; r < 4; ++r) EXPECT_EQ(height(r), 77) << r;
  EXPECT_TRUE(table()->isScrollEnabled());
  struct Expected {
    std::vector<std::string> texts;
    const char* stateColour;
  } expected[] = {
      {{"2026-01-15 16:00:00", "订单号：ZJ0001", "超级会员12个月", "购买成功"}, "#7B7B7B"},
      {{"2026-01-14 09:30:00", "订单号：ZJ0002", "产品会员3个月", "待付款"}, "#4273E1"},
      {{"2026-01-13 08:00:00", "订单号：ZJ0003", "产品会员1个月", "待付款"}, "#4273E1"},
  };
  for (std::int64_t r = 1; r < 4; ++r) {
    SCOPED_TRACE(r);
    const auto shown = labels(r);
    std::vector<std::string> texts;
    for (const auto& l : shown) texts.push_back(l->text());
    // Row 0 is the header, so order row r is compared with entry r - 1.
    EXPECT_EQ(texts, expected[r - 1].texts);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(hex(shown[3]->textColor()), expected[r - 1].stateColour);
    EXPECT_EQ(shown[3]->textAlignment(), NSTextAlignmentRight);
  }
}

TEST_F(OrderList, ALongListShowsTheOrdersOnScreenAndTheRestAsItScrolls) {
  std::string orders;
  for (int i = 1; i <= 30; ++i) {
    // The longest entry, with its comma and the multi-byte name, takes about 90 bytes.
    char order[160];
    std::snprintf(order, sizeof order,
                  R"(%s{"zjpayid":"ZJ%04d","ordertime":"t%d","paysucc":"1","bizname":"超级会员","month":"12"})",
                  i == 1 ? "" : ",", i, i);
    orders += order;
  }
  answerOrders("[" + orders + "]");
  openList();
  ASSERT_TRUE(waitForAnswer());
  ASSERT_EQ(rows(), 31);
  env.runUntilIdle();
  // 603 points show the header row and the first eight orders (the eighth in part).
  const auto shown = table()->visibleCells();
  // The header and seven orders take 60 + 7 * 77 = 599 points, so the eighth order shows its first
  // 4: one header cell and eight order cells.
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(row(9), nullptr);
  ASSERT_GE(labels(8).size(), 2u);
  EXPECT_EQ(labels(8)[1]->text(), "订单号：ZJ0008");
  EXPECT_EQ(list->cellView->superview(), row(0));

  // The offset asked for lies past the end and has to be clamped to the last full screen, or no
  // row would be visible.
  ASSERT_TRUE(table()->simulateScrollTo({0, table()->contentSize().height}));
  env.runUntilIdle();
  EXPECT_EQ(row(0), nullptr);
  ASSERT_GE(labels(30).size(), 2u);
  EXPECT_EQ(labels(30)[1]->text(), "订单号：ZJ0030");
  // At the bottom 603 / 77 is about 7.8, so eight order rows are at least partly visible.
  EXPECT_EQ(table()->visibleCells().size(), 8u);
  // Back at the top the header row holds the header view again.
  ASSERT_TRUE(table()->simulateScrollTo({0, 0}));
  env.runUntilIdle();
  EXPECT_EQ(list->cellView->superview(), row(0));
  ASSERT_GE(labels(1).size(), 2u);
  EXPECT_EQ(labels(1)[1]->text(), "订单号：ZJ0001");
}

TEST_F(OrderList, EveryAnswerReloadsTheList) {
  answerOrders(R"([{"zjpayid":"ZJ0001","ordertime":"t","paysucc":"1","bizname":"超级会员","month":"12"}])");
  openList();
  ASSERT_TRUE(waitForAnswer());
  ASSERT_EQ(rows(), 2);
  struct Case {
    std::int32_t result;
    std::string message;
    const char* tip;
  } cases[] = {{1, "", "获取订单列表失败"}, {303, "用户不存在", "用户不存在"}, {0, "", "暂无订单列表"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    // Calls the callback the list receives as delegate, so each case replaces the loaded order
    // without another request.
    list->onReqOrderIdListResultListInfoErrorMsg(c.result, nullptr, c.message);
    EXPECT_EQ(list->orderArr->count(), 0u);
    ASSERT_EQ(rows(), 2) << "no order of the answer before stays";
    EXPECT_EQ(list->tipLable->text(), c.tip);
    EXPECT_EQ(list->tipLable->superview(), row(1)->contentView());
    EXPECT_FALSE(table()->isScrollEnabled());
  }
}

TEST_F(OrderList, AFailedAnswerShowsItsMsgOrTheListsOwnText) {
  struct Case {
    const char* answer;
    const char* tip;
  } cases[] = {
      {R"({"ret":500})", "获取订单列表失败"},
      {R"({"ret":303,"msg":"用户不存在"})", "用户不存在"},
      {R"({"msg":"维护中"})", "维护中"},
      {R"({"data":[]})", "获取订单列表失败"},
  };
  bool opened = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    services.server().setHandler(kOrderListPath, paytest::jsonpHandler(c.answer));
    if (!opened) {
      openList();
      opened = true;
    } else {
      // Appearing again makes the same list ask again, so the later answers also prove that the
      // old tip is replaced.
      list->viewWillAppear(false);
    }
    ASSERT_TRUE(waitForAnswer());
    EXPECT_EQ(list->tipLable->text(), c.tip);
    EXPECT_EQ(rows(), 2);
  }
}

TEST_F(OrderList, WithoutANetworkNothingIsAsked) {
  signInNonMember();
  showWindow();
  setNetwork(false);
  list = std::make_shared<PayOrderViewController>();
  // The adapter and the user id are set before the push, because the list acts on them when it
  // appears.
  list->setZjPayAdapter(ZjPayAdapter::instance());
  list->setUserid("10002");
  push(list);
  EXPECT_EQ(list->tipLable->text(), "网络异常");
  EXPECT_FALSE(list->activityview->isAnimating());
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(services.server().requestCount(kOrderListPath), 0u);
}

TEST_F(OrderList, BackOnThePurchaseScreenItHearsThePurchase) {
  openList();
  ASSERT_TRUE(waitForAnswer());
  nav->popViewControllerAnimated(false);
  env.runUntilIdle();
  ASSERT_EQ(top(), store);
  ASSERT_TRUE(store->buyButton.lock()->simulateTap());
  // The payment reaches the store queue some time after the tap, and there must be a transaction
  // before one can be failed.
  ASSERT_TRUE(env.runUntil([] { return SKPaymentQueue::defaultQueue()->transactions()->count() > 0; }));
  ASSERT_TRUE(SKPaymentQueue::defaultQueue()->failTransactionWithCode(SKErrorPaymentCancelled));
  // The toast proves that the store screen got the delegate back from the list; otherwise it would
  // not hear of the cancelled payment.
  ASSERT_TRUE(env.runUntil([&] { return toastText() == "用户取消"; }));
  EXPECT_FALSE(store->buyingView->superview());
}
