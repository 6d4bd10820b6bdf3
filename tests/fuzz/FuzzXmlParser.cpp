// libFuzzer target: the XML parser over outside documents. Whatever the bytes, a parse returns;
// the events it sends are balanced (every end closes the element started last) and never
// nested deeper than the parser's limit, and a tree parse with the same parser afterwards
// builds a tree within that limit whose elements know their parents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/XMLParser.h"

namespace {

class Checker : public XMLParserDelegate {
 public:
  void parserDidStartElementAttributes(XMLParser&, const std::string& name,
                                       const std::shared_ptr<NSDictionary>&) override {
    open.push_back(name);
    if (open.size() > static_cast<std::size_t>(XMLParser::kMaxDepth)) std::abort();
  }
  void parserDidEndElement(XMLParser&, const std::string& name) override {
    if (open.empty() || open.back() != name) std::abort();
    open.pop_back();
  }
  void parserFoundText(XMLParser&, const std::string& text) override {
    if (text.empty()) std::abort();
  }
  std::vector<std::string> open;
};

int check(const std::shared_ptr<XMLDomElement>& element, int depth) {
  if (depth > XMLParser::kMaxDepth) std::abort();
  int count = 1;
  if (auto children = element->children())
    for (const auto& node : *children) {
      auto child = cast<XMLDomElement>(node);
      if (!child || child->parent() != element) std::abort();
      count += check(child, child->isText() ? depth : depth + 1);
    }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const NSData bytes(std::vector<std::uint8_t>(data, data + size));
  auto parser = std::make_shared<XMLParser>();
  auto checker = std::make_shared<Checker>();
  parser->setDelegate(checker);
  parser->parseData(bytes);
  if (parser->errorCode() == 0 && !checker->open.empty()) std::abort();
  if (auto root = parser->parseDataForDomTree(bytes)) check(root, 1);
  return 0;
}
