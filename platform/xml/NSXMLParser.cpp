#include "platform/xml/NSXMLParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/net/HTTPSession.h"
#include "platform/xml/XMLFeed.h"

// One parse: the libxml2 context and what the callbacks gather between two pieces of markup.
struct NSXMLParser::Reader {
  enum class Pending { None, Text, CData };
  Reader(NSXMLParser& p, std::shared_ptr<NSXMLParserDelegate> d) : parser(p), delegate(std::move(d)) {}

  NSXMLParser& parser;
  std::shared_ptr<NSXMLParserDelegate> delegate;  // held for the parse
  xmlParserCtxtPtr context = nullptr;
  std::string pending;
  Pending pendingKind = Pending::None;
  bool failed = false;
  long long failure = 0;  // the error of a failure found here rather than by libxml2
  int depth = 0;

  // Hands the gathered character data on as one chunk.
  void flush() {
    if (pendingKind == Pending::None) return;
    std::string text;
    text.swap(pending);
    pendingKind = Pending::None;
    if (!text.empty() && live()) delegate->parserFoundCharacters(parser, text);
  }
  void gather(Pending kind, const xmlChar* bytes, int length) {
    if (pendingKind != kind) flush();
    pendingKind = kind;
    if (length <= 0) return;
    if (pending.size() + static_cast<std::size_t>(length) > platform::xml::kMaxTextBytes) return fail(kErrorBoundExceeded);
    pending.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  }
  // A failure found here rather than by libxml2: the parse stops.
  void fail(long long code) {
    if (failure != 0) return;
    failed = true;
    failure = code;
    stop();
  }
  // Whether the delegate may still hear of the document.
  bool live() const { return delegate && !failed && !aborted(); }
  bool aborted() const { return parser.aborted_; }
  void stop() {
    if (context) xmlStopParser(context);
  }
};

