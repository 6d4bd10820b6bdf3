#pragma once
// The web sign-in page, "第三方登录": a subscriber signs in with a QQ, Sina Weibo or Renren
// account on the operator's own sign-in pages, shown in a web view. The pages run the partner's
// authorisation and end on a known page, the account centre's return page R (or the dynamic
// account host's user page U), with the session in two cookies, "userid" and "sessionid". The
// screen reads both from the shared cookie storage, deletes them at once, and hands the pair to
// the login helper (loginWithUseridWithSessionId), which signs in with a session hand-over;
// everything after that (stored ids, user information, observers) is the helper's.
//
//   auto page = std::make_shared<UnionLoginViewController>(std::nullopt, "qq");
//   navigationController->pushViewControllerAnimated(page, true);
//
// The first page is the sign-in gateway's entrance for the partner with R as the address to
// come back to; the partner "xiaomi" opens the open platform's authorisation page instead,
// which lands on the dynamic account host. Only a finished page whose address is R or U exactly
// (another order of R's query is another page) is read for the cookies; other pages on the way
// are left alone. A return page without both cookies (each cookie found is deleted all the
// same), a failed load (other than one cancelled by the next) and a failed hand-over each show
// "第三方登录失败" and go back one screen. The screen observes the login helper from the
// hand-over until it disappears; the sign-in overlay goes when the user information arrives.
// Cookie values and session ids are never logged. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "screenbase/JVViewController.h"
#include "platform/ui/ToastView.h"
#include "platform/ui/UIWebView.h"

class LoginHelper;

class UnionLoginViewController : public JVViewController, public UIWebViewDelegate {
  VELNORIA_OBJECT(UnionLoginViewController, JVViewController)
 public:
  static constexpr const char* kDefaultTitle = "第三方登录";
  static constexpr const char* kFailureText = "第三方登录失败";
  static constexpr const char* kLoadingText = "加载中...";
  static constexpr const char* kLoginingText = "登录中...";
  static constexpr const char* kXiaomiPartner = "xiaomi";
  // The session cookies the sign-in pages leave.
  static constexpr const char* kUserIdCookie = "userid";
  static constexpr const char* kSessionIdCookie = "sessionid";

  // initWithTitlle:withType: — a title (none: "第三方登录") and the partner ("qq", "sina",
  // "renren"; "xiaomi" has a page of its own).
  UnionLoginViewController(const std::optional<std::string>& title, std::string type);
  static void registerMethods(platform::MethodTable<UnionLoginViewController>& t);

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  // The addresses, from the account screens' settings: the return page R, the user page U, the
  // account root D, and the first page loaded for the partner.
  static std::string returnPageURL();
  static std::string userPageURL();
  static std::string accountRootURL();
  std::string firstPageURL() const;

  // ---- UIWebViewDelegate
  // Shows the loading overlay; every load is allowed.
  bool webViewShouldStartLoadWithRequestNavigationType(UIWebView& webView, const std::string& url,
                                                       UIWebViewNavigationType type) override;
  void webViewDidStartLoad(UIWebView& webView) override;
  void webViewDidFinishLoad(UIWebView& webView) override;
  void webViewDidFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

  // ---- LoginHelperDelegate (by message name)
  // nil: nothing here; an error: the prompt, and back one screen.
  void onLoginToDorvikAccountWithResult(const Id& error);
  // Hides the sign-in overlay.
  void onRequestUserInfo();

  // Splits the text at "&" and each piece at its first "=", and keeps the part after it under
  // the part before it in loginInfoDict (a piece without "=" is skipped). Nothing calls it.
  void analyzeQuery(const std::string& query);

  const std::string& partner() const { return _partner; }
  const std::string& recturlstr() const { return _recturlstr; }
  const std::shared_ptr<NSMutableDictionary>& loginInfoDict() const { return _loginInfoDict; }
  std::shared_ptr<UIWebView> webView() const { return _webView.lock(); }
  const std::shared_ptr<ProgressOverlay>& loadingView() const { return _loadingView; }
  const std::shared_ptr<ProgressOverlay>& loginingView() const { return _loginingView; }

 private:
  // A finished return page: takes and deletes the session cookies, then hands them over.
  void takeSessionCookies(const std::string& url);
  // The prompt "第三方登录失败", then back one screen.
  void failAndLeave();

  std::string _partner;
  std::string _recturlstr;
  std::shared_ptr<NSMutableDictionary> _loginInfoDict;
  std::string _userid;
  std::string _sessionid;
  std::shared_ptr<LoginHelper> _loginHelper;
  std::weak_ptr<UIWebView> _webView;
  std::shared_ptr<ProgressOverlay> _loadingView;
  std::shared_ptr<ProgressOverlay> _loginingView;
};
