#pragma once
// An XML reader over libxml2's push parser, in one of two modes per parse:
// - event mode (parseString, parseData, parseFile) tells a delegate the start and end of the
//   document, each element's start (with its attributes) and end, the text between tags and
//   errors;
// - tree mode (parseStringForDomTree, ...) builds a tree of XMLDomElement and returns its root.
//
// Text between two element boundaries is collected as bytes and handed on once, trimmed of white
// space and line breaks; text that is empty after trimming, or not UTF-8, is dropped. Entities
// other than the five predefined ones and character references are never expanded, no DTD or
// external entity is loaded, nothing touches the network, elements nest at most kMaxDepth deep,
// hold at most platform::xml::kMaxAttributesPerElement attributes and texts at most
// platform::xml::kMaxTextBytes bytes: each of those is a parse error that ends the parse, as is
// input that does not convert from its declared encoding. A parse starts from a clean state (empty text buffer,
// no open element; a tree parse also drops the previous root), so it never depends on an earlier
// parse that stopped half-way. `errorCode` becomes 1 at the first error and stays 1.
//
// One thread at a time; delegate calls come on the calling thread before the parse returns.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/XMLDomElement.h"
#include "platform/core/Values.h"

class XMLParser;

// The delegate's calls; each one is optional.
class XMLParserDelegate {
 public:
  virtual ~XMLParserDelegate() = default;
  virtual void parserDidStartDocument(XMLParser&) {}
  virtual void parserDidEndDocument(XMLParser&) {}
  virtual void parserDidStartElementAttributes(XMLParser&, const std::string& /*name*/,
                                               const std::shared_ptr<NSDictionary>& /*attributes*/) {}
  virtual void parserDidEndElement(XMLParser&, const std::string& /*name*/) {}
  virtual void parserFoundText(XMLParser&, const std::string& /*text*/) {}
  virtual void parseErrorOccurred(XMLParser&) {}
};

class XMLParser : public NSObject {
  VELNORIA_OBJECT(XMLParser, NSObject)
 public:
  // The deepest nesting of elements a document may have (libxml2's own default limit).
  static constexpr int kMaxDepth = 256;

  XMLParser();
  ~XMLParser() override;

  // Event mode. A text goes in as its UTF-8 bytes up to a NUL character if it holds one; a file
  // that cannot be read is empty input (an error).
  void parseString(const std::string& text);
  void parseData(const NSData& data);
  void parseFile(const std::string& path);
  // Tree mode: the root, a partial tree after an error, or null when no element started.
  std::shared_ptr<XMLDomElement> parseStringForDomTree(const std::string& text);
  std::shared_ptr<XMLDomElement> parseDataForDomTree(const NSData& data);
  std::shared_ptr<XMLDomElement> parseFileForDomTree(const std::string& path);

  // 0, or 1 once any parse has reported an error.
  int errorCode() const { return errorCode_; }
  // The delegate is not kept alive.
  std::shared_ptr<XMLParserDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<XMLParserDelegate>& delegate) { delegate_ = delegate; }

  // A development aid: parses the package's resource "test.xml" in the current mode (event mode
  // for a new parser).
  void test();

  // libxml2's handler entries land here, with this parser as their context.
  void startDocumentSAX();
  void endDocumentSAX();
  void startElementSAXAtts(const unsigned char* name, const unsigned char** atts);
  void endElementSAX(const unsigned char* name);
  void charactersFoundSAXLen(const unsigned char* bytes, int length);
  void errorEncounteredSAX();

 private:
  void parse(const std::uint8_t* bytes, std::size_t length, bool forDom);
  void stopWithError();
  void passPendingText();

  std::vector<std::uint8_t> textBuffer_;
  std::shared_ptr<XMLDomElement> domRoot_;
  std::shared_ptr<XMLDomElement> domElement_;  // the open element while a tree is built
  bool parsingForDom_ = false;
  int errorCode_ = 0;
  std::weak_ptr<XMLParserDelegate> delegate_;
  void* context_ = nullptr;  // libxml2's context of the parse under way
  int depth_ = 0;            // elements open in the parse under way
  bool errorInThisParse_ = false;
};
