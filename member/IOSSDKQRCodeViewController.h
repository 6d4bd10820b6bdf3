#pragma once
// The confirmation page of a scanned PC sign-in code: a web page of the operator's PC sign-in
// host, loaded with the handset's session as cookies, on which the user confirms the other
// device's sign-in. The page reports the outcome through the script callback "JsCallBack"
// (callBack(number, value) in script), exported to it after every finished load; the close
// button reports (1, nil). Either way the page then dismisses itself, and the callback is
// removed from the script context once it is gone.
//
// The session goes only to the sign-in host: the cookies are set for that host alone, and the
// callback is exported only while the page shown is on it (a page that navigated elsewhere gets
// nothing). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/UIControl.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "platform/web/JSContext.h"

class IOSSDKQRCodeViewController : public UIViewController, public UIWebViewDelegate, public JSExport {
  VELNORIA_OBJECT(IOSSDKQRCodeViewController, UIViewController)
 public:
  using DismissCallBack = std::function<void(std::int64_t result, const Id& value)>;

  static constexpr const char* kUserAgent =
      "Mozilla/5.0 (iPhone; CPU iPhone OS 5_1_1 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) "
      "Version/5.1 Mobile/9B206 Safari/7534.48.3";
  static constexpr const char* kCallbackName = "JsCallBack";

  // initWithOauthWebUrl:sessionInfo:callBack:
  IOSSDKQRCodeViewController(std::string webUrl, std::map<std::string, std::string> sessionInfo,
                             DismissCallBack callBack);
  ~IOSSDKQRCodeViewController() override;
  static void registerMethods(platform::MethodTable<IOSSDKQRCodeViewController>& t);

  // Whether the address is an http or https URL on the PC sign-in host (VELNORIA_QR_PC_HOST).
  static bool isOnSignInHost(const std::string& url);
  // ... and its path is "/remote_login": a PC sign-in code.
  static bool isSignInCode(const std::string& url);

  // Cookie policy, the session cookies, the web view loading the page, the close button.
  void viewDidLoad() override;
  // One cookie per entry (domain the page's host, path "/", version "1.0"), only when the
  // address is on the sign-in host.
  void setReqeustCookieReqUrl(const std::map<std::string, std::string>& cookies, const std::string& url);
  // Exports the page into the script context of a page on the sign-in host.
  void addLoginSuccCallBack();
  // (script) the page's outcome: handed on with the number widened, then the page dismisses.
  void callBack(long long code, Id value);
  // The close button: (1, nil), then the page dismisses.
  void closeButtonClicked(Id sender);

  std::vector<std::string> exportedSelectors() const override { return {"call:Back:"}; }
  bool webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const std::string&,
                                                       UIWebViewNavigationType) override {
    return true;
  }
  void webViewDidFinishLoad(UIWebView&) override { addLoginSuccCallBack(); }

  const std::string& webUrl() const { return _webUrl; }
  const std::map<std::string, std::string>& sessionInfo() const { return _sessionDic; }
  const std::shared_ptr<UIWebView>& oauthWebView() const { return _oauthWebView; }
  const std::shared_ptr<UIButton>& closeButton() const { return closeButton_; }

 private:
  void finish(std::int64_t result, const Id& value);

  std::string _webUrl;
  std::map<std::string, std::string> _sessionDic;
  std::shared_ptr<UIWebView> _oauthWebView;
  DismissCallBack _dismissCallBack;
  std::shared_ptr<UIButton> closeButton_;
  std::weak_ptr<JSContext> exportedTo_;
  bool finished_ = false;
};
