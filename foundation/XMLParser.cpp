#include "foundation/XMLParser.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/core/NSBundle.h"
#include "platform/core/PropertyCoding.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/TextSearch.h"
#include "platform/xml/XMLFeed.h"

namespace {

XMLParser& parserOf(void* context) { return *static_cast<XMLParser*>(context); }

void onStartDocument(void* context) { parserOf(context).startDocumentSAX(); }
void onEndDocument(void* context) { parserOf(context).endDocumentSAX(); }
void onStartElement(void* context, const xmlChar* name, const xmlChar** atts) {
  parserOf(context).startElementSAXAtts(name, atts);
}
void onEndElement(void* context, const xmlChar* name) { parserOf(context).endElementSAX(name); }
void onCharacters(void* context, const xmlChar* bytes, int length) {
  parserOf(context).charactersFoundSAXLen(bytes, length);
}
void onError(void* context, const char*, ...) { parserOf(context).errorEncounteredSAX(); }

// The one handler table of every parse: six entries and nothing else. No entity, DTD or
// external-subset entry is set, so libxml2 loads nothing and resolves no entity but the
// predefined ones and character references (every other reference is an "undefined entity"
// error). The table is marked as a SAX1 table: libxml2 then calls the plain element entries
// (qualified names, attributes as name/value pairs ended by a null name); a table marked SAX2
// takes its namespace-aware road even without namespace entries.
const xmlSAXHandler& handlerTable() {
  static const xmlSAXHandler table = [] {
    xmlSAXHandler h;
    std::memset(&h, 0, sizeof h);
    h.initialized = 1;
    h.startDocument = onStartDocument;
    h.endDocument = onEndDocument;
    h.startElement = onStartElement;
    h.endElement = onEndElement;
    h.characters = onCharacters;
    h.error = onError;
    return h;
  }();
  return table;
}

std::string textOf(const unsigned char* bytes) {
  return bytes ? std::string(reinterpret_cast<const char*>(bytes)) : std::string();
}

// A text's UTF-8 bytes up to its first NUL character.
std::string_view untilNul(const std::string& text) {
  return std::string_view(text).substr(0, std::min(text.find('\0'), text.size()));
}

std::string fileContents(const std::string& path) { return platform::coding::readFile(path).value_or(""); }

}  // namespace

XMLParser::XMLParser() = default;
XMLParser::~XMLParser() = default;

void XMLParser::parse(const std::uint8_t* bytes, std::size_t length, bool forDom) {
  parsingForDom_ = forDom;
  textBuffer_.clear();
  domElement_.reset();
  if (forDom) domRoot_.reset();
  void* const outerContext = context_;
  const int outerDepth = depth_;
  const bool outerError = errorInThisParse_;
  depth_ = 0;
  errorInThisParse_ = false;

  xmlParserCtxtPtr ctxt =
      xmlCreatePushParserCtxt(const_cast<xmlSAXHandler*>(&handlerTable()), this, nullptr, 0, nullptr);
  if (!ctxt) {
    errorEncounteredSAX();
    return;
  }
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
  context_ = ctxt;
  // The input goes in in pieces (with the bounds of platform/xml/XMLFeed.h), then the end.
  int status = 0;
  const auto end = platform::xml::feedDocument(ctxt, std::string_view(reinterpret_cast<const char*>(bytes), length), 0,
                                               [&](int rc) {
                                                 if (rc) status = rc;
                                                 return true;
                                               });
  // Some failures end the parse without passing the error entry (input that does not convert
  // from its declared encoding, a start tag with too many attributes): they are errors all the same.
  if ((end != platform::xml::FeedEnd::Ended || status != 0 || !ctxt->wellFormed) && !errorInThisParse_)
    errorEncounteredSAX();
  // The entity declarations of an internal subset land in a document libxml2 makes on the side.
  if (ctxt->myDoc) {
    xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  context_ = outerContext;
  depth_ = outerDepth;
  errorInThisParse_ = outerError;
}

void XMLParser::parseString(const std::string& text) {
  const auto bytes = untilNul(text);
  parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), false);
}

void XMLParser::parseData(const NSData& data) { parse(data.bytes().data(), data.length(), false); }

