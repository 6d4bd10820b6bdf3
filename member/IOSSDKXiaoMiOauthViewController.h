#pragma once
// The Xiaomi binding page: a web page of the operator's open-auth service on which the user binds
// a Xiaomi account to a member identity. The page watches every address it loads; once one
// carries "sign", "third_id" and "mi_token" in its query, the callback gets them and the page
// dismisses itself. Its back button reports {"result": "169"} (cancelled) and dismisses it.
//
// The token is taken only from an https load on the open-auth service's host
// (VELNORIA_OPEN_AUTH_URL); any other load goes on and carries nothing. The query's values are
// taken as they stand (not percent-decoded). Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UIControl.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"

class IOSSDKXiaoMiOauthViewController : public UIViewController, public UIWebViewDelegate {
  VELNORIA_OBJECT(IOSSDKXiaoMiOauthViewController, UIViewController)
 public:
  using DismissCallBack = std::function<void(const std::shared_ptr<NSDictionary>& info)>;

  // initWithOauthWebUrl:callBack:
  IOSSDKXiaoMiOauthViewController(std::string webUrl, DismissCallBack callBack);
  // Detaches itself from the web view and stops its loading.
  ~IOSSDKXiaoMiOauthViewController() override;
  static void registerMethods(platform::MethodTable<IOSSDKXiaoMiOauthViewController>& t);

  // The query of an address as key -> value: the text after the first "?" (all of it when there
  // is none) split at "&", each piece of exactly two "="-parts kept, a later key winning.
  static std::shared_ptr<NSDictionary> queryItemsOfURL(const std::string& url);
  // Whether the address is https on the open-auth service's host.
  static bool isOnOpenAuthHost(const std::string& url);

  // The web view filling the view, loading the page; the back button on top.
  void viewDidLoad() override;
  // The back button: {"result": "169"} to the callback, then the page dismisses.
  void backButtonClicked(Id sender);

  // Before each load: the token members of an open-auth address go to the callback (the page
  // then dismisses); the load is always allowed.
  bool webViewShouldStartLoadWithRequestNavigationType(UIWebView& webView, const std::string& url,
                                                       UIWebViewNavigationType type) override;

  const std::string& webUrl() const { return _webUrl; }
  const std::shared_ptr<UIWebView>& oauthWebView() const { return _oauthWebView; }
  const std::shared_ptr<UIButton>& backButton() const { return backButton_; }

 private:
  void finish(const std::shared_ptr<NSDictionary>& info);

  std::string _webUrl;
  std::shared_ptr<UIWebView> _oauthWebView;
  DismissCallBack _dismissCallBack;
  std::shared_ptr<UIButton> backButton_;
  bool finished_ = false;
};
