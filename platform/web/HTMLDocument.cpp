/*
 * Turns a page's HTML into plain lists of what the web layer needs: title, scripts, links, forms
 * and the elements that have an id. The page must first pass a size limit and an attribute count
 * made on the raw text; only then does libxml2 build a tree. One walk in document order fills the
 * result, resolving addresses against the base known at that point. Everything is copied into
 * strings, so the result outlives the tree, which is freed when parsing returns. Going over a
 * limit refuses the whole page, while broken markup does not.
 */
#include "platform/web/HTMLDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "platform/web/AsciiText.h"
#include "platform/web/HTMLNodes.h"
#include "platform/web/WebURL.h"
#include "platform/xml/XMLFeed.h"

namespace platform::web {
namespace {

using htmlnodes::attribute;
using htmlnodes::hasAttribute;
std::string name(const xmlNode* n) { return htmlnodes::tagName(n); }

// libxml2 returns an allocated copy that the caller must release with xmlFree; null becomes an
// empty string.
std::string content(xmlNode* n) {
  xmlChar* v = xmlNodeGetContent(n);
  if (!v) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

std::string collapse(const std::string& s) {
  std::string out;
  bool space = false;
  for (unsigned char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // A run of blanks is only remembered here and written as one space before the next other
      // character. Blanks at either end thus vanish: " a \n b " gives "a b".
      space = !out.empty();
    } else {
      if (space) out += ' ';
      space = false;
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool isScriptType(const std::string& type) {
  std::string t = asciiLower(type);
  // A missing or blank type counts as script. For a blank one this line erases everything, and in
  // the next npos + 1 wraps to 0, which erases nothing more.
  t.erase(0, t.find_first_not_of(" \t"));
  t.erase(t.find_last_not_of(" \t") + 1);
  return t.empty() || t == "text/javascript" || t == "application/javascript" || t == "text/ecmascript" ||
         t == "application/ecmascript" || t == "application/x-javascript";
}

// The bytes of a tag's name as libxml2's HTML parser reads it.
bool isNameByte(unsigned char c) { return std::isalnum(c) || c == ':' || c == '-' || c == '_' || c == '.'; }

// The prefix must be in lower case, since only the text is folded. The position may not lie past
// the end of the text, or the unsigned subtraction would wrap.
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  return true;
}

// Whether a start tag of the page holds more attributes than an element may have, with the page
// read as libxml2's HTML parser reads it: a tag starts at "<" and a letter; comments, end tags,
// declarations and the contents of script and style elements hold none.
bool tooManyAttributes(std::string_view html) {
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos && ++i < html.size()) {
    const unsigned char c = static_cast<unsigned char>(html[i]);
    if (html.compare(i, 3, "!--") == 0) {
      i = html.find("-->", i + 3);
      if (i == std::string_view::npos) return false;
      continue;
    }
    if (c == '/' || c == '!' || c == '?') {
      i = html.find('>', i);
      if (i == std::string_view::npos) return false;
      continue;
    }
    // A "<" before anything but a letter is text, as in "a < b".
    if (!std::isalpha(c)) continue;
    std::size_t nameEnd = i;
    while (nameEnd < html.size() && isNameByte(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
    const std::string name = asciiLower(std::string(html.substr(i, nameEnd - i)));
    const bool rawText = name == "script" || name == "style";
    platform::xml::StartTagScanner tag;
    while (i < html.size() && tag.take(static_cast<unsigned char>(html[i]))) {
      if (tag.attributes() > platform::xml::kMaxAttributesPerElement) return true;
      ++i;
    }
    // For other elements the search goes on right behind the tag. Script and style text is
    // skipped, because a "<" inside it, as in "if (a<b)", would otherwise be counted as a tag.
    if (!rawText || i >= html.size()) continue;
    // A script's or a style's text runs to its end tag.
    while ((i = html.find("</", i)) != std::string_view::npos && !startsWithNoCase(html, i + 2, name)) i += 2;
    // Without an end tag the rest of the page is raw text and holds no further tags.
    if (i == std::string_view::npos) return false;
  }
  return false;
}

using htmlnodes::DocFree;
}  // namespace

std::optional<HTMLDocument> HTMLDocument::parse(const std::string& html, const std::string& url, std::string* error) {
  if (html.size() > kMaxBytes) {
    if (error) *error = "page larger than " + std::to_string(kMaxBytes) + " bytes";
    return std::nullopt;
  }
  // Counted before libxml2 sees the page, so a refused page never costs a tree.
  if (tooManyAttributes(html)) {
    if (error) *error = "an element with more than " + std::to_string(platform::xml::kMaxAttributesPerElement) + " attributes";
    return std::nullopt;
  }
  static std::once_flag init;
  // Sets up libxml2's global state once, even when several threads parse their first page
  // together.
  std::call_once(init, [] { xmlInitParser(); });

  HTMLDocument doc;
  doc.baseURL = url;
  // An empty page is a valid document with no content, not a failure; the same holds below when
  // libxml2 gives no tree or no root.
  if (html.empty()) return doc;
  // Recovery mode builds a tree from broken markup, the parser prints no messages, and it fetches
  // nothing from the network.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
  std::unique_ptr<xmlDoc, DocFree> tree(
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options));
  if (!tree) return doc;
  xmlNode* root = xmlDocGetRootElement(tree.get());
  if (!root) return doc;

  // The first <base href> decides how the page's addresses resolve.
  auto resolve = [&doc](const std::string& ref) { return WebURL::resolve(doc.baseURL, ref).value_or(""); };
  bool titleSeen = false, baseSeen = false;
  std::size_t fields = 0;
  auto refuse = [error](const std::string& why) -> std::optional<HTMLDocument> {
    if (error) *error = why;
    return std::nullopt;
  };

  // Depth-first in document order, without recursion (the tree may be as deep as the input).
  struct Frame {
    xmlNode* node;
    // An index stays valid when doc.forms grows and moves its elements; a pointer would not.
    int form;  // index of the enclosing form, -1 for none
  };
  std::vector<Frame> stack{{root, -1}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    xmlNode* n = f.node;
    int form = f.form;
    if (n->type == XML_ELEMENT_NODE) {
      const std::string tag = name(n);
      if (tag == "base" && !baseSeen && hasAttribute(n, "href")) {
        // Set even when the address does not resolve, so a later base is ignored either way. The
        // base itself resolves against the page's own address.
        baseSeen = true;
        if (auto b = WebURL::resolve(url, attribute(n, "href"))) doc.baseURL = *b;
      } else if (tag == "title" && !titleSeen) {
        titleSeen = true;
        doc.title = collapse(content(n));
      } else if (tag == "script" && isScriptType(attribute(n, "type"))) {
        if (doc.scripts.size() == kMaxScripts) return refuse("more than " + std::to_string(kMaxScripts) + " scripts");
        HTMLScript s;
        // With a src the element's inline text is ignored, and a src that does not resolve drops
        // the script.
        if (hasAttribute(n, "src")) {
          s.src = resolve(attribute(n, "src"));
          if (!s.src.empty()) doc.scripts.push_back(s);
        } else {
          s.text = content(n);
          doc.scripts.push_back(std::move(s));
        }
      } else if (tag == "a" && hasAttribute(n, "href")) {
        if (doc.links.size() == kMaxLinks) return refuse("more than " + std::to_string(kMaxLinks) + " links");
        // A link whose address does not resolve stays in the list with an empty address.
        doc.links.push_back({resolve(attribute(n, "href")), collapse(content(n)), attribute(n, "id")});
      } else if (tag == "form") {
        if (doc.forms.size() == kMaxForms) return refuse("more than " + std::to_string(kMaxForms) + " forms");
        HTMLForm fm;
        // Without an action the form goes to the page's own address, which a base element does not
        // change.
        fm.action = hasAttribute(n, "action") ? resolve(attribute(n, "action")) : url;
        fm.method = asciiLower(attribute(n, "method")) == "post" ? "POST" : "GET";
        fm.id = attribute(n, "id");
        fm.name = attribute(n, "name");
        doc.forms.push_back(std::move(fm));
        // Only the children pushed below get this index; the form's siblings already wait on the
        // stack with the outer one.
        form = static_cast<int>(doc.forms.size()) - 1;
      } else if (form >= 0 && (tag == "input" || tag == "textarea" || tag == "select") && hasAttribute(n, "name")) {
        const std::string type = asciiLower(attribute(n, "type"));
        std::string value;
        bool include = true;
        if (tag == "input") {
          value = attribute(n, "value");
          if (type == "submit" || type == "button" || type == "image" || type == "reset" || type == "file")
            include = false;
          // An unchecked box sends nothing; a checked one without a value sends "on".
          if ((type == "checkbox" || type == "radio") && !hasAttribute(n, "checked")) include = false;
          if ((type == "checkbox" || type == "radio") && !hasAttribute(n, "value")) value = "on";
        } else if (tag == "textarea") {
          value = content(n);
        } else {
          // A select sends its selected option, else its first.
          xmlNode* chosen = nullptr;
          // The first option is held until a selected one replaces it and ends the search: with A,
          // B selected and C, chosen is A, then B.
          for (xmlNode* c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE || name(c) != "option") continue;
            if (!chosen || hasAttribute(c, "selected")) chosen = c;
            if (hasAttribute(c, "selected")) break;
          }
          if (chosen) value = hasAttribute(chosen, "value") ? attribute(chosen, "value") : collapse(content(chosen));
          else include = false;
        }
        // The count runs over all forms of the page together, and controls that send nothing are
        // not counted.
        if (include && ++fields > kMaxFormFields)
          return refuse("more than " + std::to_string(kMaxFormFields) + " form fields");
        if (include) doc.forms[static_cast<std::size_t>(form)].fields.emplace_back(attribute(n, "name"), value);
      }
      if (hasAttribute(n, "id")) {
        std::string id = attribute(n, "id");
        // The first element with an id wins; later duplicates are ignored.
        if (!id.empty() && !doc.elementsById.count(id)) {
          HTMLElement e;
          e.tag = tag;
          for (xmlAttr* a = n->properties; a; a = a->next) {
            if (!a->name) continue;
            // Allocated by libxml2 and freed below; an attribute without a value gives null and is
            // stored as an empty string.
            xmlChar* v = xmlNodeListGetString(tree.get(), a->children, 1);
            e.attributes[asciiLower(reinterpret_cast<const char*>(a->name))] = v ? reinterpret_cast<const char*>(v) : "";
            if (v) xmlFree(v);
          }
          // The text of an element that holds only text (reading every subtree would cost the square
          // of the page's size).
          bool leaf = true;
          for (xmlNode* c = n->children; c && leaf; c = c->next) leaf = c->type != XML_ELEMENT_NODE;
          if (leaf && tag != "script") e.text = collapse(content(n));
          doc.elementsById.emplace(id, std::move(e));
        }
      }
    }
    // Children in reverse so that the first child is visited next.
    std::vector<xmlNode*> children;
    for (xmlNode* c = n->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) children.push_back(c);
    // For a form with index 0 its input is pushed as {input, 0}, while a paragraph after the form
    // keeps -1.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, form});
  }
  return doc;
}

}  // namespace platform::web
