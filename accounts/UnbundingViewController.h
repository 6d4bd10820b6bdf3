#pragma once
// The broadband-account unbinding page, "账号解绑": the operator's web page, opened through the
// jump service with the session's jump key so that it is already signed in, on which a
// signed-in subscriber unbinds the broadband account from the member account. The main screen
// pushes it with the pay source "zbqs_ios_unbundling01".
//
// The page talks to the screen through the web view's message bridge: "showDialog" {"msg"} asks
// for the confirmation alert "宽带解绑" ("取消" / "确定"; "确定" sends the page "delete"), and
// "userAccountUnbind" {"errorCode", "errorMsg"} reports the result, which the screen posts as
// "UnbindlingResult" (the page's data as the object) before it goes back on success; the page's
// "errorMsg" is shown either way. Only an "errorCode" that is the number 0 or the text "0" is
// success; a result whose code is missing or of another kind is posted with "errorCode" -1, so
// no observer takes it for one. Any other message gets the bridge's acknowledgement. The bridge
// serves only pages on the broadband-account and jump hosts (passport/PassportSettings.h).
//
// Loading: the unbinding page's address is probed first through the HTTP client (any 2xx will
// do, the body is not read); then the jump address is loaded. A failed probe or page shows the
// refresh view, whose button probes again. Opened without a network, the screen shows the
// no-network cover and the refresh view and requests nothing until the button is tapped.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "screenbase/JVViewController.h"
#include "platform/net/HTTPSession.h"
#include "platform/ui/ToastView.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIWebView.h"
#include "platform/web/WebViewScriptBridge.h"

inline constexpr const char* kUnbindlingResultNotification = "UnbindlingResult";

class UnbundingViewController : public JVViewController, public UIWebViewDelegate, public UIAlertViewDelegate {
  VELNORIA_OBJECT(UnbundingViewController, JVViewController)
 public:
  static constexpr const char* kTitle = "账号解绑";
  static constexpr const char* kAlertTitle = "宽带解绑";
  static constexpr const char* kNoNetworkText = "当前无网络连接，请检查您的网络";
  static constexpr const char* kLoadingText = "加载中";
  // The errorCode that a result without a readable one is posted with.
  static constexpr std::int64_t kUnreadableErrorCode = -1;

  // initWithFramSource:
  explicit UnbundingViewController(std::string framSource);
  ~UnbundingViewController() override;
  static void registerMethods(platform::MethodTable<UnbundingViewController>& t);

  void viewDidLoad() override;
  // The bridge and its handlers "showDialog" and "userAccountUnbind".
  void JSActionOperate();
  void initNoNetView();
  // The loading overlay over the view, hidden.
  void initLoadingview();
  // Probes the unbinding page, then loads the jump address.
  void loadWebView();
  void onPressRefreshButton(const Id& sender);
  void dismissNoNetView(const Id& sender);

  // The page's "userAccountUnbind": posts "UnbindlingResult" (with "errorCode" -1 where the
  // page's is missing or unreadable), goes back on success, and shows "errorMsg".
  void pageReportedUnbinding(const std::shared_ptr<NSDictionary>& message);
  // Whether a page's "errorCode" says the unbinding succeeded: the number 0 or the text "0".
  static bool isUnbindingSuccess(const Id& errorCode);

  // The unbinding page's address (pay source percent-encoded) and the jump address that opens
  // it (the jump key percent-encoded, the page's address as it is).
  std::string unbindPageURL() const;
  std::string jumpURL() const;

  // ---- UIAlertViewDelegate
  void alertViewClickedButtonAtIndex(UIAlertView& alertView, std::int64_t buttonIndex) override;
  // ---- UIWebViewDelegate (through the bridge)
  void webViewDidFinishLoad(UIWebView& webView) override;
  void webViewDidFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

  const std::string& framSource() const { return _referfrom; }
  const std::shared_ptr<ProgressOverlay>& loadingView() const { return _loadingView; }
  const std::shared_ptr<UIView>& noNetView() const { return _noNetView; }
  const std::shared_ptr<platform::web::WebViewScriptBridge>& bridge() const { return _bridge; }
  std::shared_ptr<UIWebView> webview() const { return _webview.lock(); }
  std::shared_ptr<UIButton> refreshButton() const { return _refreshButton.lock(); }
  std::shared_ptr<UIView> refreshView() const { return _refreshView.lock(); }

 private:
  void showRefreshView();
  // The bridge serves the broadband-account and jump hosts of the settings (read at every load).
  void servePassportPages();
  void buildPageViews();

  std::string _referfrom;
  std::shared_ptr<ProgressOverlay> _loadingView;
  std::shared_ptr<UIView> _noNetView;
  std::shared_ptr<platform::web::WebViewScriptBridge> _bridge;
  std::weak_ptr<UIWebView> _webview;
  std::weak_ptr<UIButton> _refreshButton;
  std::weak_ptr<UIView> _refreshView;
  std::shared_ptr<HTTPSessionManager> manager_;
  std::shared_ptr<NSURLSessionTask> probe_;
};
