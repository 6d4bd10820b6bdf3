#pragma once
// A web view. Headless: there is no page engine. A load asks the delegate, starts, and is handed
// to the page host (a process-wide hook that tests and the sandbox set), which answers as the
// page would: finishLoad, failLoadWithError, navigateTo (a link the page follows). Script the
// application runs in the page is recorded and answered by a script handler; messages the page
// sends to the application (a script bridge) arrive through receiveMessageFromPage.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIScrollView.h"

class UIWebView;

enum UIWebViewNavigationType : std::int64_t {
  UIWebViewNavigationTypeLinkClicked = 0,
  UIWebViewNavigationTypeFormSubmitted = 1,
  UIWebViewNavigationTypeBackForward = 2,
  UIWebViewNavigationTypeReload = 3,
  UIWebViewNavigationTypeFormResubmitted = 4,
  UIWebViewNavigationTypeOther = 5,
};

// The delegate's calls; every one is optional.
class UIWebViewDelegate {
 public:
  virtual ~UIWebViewDelegate() = default;
  virtual bool webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const std::string& /*url*/,
                                                               UIWebViewNavigationType) {
    return true;
  }
  virtual void webViewDidStartLoad(UIWebView&) {}
  virtual void webViewDidFinishLoad(UIWebView&) {}
  virtual void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>&) {}
};

class UIWebView : public UIView {
  VELNORIA_OBJECT(UIWebView, UIView)
 public:
  // The error domain and code of a load cancelled by the next one.
  static constexpr const char* kErrorDomain = "NSURLErrorDomain";
  static constexpr long long kErrorCancelled = -999;

  using PageHost = std::function<void(UIWebView&, const std::string& url)>;
  using ScriptHandler = std::function<std::string(UIWebView&, const std::string& script)>;
  using MessageHandler = std::function<void(UIWebView&, const Id& message)>;

  UIWebView();
  explicit UIWebView(const CGRect& frame);

  // Not kept.
  std::shared_ptr<UIWebViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<UIWebViewDelegate>& d) { delegate_ = d; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool s) { scalesPageToFit_ = s; }

  // Loads the page at the address (loadRequest: with a request for it). The delegate may refuse
  // it; a load still running fails with the cancelled error; the delegate hears the start on the
  // next turn of the main queue, and the page host gets the address.
  void loadRequestURL(const std::string& url);
  void loadHTMLStringBaseURL(const std::string& html, const std::string& baseURL);
  void stopLoading();
  void reload();
  bool isLoading() const { return loading_; }
  // The address of the current page (the last load the delegate allowed).
  const std::string& currentURL() const { return url_; }
  const std::string& loadedHTML() const { return html_; }

  // ---- what the page does (page hosts, tests)
  void finishLoad();
  void failLoadWithError(const std::shared_ptr<NSError>& error);
  // The page follows a link: asks the delegate and loads. False when the delegate refused it.
  bool navigateTo(const std::string& url, UIWebViewNavigationType type = UIWebViewNavigationTypeLinkClicked);
  void receiveMessageFromPage(const Id& message);

  // ---- script
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  void setScriptHandler(ScriptHandler h) { scriptHandler_ = std::move(h); }
  void setMessageHandler(MessageHandler h) { messageHandler_ = std::move(h); }

  // The process-wide page host (null: loads stay open until a test finishes them).
  static void setPageHost(PageHost host);

  void layoutSubviews() override;

 protected:
  void describeDetails(std::string& out) const override;

 private:
  void start(const std::string& url);
  std::weak_ptr<UIWebViewDelegate> delegate_;
  std::shared_ptr<UIScrollView> scrollView_;
  bool scalesPageToFit_ = false;
  bool loading_ = false;
  std::uint64_t loadId_ = 0;
  std::string url_;
  std::string html_;
  std::vector<std::string> scripts_;
  ScriptHandler scriptHandler_;
  MessageHandler messageHandler_;
};

enum UIActivityIndicatorViewStyle : std::int64_t {
  UIActivityIndicatorViewStyleWhiteLarge = 0,
  UIActivityIndicatorViewStyleWhite = 1,
  UIActivityIndicatorViewStyleGray = 2,
};

// The spinning wheel; hidden while stopped unless told otherwise.
class UIActivityIndicatorView : public UIView {
  VELNORIA_OBJECT(UIActivityIndicatorView, UIView)
 public:
  explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
  UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle s) { style_ = s; }
  std::shared_ptr<UIColor> color() const { return color_; }
  void setColor(std::shared_ptr<UIColor> c) { color_ = std::move(c); }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);

 protected:
  void describeDetails(std::string& out) const override;

 private:
  UIActivityIndicatorViewStyle style_;
  std::shared_ptr<UIColor> color_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};
