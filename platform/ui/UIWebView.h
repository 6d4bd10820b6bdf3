#pragma once
// A web view. A load asks the delegate, starts, and is handed to the
// page host (a process-wide hook), which answers as the page would: finishLoad,
// failLoadWithError, redirectLoad (the load goes on at another address), navigateTo (a link the
// page follows). The page engine (platform/web) is the default host of a program that links it;
// a test may put its own host in, which lasts until the test ends. The host keeps what it loaded
// in the view as its page (UIWebViewPage): script the application runs in the page and the
// page's script context go there. Without a page, script is answered by a script handler, and
// messages the page sends to the application (a script bridge) arrive through
// receiveMessageFromPage. What the page shows is a view the host hands over (setDocumentView):
// the scroll view holds it at the web view's width and scrolls over it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HTTPSession.h"
#include "platform/ui/UIScrollView.h"

class UIWebView;

// What a page host keeps in a web view for the page it loaded.
class UIWebViewPage {
 public:
  virtual ~UIWebViewPage() = default;
  // Evaluates script in the page: its result as text ("" when there is none).
  virtual std::string stringByEvaluatingJavaScriptFromString(const std::string& script) = 0;
  // The page's script context (key path "documentView.webView.mainFrame.javaScriptContext").
  virtual Id javaScriptContext() = 0;
  // The view stopped the running load.
  virtual void stopLoading() = 0;
};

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
  // Which addresses a host loads; a load of any other address is offered to the delegate only.
  using PageFilter = std::function<bool(const std::string& url)>;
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

  // Loads the request's page. The delegate may refuse it; a load still running fails with the
  // cancelled error; the delegate hears the start on the next turn of the main queue, and the
  // page host gets the address (and reads the request: method, header fields, body). A "tel:"
  // address that the delegate allows loads nothing: the handset offers the call
  // (UIApplication::offeredCalls), here and when a page follows such a link.
  void loadRequest(const std::shared_ptr<NSURLRequest>& request);
  // loadRequest: with a GET request for the address.
  void loadRequestURL(const std::string& url);
  void loadHTMLStringBaseURL(const std::string& html, const std::string& baseURL);
  void stopLoading();
  void reload();
  bool isLoading() const { return loading_; }
  // The address of the current page (the last load the delegate allowed, or where it redirected).
  const std::string& currentURL() const { return url_; }
  const std::string& loadedHTML() const { return html_; }
  // The current load's request (its URL follows redirects); null before the first load.
  std::shared_ptr<NSURLRequest> request() const { return request_; }
  // Whether the current load is loadHTMLString:baseURL:.
  bool isHTMLStringLoad() const { return htmlLoad_; }
  // A number that changes with every load started.
  std::uint64_t loadIdentifier() const { return loadId_; }
  // ---- key-value reading: "documentView.webView.mainFrame.javaScriptContext" is the page's
  // script context; other key paths give nil.
  Id valueForKeyPath(const std::string& keyPath);
  static constexpr const char* kJavaScriptContextKeyPath = "documentView.webView.mainFrame.javaScriptContext";

  // ---- what the page does (page hosts, tests)
  void finishLoad();
  void failLoadWithError(const std::shared_ptr<NSError>& error);
  // The page follows a link: asks the delegate and loads. False when the delegate refused it (or
  // the page host does not load such an address: the delegate alone hears of it).
  bool navigateTo(const std::string& url, UIWebViewNavigationType type = UIWebViewNavigationTypeLinkClicked);
  bool navigateToRequest(const std::shared_ptr<NSURLRequest>& request, UIWebViewNavigationType type);
  // Only asks the delegate (a frame's address, a message a page bridge signals by address).
  bool shouldStartLoad(const std::string& url, UIWebViewNavigationType type);
  // The running load goes on at another address (a redirect): the delegate is asked (type
  // Other); a refusal ends the load with the cancelled error. False when it ended.
  bool redirectLoad(const std::string& url);
  // The page the host loaded into this view (null before any).
  const std::shared_ptr<UIWebViewPage>& page() const { return page_; }
  void setPage(std::shared_ptr<UIWebViewPage> page) { page_ = std::move(page); }
  // The view that shows the page (null before a host gave one). A new one replaces the old one
  // in the scroll view, at the web view's width and as tall as it needs (sizeThatFits); the
  // scroll view's content is its size.
  std::shared_ptr<UIView> documentView() const { return documentView_; }
  void setDocumentView(std::shared_ptr<UIView> view);
  void receiveMessageFromPage(const Id& message);

  // ---- script
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
  const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
  void setScriptHandler(ScriptHandler h) { scriptHandler_ = std::move(h); }
  void setMessageHandler(MessageHandler h) { messageHandler_ = std::move(h); }

  // The process-wide page host (null: loads stay open until a test finishes them) and the
  // addresses it loads (null: all). Lasts until the test environment ends; then the default
  // host is back.
  static void setPageHost(PageHost host, PageFilter loads = nullptr);
  // The host every web view uses unless a test put its own in (the page engine sets it).
  static void setDefaultPageHost(PageHost host, PageFilter loads = nullptr);

  void layoutSubviews() override;

 protected:
  void describeDetails(std::string& out) const override;

 private:
  void start(const std::shared_ptr<NSURLRequest>& request);
  bool allowed(const std::string& url, UIWebViewNavigationType type);
  std::weak_ptr<UIWebViewDelegate> delegate_;
  std::shared_ptr<UIScrollView> scrollView_;
  bool scalesPageToFit_ = false;
  bool loading_ = false;
  std::uint64_t loadId_ = 0;
  std::string url_;
  std::string html_;
  bool htmlLoad_ = false;
  std::shared_ptr<NSURLRequest> request_;
  std::shared_ptr<UIWebViewPage> page_;
  std::shared_ptr<UIView> documentView_;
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
  // Twelve spokes around the centre, fading from the leading one, in the colour (white, or grey
  // for the grey style, unless set).
  void drawOwnContent(const CGRect& rect) override;

 private:
  UIActivityIndicatorViewStyle style_;
  std::shared_ptr<UIColor> color_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};