namespace {

using Reader = NSXMLParser::Reader;
Reader& readerOf(void* context) { return *static_cast<Reader*>(context); }

std::string textOf(const xmlChar* bytes) { return bytes ? std::string(reinterpret_cast<const char*>(bytes)) : std::string(); }

void onStartElement(void* context, const xmlChar* name, const xmlChar** atts) {
  Reader& r = readerOf(context);
  r.flush();
  // libxml2's push parser does not check its nesting limit itself: the same limit, here.
  if (++r.depth > static_cast<int>(xmlParserMaxDepth)) return r.fail(XML_ERR_INTERNAL_ERROR);
  std::size_t count = 0;
  while (atts && atts[2 * count]) ++count;
  if (count > platform::xml::kMaxAttributesPerElement) return r.fail(NSXMLParser::kErrorBoundExceeded);
  if (!r.live()) return;
  auto attributes = NSMutableDictionary::make();
  for (std::size_t i = 0; atts && atts[i]; i += 2) attributes->setObjectForKey(NSString::make(textOf(atts[i + 1])), textOf(atts[i]));
  r.delegate->parserDidStartElementNamespaceURIQualifiedNameAttributes(r.parser, textOf(name), std::nullopt,
                                                                      std::nullopt, attributes);
  if (r.aborted()) r.stop();
}

void onEndElement(void* context, const xmlChar* name) {
  Reader& r = readerOf(context);
  r.flush();
  --r.depth;
  if (!r.live()) return;
  r.delegate->parserDidEndElementNamespaceURIQualifiedName(r.parser, textOf(name), std::nullopt, std::nullopt);
  if (r.aborted()) r.stop();
}

void onCharacters(void* context, const xmlChar* bytes, int length) {
  readerOf(context).gather(Reader::Pending::Text, bytes, length);
}

void onCData(void* context, const xmlChar* bytes, int length) {
  readerOf(context).gather(Reader::Pending::CData, bytes, length);
}

// Comments and processing instructions end a run of text.
void onComment(void* context, const xmlChar*) { readerOf(context).flush(); }
void onProcessingInstruction(void* context, const xmlChar*, const xmlChar*) { readerOf(context).flush(); }

// libxml2 marks the document malformed after it reports the error; the parse looks at that.
void onError(void*, const char*, ...) {}
// Reports libxml2 makes outside a parser context (encoding conversions) go nowhere either.
void quiet(void*, const char*, ...) {}

// The handler table of every parse. No entity, DTD, external-subset or reference entry is set,
// so libxml2 loads nothing and substitutes no entity but the predefined ones and character
// references. The table is marked as a SAX1 table: libxml2 then calls the plain element entries
// (qualified names, attributes as name/value pairs ended by a null name).
const xmlSAXHandler& handlerTable() {
  static const xmlSAXHandler table = [] {
    xmlSAXHandler h;
    std::memset(&h, 0, sizeof h);
    h.initialized = 1;
    h.startElement = onStartElement;
    h.endElement = onEndElement;
    h.characters = onCharacters;
    // Whitespace is text like any other.
    h.ignorableWhitespace = onCharacters;
    h.cdataBlock = onCData;
    h.comment = onComment;
    h.processingInstruction = onProcessingInstruction;
    h.error = onError;
    h.fatalError = onError;
    return h;
  }();
  return table;
}

void initLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

NSXMLParser::NSXMLParser(const NSData& data) : bytes_(data.toString()) {}

NSXMLParser::NSXMLParser(std::string bytes) : bytes_(std::move(bytes)) {}

std::shared_ptr<NSXMLParser> NSXMLParser::initWithContentsOfURL(const std::shared_ptr<NSURL>& url) {
  if (!url || !url->scheme()) return nullptr;
  const std::string scheme = *url->scheme();
  if (scheme != "http" && scheme != "https") return nullptr;
  auto manager = HTTPSessionManager::manager();
  manager->responseSerializer = std::make_shared<HTTPResponseSerializer>();  // 2xx, the body as data
  manager->maxResponseBytes = kMaxDocumentBytes;
  manager->requestSerializer->timeoutInterval = kDownloadTimeoutSeconds;
  auto request =
      manager->requestSerializer->requestWithMethodURLStringParametersError("GET", url->absoluteString(), nullptr, nullptr);
  if (!request) return nullptr;
  std::shared_ptr<NSHTTPURLResponse> response;
  std::shared_ptr<NSError> error;
  auto body = cast<NSData>(manager->sendSynchronousRequestReturningResponseError(request, &response, &error));
  if (error || !response || !body) return nullptr;
  return std::make_shared<NSXMLParser>(*body);
}

void NSXMLParser::abortParsing() { aborted_ = true; }

bool NSXMLParser::parse() {
  initLibxml();
  xmlSetGenericErrorFunc(nullptr, quiet);  // this thread's
  auto keep = self();
  error_.reset();
  aborted_ = false;
  Reader reader{*this, delegate_.lock()};
  if (reader.delegate) reader.delegate->parserDidStartDocument(*this);

  long long errorCode = 0;
  xmlParserCtxtPtr ctxt =
      xmlCreatePushParserCtxt(const_cast<xmlSAXHandler*>(&handlerTable()), &reader, nullptr, 0, nullptr);
  if (!ctxt) {
    errorCode = XML_ERR_NO_MEMORY;
  } else {
    reader.context = ctxt;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    auto failedNow = [&](int rc) {
      if (aborted_) return true;
      if (reader.failure != 0) {
        errorCode = reader.failure;
        return true;
      }
      if (rc != 0 || !ctxt->wellFormed) {
        reader.failed = true;
        errorCode = rc != 0 ? rc : (ctxt->errNo != 0 ? ctxt->errNo : XML_ERR_INTERNAL_ERROR);
        return true;
      }
      return false;
    };
    switch (platform::xml::feedDocument(ctxt, bytes_, pieceSize_, [&](int rc) { return !failedNow(rc); })) {
      case platform::xml::FeedEnd::TooManyAttributes:
        reader.fail(kErrorBoundExceeded);
        errorCode = kErrorBoundExceeded;
        break;
      case platform::xml::FeedEnd::BadEncoding:
        reader.failed = true;
        errorCode = XML_ERR_INVALID_ENCODING;
        break;
      case platform::xml::FeedEnd::Ended:
      case platform::xml::FeedEnd::Stopped:
        break;
    }
    // The entity declarations of an internal subset land in a document libxml2 makes on the side.
    if (ctxt->myDoc) {
      xmlFreeDoc(ctxt->myDoc);
      ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    reader.context = nullptr;
  }
  if (aborted_) errorCode = kErrorAborted;
  if (errorCode == 0 && !reader.failed) {
    reader.flush();
    if (reader.live()) reader.delegate->parserDidEndDocument(*this);
    if (!aborted_) return true;
    errorCode = kErrorAborted;
  }
  error_ = NSError::make(kErrorDomain, errorCode);
  if (reader.delegate) reader.delegate->parserParseErrorOccurred(*this, error_);
  return false;
}
