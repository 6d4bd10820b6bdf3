/*
 * Turns a dictionary of integers and byte strings into property-list XML and back. The writer
 * builds the text by hand and lets isPropertyListText choose between a string and a data element;
 * the reader has libxml2 build a tree, then walks the siblings through nextElement and converts
 * them pair by pair. Both element kinds come back as the same string alternative, so a caller
 * cannot tell which one the file held. Each direction works on a local and moves it to the
 * caller's object only on success.
 */
#include "zjexternal/src/ZjPropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "zjexternal/src/ZjBase64.h"

namespace zjexternal {
namespace {

// The gaps between the ranges are the surrogates D800 to DFFF and the values FFFE and FFFF; below
// 0x20 just tab, line feed and carriage return pass.
bool isXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends the text with the characters markup needs escaped; a carriage return as a reference,
// since a parser turns a raw one into a line feed.
void appendEscaped(std::string& out, const std::string& text) {
  // Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are 0x80 or above
  // and match no case.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      // XML forbids the sequence ]]> in character data, so this bracket is escaped as well.
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isBlank(const xmlChar* text) {
  if (text == nullptr) return true;
  for (const xmlChar* p = text; *p != 0; ++p) {
    if (!isXmlSpace(static_cast<char>(*p))) return false;
  }
  return true;
}

// An element in a namespace does not match, even when its local name does.
bool named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Comments, processing instructions and blank text between elements carry nothing.
bool isIgnorable(const xmlNode* node) {
  return node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE ||
         (node->type == XML_TEXT_NODE && isBlank(node->content));
}

// The next element among the siblings from `node` on; null at the end, and `ok` false when
// something else stands in between (text, an entity reference).
const xmlNode* nextElement(const xmlNode* node, bool& ok) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) return node;
    if (!isIgnorable(node)) {
      // The flag is never set back to true here, so a caller can pass the same one to several
      // calls and test it at the end.
      ok = false;
      return nullptr;
    }
  }
  return nullptr;
}

// The character data of an element that holds nothing else (no elements, no entity references).
bool elementText(const xmlNode* element, std::string& out) {
  out.clear();
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    // A comment or a CDATA section splits the text into several nodes; their contents are joined,
    // so "a", a comment and "b" read as "ab".
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content != nullptr) out += reinterpret_cast<const char*>(child->content);
    } else if (child->type != XML_COMMENT_NODE && child->type != XML_PI_NODE) {
      return false;
    }
  }
  return true;
}

bool parseInteger(const std::string& text, int64_t& value) {
  size_t begin = 0, end = text.size();
  while (begin < end && isXmlSpace(text[begin])) ++begin;
  while (end > begin && isXmlSpace(text[end - 1])) --end;
  const bool plus = begin < end && text[begin] == '+';
  if (plus) ++begin;
  // from_chars takes a minus but no plus, hence the plus is skipped by hand; without this test
  // "+-5" would be read as -5.
  if (begin == end || (plus && text[begin] == '-')) return false;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // The whole text must be used up: "12x" stops early, and 9223372036854775808, one past the
  // largest int64_t, gives an error.
  return ec == std::errc() && ptr == last;
}

bool parseData(const std::string& text, std::string& bytes) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    // Line breaks and indentation inside a data element are layout, not Base64 digits, so they go
    // before decoding.
    if (!isXmlSpace(c)) compact += c;
  }
  return base64DecodeLines(compact, bytes);
}

bool readValue(const xmlNode* element, ZjKVValue& value) {
  std::string text;
  // An element with child elements fails here whatever its name; an empty one of an unknown kind
  // gets through and is refused at the end.
  if (!elementText(element, text)) return false;
  if (named(element, "string")) {
    value = std::move(text);
    return true;
  }
  if (named(element, "integer")) {
    int64_t number = 0;
    if (!parseInteger(text, number)) return false;
    value = number;
    return true;
  }
  if (named(element, "data")) {
    std::string bytes;
    if (!parseData(text, bytes)) return false;
    value = std::move(bytes);
    return true;
  }
  return false;
}

