#pragma once
// Small readings of libxml2's HTML nodes that the document model and the page's drawing share:
// names in lower case (HTML's are case-blind), attributes as text, and the parsed tree's owner.
#include <libxml/tree.h>

#include <string>

#include "platform/web/AsciiText.h"

namespace platform::web::htmlnodes {

// ASCII letters in lower case; other bytes (UTF-8 sequences among them) as they are.
// The element's tag name in lower case; empty for a node without a name.
inline std::string tagName(const xmlNode* n) {
  return n->name ? asciiLower(reinterpret_cast<const char*>(n->name)) : std::string();
}

// The attribute's value; empty when the element has none.
inline std::string attribute(xmlNode* n, const char* attr) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(attr));
  if (!v) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

inline bool hasAttribute(xmlNode* n, const char* attr) {
  return xmlHasProp(n, reinterpret_cast<const xmlChar*>(attr)) != nullptr;
}

// Frees a parsed document: std::unique_ptr<xmlDoc, DocFree>.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

}  // namespace platform::web::htmlnodes
