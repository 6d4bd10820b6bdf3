/*
 * Drives alerts, action sheets, web views, spinners and nib loading without a real screen or
 * network. Delegates write each callback into a list of strings, so one comparison checks both
 * which calls arrived and their order. Taps are made by title or index, and a page host set by the
 * test stands in for loading pages. The page host and the nib registrations are shared beyond a
 * single object, so the tests that set them put them back to null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
// Serves alerts and sheets alike; sheet entries carry their own prefix, so the two can share one
// log.
class AlertLog : public NSObject, public UIAlertViewDelegate, public UIActionSheetDelegate {
  VELNORIA_OBJECT(AlertLog, NSObject)
 public:
  std::vector<std::string> log;
  void alertViewClickedButtonAtIndex(UIAlertView&, std::int64_t i) override { log.push_back("clicked " + std::to_string(i)); }
  void alertViewWillDismissWithButtonIndex(UIAlertView&, std::int64_t i) override {
    log.push_back("will dismiss " + std::to_string(i));
  }
  void alertViewDidDismissWithButtonIndex(UIAlertView&, std::int64_t i) override {
    log.push_back("did dismiss " + std::to_string(i));
  }
  void actionSheetClickedButtonAtIndex(UIActionSheet&, std::int64_t i) override {
    log.push_back("sheet " + std::to_string(i));
  }
};
}  // namespace

TEST(UIAlerts, ButtonsByIndexAndATapByTitle) {
  auto delegate = std::make_shared<AlertLog>();
  auto alert = std::make_shared<UIAlertView>("宽带解绑", "确定解绑吗", delegate, "取消", std::vector<std::string>{"确定"});
  // The cancel button takes index 0 when the alert has one, and the other titles follow from 1. An
  // index out of range gives an empty title rather than an error.
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "确定");
  EXPECT_EQ(alert->buttonTitleAtIndex(5), "");
  EXPECT_FALSE(alert->tapButtonWithTitle("确定")) << "not shown yet";
  alert->show();
  EXPECT_EQ(UIModalAlert::topmostAlert(), alert);
  EXPECT_NE(UIApplication::sharedApplication()->visibleTreeDescription().find("message = '确定解绑吗'"), std::string::npos);
  EXPECT_FALSE(alert->tapButtonWithTitle("好"));
  EXPECT_TRUE(alert->tapButtonWithTitle("确定"));
  // One tap produces all three callbacks before tapButtonWithTitle() returns, with no event loop
  // to run.
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"clicked 1", "will dismiss 1", "did dismiss 1"}));
  EXPECT_FALSE(alert->isVisible());
  EXPECT_TRUE(UIModalAlert::shownAlerts().empty());

  // An action sheet: destructive first, the others, cancel last.
  auto sheet = std::make_shared<UIActionSheet>("Edit", delegate, "Cancel", "Delete All", std::vector<std::string>{"Select"});
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
  EXPECT_EQ(sheet->cancelButtonIndex(), 2);
  sheet->showInView(std::make_shared<UIView>());
  // Sheets are found through the same topmost lookup as alerts, so a test can tap one without
  // holding it.
  EXPECT_TRUE(UIModalAlert::topmostAlert()->tapButtonWithTitle("Cancel"));
  ASSERT_FALSE(delegate->log.empty());
  // With one destructive and one other button, cancel lands on index 2.
  EXPECT_EQ(delegate->log.back(), "sheet 2");

  // An alert without a delegate is kept while shown, and goes with a tap.
  std::weak_ptr<UIAlertView> weak;
  {
    auto box = std::make_shared<UIAlertView>("", "没有网络", nullptr, "确定", std::vector<std::string>{});
    box->show();
    // Once box leaves its scope, only the display keeps the alert alive.
    weak = box;
  }
  ASSERT_FALSE(weak.expired());
  // The pointer from lock() lives to the end of this statement, so the alert can be gone when the
  // next line looks.
  EXPECT_TRUE(weak.lock()->tapButtonAtIndex(0));
  EXPECT_TRUE(weak.expired());
}

namespace {
class PageLog : public NSObject, public UIWebViewDelegate {
  VELNORIA_OBJECT(PageLog, NSObject)
 public:
  std::vector<std::string> log;
  std::string refuse;
  // The request is logged before the answer, so refused loads show up in the log too. Returning
  // false stops the load.
  bool webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const std::string& url,
                                                       UIWebViewNavigationType type) override {
    log.push_back("should " + url + " " + std::to_string(type));
    return url != refuse;
  }
  void webViewDidStartLoad(UIWebView&) override { log.push_back("start"); }
  void webViewDidFinishLoad(UIWebView& w) override { log.push_back("finish " + w.currentURL()); }
  void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& e) override {
    log.push_back("fail " + std::to_string(e->code()));
  }
};
}  // namespace

TEST(UIWebViewPages, LoadsGoThroughTheDelegateAndThePageHost) {
  TestEnvironment env;
  auto web = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 416));
  auto delegate = std::make_shared<PageLog>();
  web->setDelegate(delegate);
  std::vector<std::string> hosted;
  // The host receives the loads that really start. It finishes only URLs containing "finish";
  // others stay loading until the test ends them itself.
  UIWebView::setPageHost([&](UIWebView& w, const std::string& url) {
    hosted.push_back(url);
    if (url.find("finish") != std::string::npos) w.finishLoad();
  });

  web->loadRequestURL("http://127.0.0.1/a");
  // Both requests are put to the delegate at once, but loading waits for the event loop. The first
  // is therefore replaced before it starts: it ends with -999, has no "start" entry and never
  // reaches the host.
  web->loadRequestURL("http://127.0.0.1/finish");  // cuts the first short
  EXPECT_TRUE(web->isLoading());
  env.runUntilIdle();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should http://127.0.0.1/a 5", "should http://127.0.0.1/finish 5",
                                                     "fail -999", "start", "finish http://127.0.0.1/finish"}));
  EXPECT_EQ(hosted, (std::vector<std::string>{"http://127.0.0.1/finish"}));
  EXPECT_FALSE(web->isLoading());

  delegate->log.clear();
  delegate->refuse = "http://127.0.0.1/no";
  // A refused navigation leaves the current page in place. The logged type is 0 for navigateTo()
  // and 5 for loadRequestURL().
  EXPECT_FALSE(web->navigateTo("http://127.0.0.1/no"));
  EXPECT_EQ(web->currentURL(), "http://127.0.0.1/finish");
  EXPECT_TRUE(web->navigateTo("http://127.0.0.1/b"));
  env.runUntilIdle();
  // The host left this page loading, so there is still a load to fail.
  web->failLoadWithError(NSError::make(UIWebView::kErrorDomain, -1009));
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"should http://127.0.0.1/no 0", "should http://127.0.0.1/b 0",
                                                     "start", "fail -1009"}));

  // The page's script and messages.
  web->setScriptHandler([](UIWebView&, const std::string& s) { return s == "document.title" ? "账号解绑" : ""; });
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "账号解绑");
  Id received;
  web->setMessageHandler([&](UIWebView&, const Id& m) { received = m; });
  web->receiveMessageFromPage(platform::dict({{"errorCode", platform::num(0)}}));
  // Stops here if the message is no dictionary, since the next line dereferences the cast.
  ASSERT_TRUE(cast<NSDictionary>(received));
  EXPECT_EQ(platform::integerValue(cast<NSDictionary>(received)->objectForKey("errorCode")), 0);
  // The host captures the local list by reference, so it must not outlive this test.
  UIWebView::setPageHost(nullptr);
}

TEST(UIActivityIndicator, HiddenWhileStopped) {
  UIActivityIndicatorView spinner(UIActivityIndicatorViewStyleGray);
  EXPECT_TRUE(spinner.isHidden());
  spinner.startAnimating();
  EXPECT_FALSE(spinner.isHidden());
  EXPECT_TRUE(spinner.isAnimating());
  spinner.stopAnimating();
  EXPECT_TRUE(spinner.isHidden());
  // The change applies at once to a spinner that is already stopped, without another start and
  // stop.
  spinner.setHidesWhenStopped(false);
  EXPECT_FALSE(spinner.isHidden());
}

TEST(UINibLoading, RegisteredNibsGiveTheirTopLevelObjects) {
  // An unregistered name gives an empty list, not a failure.
  EXPECT_TRUE(NSBundleUINibLoading::loadNibNamedOwnerOptions(NSBundle::mainBundle(), "Missing", nullptr, nullptr).empty());
  Id seenOwner;
  // The builder runs when the nib is loaded and is handed the owner passed to that call, which the
  // test keeps to compare identities.
  UINib::registerNibNamed("CodeView", [&](const Id& owner) {
    seenOwner = owner;
    return std::vector<Id>{std::make_shared<UIView>(CGRectMake(0, 0, 280, 150))};
  });
  auto owner = std::make_shared<NSObject>();
  auto objects = NSBundleUINibLoading::loadNibNamedOwnerOptions(NSBundle::mainBundle(), "CodeView", owner, nullptr);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(seenOwner, owner);
  ASSERT_TRUE(cast<UIView>(objects[0]));
  EXPECT_EQ(cast<UIView>(objects[0])->frame().size, CGSizeMake(280, 150));
  // Replaces the builder, whose reference to seenOwner would dangle after this test.
  UINib::registerNibNamed("CodeView", nullptr);
}