bool readDictionary(const xmlNode* dict, ZjKVDictionary& out) {
  bool ok = true;
  for (const xmlNode* keyNode = nextElement(dict->children, ok); keyNode != nullptr;) {
    std::string key;
    if (!named(keyNode, "key") || !elementText(keyNode, key)) return false;
    const xmlNode* valueNode = nextElement(keyNode->next, ok);
    // Null means either a key without a value or stray text after the key.
    if (valueNode == nullptr) return false;
    ZjKVValue value;
    if (!readValue(valueNode, value)) return false;
    // When a key is repeated, the later value replaces the earlier one.
    out[key] = std::move(value);
    keyNode = nextElement(valueNode->next, ok);
  }
  // The loop also ends when stray text stands where a key is due, and only the flag tells that
  // from the real end.
  return ok;
}

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

// Decodes each character to its code point and checks that. E2 82 AC, for example, starts with
// 0x02 and two bytes to come, grows to 0x82 and then 0x20AC, which is above the minimum 0x800 and
// allowed. C0 80 decodes to 0, below its minimum 0x80, and is refused.
bool isPropertyListText(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    uint32_t c = *p;
    int extra = 0;
    uint32_t minimum = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      c &= 0x1F, extra = 1, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F, extra = 2, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07, extra = 3, minimum = 0x10000;
    } else {
      return false;
    }
    // The character needs extra + 1 bytes; this must be known before p[i] is read.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < minimum || !isXmlChar(c)) return false;  // overlong forms, surrogates, controls
    p += extra + 1;
  }
  return true;
}

bool writePropertyList(const ZjKVDictionary& dictionary, std::string& out) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  if (dictionary.empty()) {
    text += "<dict/>\n";
  } else {
    text += "<dict>\n";
    for (const auto& [key, value] : dictionary) {
      text += "\t<key>";
      // The key is escaped but not checked here; that it is property-list text is the caller's
      // duty.
      appendEscaped(text, key);
      text += "</key>\n";
      if (const int64_t* number = std::get_if<int64_t>(&value)) {
        text += "\t<integer>" + std::to_string(*number) + "</integer>\n";
        continue;
      }
      const std::string& string = std::get<std::string>(value);
      if (isPropertyListText(string)) {
        text += "\t<string>";
        appendEscaped(text, string);
        text += "</string>\n";
        continue;
      }
      std::string base64;
      if (base64EncodeLines(string, base64) != Base64Result::Ok) return false;
      text += "\t<data>";
      for (char c : base64) {
        // The encoder's line breaks are left out, so the data stands on one line.
        if (c != '\n') text += c;
      }
      text += "</data>\n";
    }
    text += "</dict>\n";
  }
  text += "</plist>\n";
  out = std::move(text);
  return true;
}

bool readPropertyList(const std::string& bytes, ZjKVDictionary& out) {
  out.clear();
  // xmlCtxtReadMemory takes the size as an int, so a larger one would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
  if (!context) return false;
  // No DTD is loaded and no entity is substituted (neither XML_PARSE_DTDLOAD nor
  // XML_PARSE_NOENT), nothing is fetched from the network, and libxml2's own depth and size
  // limits stay on (no XML_PARSE_HUGE). An entity reference left in the tree fails the read.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
  if (!doc) return false;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || !named(root, "plist")) return false;
  bool ok = true;
  const xmlNode* dict = nextElement(root->children, ok);
  if (dict == nullptr || !named(dict, "dict")) return false;
  // The list must hold exactly one dictionary: a second element or stray text on either side of it
  // fails the read.
  if (nextElement(dict->next, ok) != nullptr || !ok) return false;
  // readDictionary stores pairs as it goes; a failure halfway leaves them in this local, and the
  // caller's dictionary stays empty.
  ZjKVDictionary read;
  if (!readDictionary(dict, read)) return false;
  out = std::move(read);
  return true;
}

}  // namespace zjexternal
