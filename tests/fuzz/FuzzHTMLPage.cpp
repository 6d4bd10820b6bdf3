// libFuzzer target: the page engine over outside HTML. The bytes are read as a page (libxml2's
// HTML reader) and loaded into a web view through the engine, whose scripts then run with the
// browser shim and their timers, under a short budget. Whatever the bytes, the reader returns a
// document or the reason it refused the page, the load ends (finished or failed), and nothing leaves the machine: the delegate refuses every
// navigation after the first load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/testing/TestEnvironment.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/WebDebugLog.h"
#include "platform/web/WebPageEngine.h"

namespace {
class OnlyTheFirstLoad : public NSObject, public UIWebViewDelegate {
  VELNORIA_OBJECT(OnlyTheFirstLoad, NSObject)
 public:
  bool first = true;
  bool ended = false;
  bool webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const std::string&, UIWebViewNavigationType) override {
    bool allow = first;
    first = false;
    return allow;
  }
  void webViewDidFinishLoad(UIWebView&) override { ended = true; }
  void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>&) override { ended = true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* env = new platform::testkit::TestEnvironment();
  const std::string html(reinterpret_cast<const char*>(data), size);
  const std::string base = "http://127.0.0.1:1/page.html";
  // A page is read, or refused with its reason (too large, past one of the reader's bounds).
  std::string refused;
  auto doc = platform::web::HTMLDocument::parse(html, base, &refused);
  if (!doc && refused.empty()) std::abort();

  platform::web::setWebDebugLogSink([](const std::string&) {});
  auto settings = platform::web::WebPageEngine::settings();
  settings.scriptBudgetSeconds = 0.05;
  platform::web::WebPageEngine::setSettings(settings);
  platform::web::WebPageEngine::install();
  auto delegate = std::make_shared<OnlyTheFirstLoad>();
  {
    auto web = std::make_shared<UIWebView>();
    web->setDelegate(delegate);
    web->loadHTMLStringBaseURL(html, base);
    // Same-host script sources are fetched from 127.0.0.1:1, which refuses at once.
    if (!env->runUntil([&] { return delegate->ended; }, 30)) std::abort();
    web->stringByEvaluatingJavaScriptFromString("document.title + document.cookie");
    env->fastForwardBy(2);
  }
  env->runUntilIdle();
  return 0;
}
