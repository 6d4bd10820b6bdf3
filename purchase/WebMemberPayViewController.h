#pragma once
// The web pay page, "岚舟支付中心": the operator's pay-centre web page for the signed-in user, on
// which membership is bought in the page itself. Nothing in the application opens it.
//
// The page's address is "<pay centre>/login/verify2" with clientoperationid 75, the pay source,
// the user id (unsigned decimal), the session id and the kind of membership on sale ("bizno":
// "supervip" for a super-membership buyer, else "tarnovale"), each value percent-encoded. It
// carries the session id, so it is written to no log. A start at the pay centre's
// "/login.html" (the session was not accepted) shows the refresh view instead of the page; a
// failed load too. Once the page reports a payment ("/vip/paysucc.html"), or the screen is left
// after the Alipay cashier's pay page was shown, the screen sets user-defaults "PAY" to "1" and
// asks the user information again 5 seconds later, on the main queue; the page's success is only
// a hint, the membership comes with the user information.
//
// Opened without a network, the screen shows the no-network cover and the refresh view, and
// loads nothing until the refresh button is tapped. Main thread only.
#include <memory>
#include <string>

#include "screenbase/JVViewController.h"
#include "platform/ui/ToastView.h"
#include "platform/ui/UIKit.h"

class WebMemberPayViewController : public JVViewController, public UIWebViewDelegate {
  VELNORIA_OBJECT(WebMemberPayViewController, JVViewController)
 public:
  static constexpr const char* kTitle = "岚舟支付中心";
  static constexpr const char* kLoadingText = "加载中";
  static constexpr const char* kLoginPath = "/login/verify2";
  static constexpr const char* kLoginPagePath = "/login.html";
  static constexpr const char* kPaySuccessPath = "/vip/paysucc.html";
  static constexpr const char* kCashierPayPath = "/h5/cashierPay.htm";
  static constexpr const char* kCashierResultPath = "/h5/cashierPayResultQuery.htm";
  // Seconds between a payment and the refresh of the membership.
  static constexpr double kRefreshDelay = 5;

  // initWithFramSource:
  explicit WebMemberPayViewController(std::string framSource);
  static void registerMethods(platform::MethodTable<WebMemberPayViewController>& t);

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  // Empty: the refresh view comes with the layout.
  void initRefreshView() {}
  void initNoNetView();
  // Shows the refresh view under the loading box and loads the page's address.
  void loadWebView();
  void onPressRefreshButton(const Id& sender);
  void dismissNoNetView(const Id& sender);

  // The page's address for the signed-in user (see above).
  std::string payPageURL() const;
  // Whether the signed-in user buys the super membership ("supervip").
  static bool isSuperMembershipBuyer();

  // ---- UIWebViewDelegate
  void webViewDidStartLoad(UIWebView& webView) override;
  void webViewDidFinishLoad(UIWebView& webView) override;
  void webViewDidFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

  const std::string& referfrom() const { return referfrom_; }
  bool isPayed() const { return isPayed_; }
  const std::shared_ptr<ProgressOverlay>& loadingView() const { return loadingView_; }
  const std::shared_ptr<UIView>& noNetView() const { return noNetView_; }

  // Outlets of the layout.
  std::weak_ptr<UIWebView> webview;
  std::weak_ptr<UIButton> refreshButton;
  std::weak_ptr<UIView> refreshView;
  std::weak_ptr<UILabel> loglabel;

 private:
  void showRefreshView();
  // "PAY" = "1" and the user information again, kRefreshDelay seconds from now.
  void refreshMembershipLater();

  std::string referfrom_;
  bool isPayed_ = false;
  std::shared_ptr<ProgressOverlay> loadingView_;
  std::shared_ptr<UIView> noNetView_;
};
