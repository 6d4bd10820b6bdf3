/*
 * Checks the shared text pasteboard and what a web view does with telephone addresses. A load
 * first asks the view's delegate; if that agrees, a "tel" address is recorded as an offered call,
 * and other addresses go on to the page host once the environment has run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

namespace {

using Texts = std::vector<std::string>;

// Gives the same answer to every load and notes the address before answering, so refused loads are
// listed too.
class Gate : public UIWebViewDelegate {
 public:
  bool allow = true;
  Texts asked;
  bool webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const std::string& url,
                                                       UIWebViewNavigationType) override {
    asked.push_back(url);
    return allow;
  }
};

TEST(Pasteboard, KeepsTheTextCopiedLastForTheWholeHandset) {
  platform::testkit::TestEnvironment env;
  auto pasteboard = UIPasteboard::generalPasteboard();
  EXPECT_EQ(pasteboard->string(), std::nullopt);
  pasteboard->setString("velnoria_official");
  pasteboard->setString("123456789");
  // Compares pointers: each request for the general pasteboard yields the same object.
  EXPECT_EQ(UIPasteboard::generalPasteboard(), pasteboard);
  EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "123456789");
  pasteboard->setString("");
  EXPECT_EQ(pasteboard->string(), "") << "an empty text is a text";
}

TEST(WebViewCalls, ATelephoneAddressOffersTheCallAndLoadsNothing) {
  platform::testkit::TestEnvironment env;
  Texts hosted;
  // Stands in for real loading. Addresses that get past the telephone check end up in this list,
  // so its staying empty shows that nothing was loaded.
  UIWebView::setPageHost([&](UIWebView&, const std::string& url) { hosted.push_back(url); });
  auto gate = std::make_shared<Gate>();
  auto webView = std::make_shared<UIWebView>();
  webView->setDelegate(gate);

  webView->loadRequestURL("tel:4008200000");
  // Covers the other way into a load, and a scheme in capitals: it is recognised in either case
  // and recorded as written.
  webView->navigateTo("TEL:123");
  gate->allow = false;
  webView->loadRequestURL("tel:999");
  // Lets queued work finish first, so that a late load could not slip past the checks below.
  env.runUntilIdle();

  EXPECT_EQ(UIApplication::sharedApplication()->offeredCalls(), (Texts{"tel:4008200000", "TEL:123"}))
      << "only loads the delegate allows offer a call";
  EXPECT_EQ(gate->asked, (Texts{"tel:4008200000", "TEL:123", "tel:999"}));
  EXPECT_TRUE(hosted.empty());
  EXPECT_FALSE(webView->isLoading());
  EXPECT_EQ(webView->currentURL(), "");
  EXPECT_TRUE(UIApplication::sharedApplication()->openedURLs().empty());

  // Other addresses load as before.
  gate->allow = true;
  webView->loadRequestURL("http://127.0.0.1/page");
  env.runUntilIdle();
  EXPECT_EQ(hosted, Texts{"http://127.0.0.1/page"});
  EXPECT_EQ(UIApplication::sharedApplication()->offeredCalls().size(), 2u);
}

}  // namespace
