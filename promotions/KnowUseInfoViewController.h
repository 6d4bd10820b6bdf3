#pragma once
// The usage help page, "使用说明": downloads the operator's help document (XML) from the static
// file host on a background queue, reads its tips (the text of every "node_name" element is a
// title, of every "node_value" element a text; they pair up by order) and lays them out as
// labels in a scroll view. The main screen and the about page push it.
//
// Character data is collected into `element` chunk by chunk, except that a chunk ending in a
// line break or a tab is dropped whole; every element's end takes what was collected. So a
// tab-indented document gives clean titles, while indentation that does not end so (spaces
// before a title on the same line) stays part of the title.
//
// The parser's calls come on the background queue; the overlay, the toast and every label are
// touched on the main queue only (the failures' toasts included).
#include <memory>
#include <string>
#include <vector>

#include "screenbase/JVViewController.h"
#include "platform/xml/NSXMLParser.h"
#include "platform/ui/UIKit.h"

class KnowUseInfoViewController : public JVViewController, public NSXMLParserDelegate {
  VELNORIA_OBJECT(KnowUseInfoViewController, JVViewController)
 public:
  // The document's path on the static file host.
  static constexpr const char* kHelpDocumentPath = "/activity/zebqo_helpnode_config_v2.xml";
  static constexpr const char* kTitle = "使用说明";
  static constexpr const char* kLoadFailed = "加载失败";

  KnowUseInfoViewController() = default;

  void viewDidLoad() override;
  void initNavigationBar();
  // Background queue: downloads the document and parses it.
  void getInfo();
  // Main queue: the tips' labels.
  void initMainView();

  // The document's address: the static host's setting and the path, percent-escaped as UTF-8.
  static std::string helpDocumentURL();

  // ---- NSXMLParserDelegate (background queue)
  void parserDidStartDocument(NSXMLParser& parser) override;
  void parserFoundCharacters(NSXMLParser& parser, const std::string& text) override;
  void parserDidEndElementNamespaceURIQualifiedName(NSXMLParser& parser, const std::string& elementName,
                                                   const std::optional<std::string>& namespaceURI,
                                                   const std::optional<std::string>& qualifiedName) override;
  void parserDidEndDocument(NSXMLParser& parser) override;
  void parserParseErrorOccurred(NSXMLParser& parser, const std::shared_ptr<NSError>& parseError) override;

  const std::vector<std::string>& tipArr() const { return tipArr_; }
  const std::vector<std::string>& detailArr() const { return detailArr_; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<ProgressOverlay>& loadingView() const { return loadingView_; }

 private:
  // Main queue: the overlay goes and the toast "加载失败" shows.
  void showLoadFailure();

  std::vector<std::string> tipArr_;
  std::vector<std::string> detailArr_;
  std::string element_;
  double x_ = 0, y_ = 0, width_ = 0, heigth_ = 0;
  std::shared_ptr<ProgressOverlay> loadingView_;
  std::shared_ptr<UIScrollView> scrollView_;
};