void XMLParser::parseFile(const std::string& path) { parseData(NSData(fileContents(path))); }

std::shared_ptr<XMLDomElement> XMLParser::parseStringForDomTree(const std::string& text) {
  const auto bytes = untilNul(text);
  parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), true);
  return domRoot_;
}

std::shared_ptr<XMLDomElement> XMLParser::parseDataForDomTree(const NSData& data) {
  parse(data.bytes().data(), data.length(), true);
  return domRoot_;
}

std::shared_ptr<XMLDomElement> XMLParser::parseFileForDomTree(const std::string& path) {
  return parseDataForDomTree(NSData(fileContents(path)));
}

void XMLParser::test() {
  const std::string path = NSBundle::mainBundle()->pathForResourceOfType("test", "xml").value_or("");
  if (parsingForDom_)
    parseFileForDomTree(path);
  else
    parseFile(path);
}

void XMLParser::passPendingText() {
  if (textBuffer_.empty()) return;
  const std::string_view bytes(reinterpret_cast<const char*>(textBuffer_.data()), textBuffer_.size());
  std::string text;
  if (auto decoded = platform::text::decode(bytes, NSStringEncoding::UTF8))
    text = platform::text::trimCharacters(*decoded, NSCharacterSet::whitespaceAndNewlineCharacterSet());
  textBuffer_.clear();
  if (text.empty()) return;
  if (parsingForDom_) {
    if (!domElement_) return;
    auto node = std::make_shared<XMLDomElement>();
    node->setText(std::move(text));
    domElement_->addChild(node);
  } else if (auto d = delegate()) {
    d->parserFoundText(*this, text);
  }
}

void XMLParser::startDocumentSAX() {
  if (parsingForDom_) return;
  if (auto d = delegate()) d->parserDidStartDocument(*this);
}

void XMLParser::endDocumentSAX() {
  if (parsingForDom_) return;
  if (auto d = delegate()) d->parserDidEndDocument(*this);
}

void XMLParser::stopWithError() {
  errorEncounteredSAX();
  if (context_) xmlStopParser(static_cast<xmlParserCtxtPtr>(context_));
}

void XMLParser::startElementSAXAtts(const unsigned char* name, const unsigned char** atts) {
  // Nested deeper than a document may be, or more attributes than an element may have: an
  // error, and the parse ends here.
  if (++depth_ > kMaxDepth) return stopWithError();
  std::size_t count = 0;
  while (atts && atts[2 * count]) ++count;
  if (count > platform::xml::kMaxAttributesPerElement) return stopWithError();
  auto attributes = NSMutableDictionary::make();
  for (std::size_t i = 0; atts && atts[i]; i += 2) attributes->setObjectForKey(NSString::make(textOf(atts[i + 1])), textOf(atts[i]));
  passPendingText();
  const std::string elementName = textOf(name);
  if (parsingForDom_) {
    auto element = std::make_shared<XMLDomElement>();
    element->setName(elementName);
    element->setAttributes(attributes);
    if (domElement_)
      domElement_->addChild(element);
    else
      domRoot_ = element;
    domElement_ = element;
  } else if (auto d = delegate()) {
    d->parserDidStartElementAttributes(*this, elementName, attributes);
  }
}

void XMLParser::endElementSAX(const unsigned char* name) {
  if (depth_ > 0) --depth_;
  if (parsingForDom_) {
    if (!domElement_) return;
    passPendingText();
    domElement_ = domElement_->parent();
    return;
  }
  passPendingText();
  if (auto d = delegate()) d->parserDidEndElement(*this, textOf(name));
}

void XMLParser::charactersFoundSAXLen(const unsigned char* bytes, int length) {
  if (!bytes || length <= 0) return;
  // One text longer than a reader hands on: an error, and the parse ends here.
  if (textBuffer_.size() + static_cast<std::size_t>(length) > platform::xml::kMaxTextBytes) {
    textBuffer_.clear();
    return stopWithError();
  }
  textBuffer_.insert(textBuffer_.end(), bytes, bytes + length);
}

void XMLParser::errorEncounteredSAX() {
  errorCode_ = 1;
  errorInThisParse_ = true;
  if (parsingForDom_) return;
  if (auto d = delegate()) d->parseErrorOccurred(*this);
}
