#pragma once
// The platform's event-driven XML parser, over libxml2's push parser. It is made on a document's
// bytes, or on a URL's contents fetched at once with the platform's blocking send; `parse` then
// reads the document and tells its delegate what it meets, on the calling thread.
//
//   auto parser = NSXMLParser::initWithContentsOfURL(NSURL::URLWithString(url));  // null: no document
//   parser->setDelegate(self);
//   parser->parse();
//
// Character data comes as one chunk per run of text between two pieces of markup (an element's
// start or end, a comment, a processing instruction), references included: "a &amp; b" is one
// chunk "a & b". A CDATA section is a chunk of its own (sections that follow each other with
// nothing between them make one chunk). So the calls never depend on how the bytes arrive.
//
// Outside input: no DTD is loaded, no entity is substituted but the predefined ones and
// character references (a reference to any other entity gives no text), nothing is fetched from
// the network, and libxml2's nesting limit holds (a document nested deeper than 256 elements is malformed).
// An element with more than platform::xml::kMaxAttributesPerElement attributes, or a run of
// character data longer than platform::xml::kMaxTextBytes, ends the parse with kErrorBoundExceeded
// (platform/xml/XMLFeed.h).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/NSURL.h"
#include "platform/core/Values.h"

class NSXMLParser;

// The delegate's calls; every one is optional. They come in document order; after the first
// error only parserParseErrorOccurred comes, and no parserDidEndDocument.
class NSXMLParserDelegate {
 public:
  virtual ~NSXMLParserDelegate() = default;
  virtual void parserDidStartDocument(NSXMLParser&) {}
  virtual void parserDidEndDocument(NSXMLParser&) {}
  virtual void parserDidStartElementNamespaceURIQualifiedNameAttributes(
      NSXMLParser&, const std::string& /*elementName*/, const std::optional<std::string>& /*namespaceURI*/,
      const std::optional<std::string>& /*qualifiedName*/, const std::shared_ptr<NSDictionary>& /*attributes*/) {}
  virtual void parserDidEndElementNamespaceURIQualifiedName(NSXMLParser&, const std::string& /*elementName*/,
                                                           const std::optional<std::string>& /*namespaceURI*/,
                                                           const std::optional<std::string>& /*qualifiedName*/) {}
  virtual void parserFoundCharacters(NSXMLParser&, const std::string& /*text*/) {}
  virtual void parserParseErrorOccurred(NSXMLParser&, const std::shared_ptr<NSError>& /*parseError*/) {}
};

class NSXMLParser : public NSObject {
  VELNORIA_OBJECT(NSXMLParser, NSObject)
 public:
  // The error domain of parse errors; the code is libxml2's error number (or one of ours below).
  static constexpr const char* kErrorDomain = "NSXMLParserErrorDomain";
  static constexpr long long kErrorAborted = 512;
  // An element with too many attributes, or a run of text too long (see above).
  static constexpr long long kErrorBoundExceeded = 513;
  // The bound of a downloaded document and the download's time-out.
  static constexpr std::size_t kMaxDocumentBytes = 8 * 1024 * 1024;
  static constexpr double kDownloadTimeoutSeconds = 60;

  explicit NSXMLParser(const NSData& data);
  explicit NSXMLParser(std::string bytes);
  // Fetches the URL's contents with a blocking GET (any thread but the main one should call
  // it): null when the URL is null, the transfer fails, the status is not 2xx or the body is
  // larger than kMaxDocumentBytes.
  static std::shared_ptr<NSXMLParser> initWithContentsOfURL(const std::shared_ptr<NSURL>& url);

  // Not kept.
  std::shared_ptr<NSXMLParserDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSXMLParserDelegate>& delegate) { delegate_ = delegate; }

  // Reads the document from its start, telling the delegate. True when it was well formed and
  // not aborted; a parser may parse again.
  bool parse();
  // Stops a parse from inside a delegate call: no further call but the error (kErrorAborted).
  void abortParsing();
  // The error of the last parse, null when it succeeded.
  std::shared_ptr<NSError> parserError() const { return error_; }

  // The size of the pieces the document is handed to libxml2 in (0, the default, or more than
  // platform::xml::kFeedPieceBytes: that). The delegate's calls do not depend on it.
  void setFeedPieceSize(std::size_t size) { pieceSize_ = size; }

  // ---- libxml2's callbacks (internal)
  struct Reader;

 private:
  std::string bytes_;
  std::weak_ptr<NSXMLParserDelegate> delegate_;
  std::shared_ptr<NSError> error_;
  std::size_t pieceSize_ = 0;
  bool aborted_ = false;
};
