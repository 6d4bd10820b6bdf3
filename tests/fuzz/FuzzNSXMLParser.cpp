// libFuzzer target: the platform's event-driven XML parser over outside documents. The first
// byte picks the size of the pieces the rest is fed in. Whatever the bytes, a parse returns
// with one last call, the document's end or one error; element events are balanced and never
// nested deeper than libxml2's limit; no text chunk is empty; and a document that parses whole
// gives the very same calls when fed in pieces (one that fails whole fails in pieces too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/xml/NSXMLParser.h"

namespace {

class Checker : public NSXMLParserDelegate {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> open;

  void parserDidStartDocument(NSXMLParser&) override {
    if (!calls.empty()) std::abort();
    calls.push_back("start");
  }
  void parserDidEndDocument(NSXMLParser&) override {
    if (!open.empty()) std::abort();
    calls.push_back("end");
  }
  void parserDidStartElementNamespaceURIQualifiedNameAttributes(NSXMLParser&, const std::string& name,
                                                               const std::optional<std::string>&,
                                                               const std::optional<std::string>&,
                                                               const std::shared_ptr<NSDictionary>& attributes) override {
    open.push_back(name);
    if (open.size() > 256) std::abort();
    std::string line = "<" + name;
    for (const auto& key : attributes->allKeys()) line += " " + key;
    calls.push_back(line);
  }
  void parserDidEndElementNamespaceURIQualifiedName(NSXMLParser&, const std::string& name,
                                                   const std::optional<std::string>&,
                                                   const std::optional<std::string>&) override {
    if (open.empty() || open.back() != name) std::abort();
    open.pop_back();
    calls.push_back("</" + name);
  }
  void parserFoundCharacters(NSXMLParser&, const std::string& text) override {
    if (text.empty()) std::abort();
    calls.push_back("text " + text);
  }
  void parserParseErrorOccurred(NSXMLParser&, const std::shared_ptr<NSError>& error) override {
    if (!error) std::abort();
    calls.push_back("error");
  }
};

// The calls of one parse; aborts unless they end in exactly one end or one error.
std::vector<std::string> parse(const std::string& document, std::size_t pieceSize, bool& ok) {
  auto parser = std::make_shared<NSXMLParser>(document);
  auto checker = std::make_shared<Checker>();
  parser->setDelegate(checker);
  parser->setFeedPieceSize(pieceSize);
  ok = parser->parse();
  const auto& calls = checker->calls;
  if (calls.empty() || calls.front() != "start") std::abort();
  if (calls.back() != (ok ? "end" : "error")) std::abort();
  if (ok != (parser->parserError() == nullptr)) std::abort();
  for (std::size_t i = 1; i + 1 < calls.size(); ++i)
    if (calls[i] == "end" || calls[i] == "error") std::abort();
  return calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t pieceSize = data[0] % 64 + 1;
  const std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool wholeOk = false, piecesOk = false;
  const auto whole = parse(document, 0, wholeOk);
  const auto pieces = parse(document, pieceSize, piecesOk);
  if (wholeOk != piecesOk) std::abort();
  if (wholeOk && whole != pieces) std::abort();
  return 0;
}
