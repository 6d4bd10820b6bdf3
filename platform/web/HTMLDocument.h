#pragma once
// What the page engine reads from a page's HTML: its title, its scripts in document order, its
// links, forms and elements with an id. Read with libxml2's HTML parser, forgiving as browsers
// are, with no network access and no external entities; a page larger than kMaxBytes is refused.
// Addresses are resolved against the page's address (or its <base href>). A page past one of
// the bounds below is refused whole with the reason.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::web {

struct HTMLScript {
  std::string text;  // an inline script's source
  std::string src;   // a script source's resolved address (empty for an inline script)
  bool external() const { return !src.empty(); }
};

struct HTMLLink {
  std::string href;  // resolved; empty when the link has none that can be read
  std::string text;
  std::string id;
};

struct HTMLForm {
  std::string action;  // resolved (the page itself when absent)
  std::string method;  // "GET" or "POST"
  std::string id, name;
  std::vector<std::pair<std::string, std::string>> fields;  // name, value: what a submit sends
};

struct HTMLElement {
  std::string tag;  // lower case
  std::map<std::string, std::string> attributes;
  std::string text;  // for an element that holds only text
};

struct HTMLDocument {
  static constexpr std::size_t kMaxBytes = 2 * 1024 * 1024;
  // Bounds on what one page can make the engine and its scripts hold: a page past one of them is
  // refused whole, with the reason, never read in part. (Elements with an id have no bound of
  // their own: every one is kept. Texts are bounded by the page's size.)
  static constexpr std::size_t kMaxScripts = 256;
  static constexpr std::size_t kMaxLinks = 10000;
  static constexpr std::size_t kMaxForms = 1000;
  static constexpr std::size_t kMaxFormFields = 10000;  // in all the page's forms

  std::string title;  // white space collapsed
  std::string baseURL;
  std::vector<HTMLScript> scripts;
  std::vector<HTMLLink> links;
  std::vector<HTMLForm> forms;
  std::map<std::string, HTMLElement> elementsById;  // the first element of each id

  // Nullopt (with the reason) for a page too large to read, one past a bound above, or one with an
  // element of more than platform::xml::kMaxAttributesPerElement attributes (libxml2 would spend
  // seconds on it); any other text gives a document.
  static std::optional<HTMLDocument> parse(const std::string& html, const std::string& url, std::string* error = nullptr);
};

}  // namespace platform::web
