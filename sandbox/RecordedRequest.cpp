/*
 * Gives access to the headers, query and form fields of a logged request. The items are decoded
 * again from the raw target or body at each call, and nothing is kept between calls. Query and
 * form share eachDecodedPair(), which hands out views, while the lookups by key copy the items and
 * return the first match, or an empty string.
 */
#include "sandbox/RecordedRequest.h"

#include <httplib.h>
#include <strings.h>

namespace sandbox {

bool isFormType(std::string_view contentType) {
  constexpr std::string_view kForm = "multipart/form-data";
  return contentType.size() >= kForm.size() && strncasecmp(contentType.data(), kForm.data(), kForm.size()) == 0;
}

bool isUrlEncodedFormType(std::string_view contentType) {
  constexpr std::string_view kForm = "application/x-www-form-urlencoded";
  // Parameters after ";" and blanks around the type are dropped before the comparison, so "
  // Application/X-WWW-Form-Urlencoded ; charset=utf-8" counts as a form.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  const std::size_t first = type.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  type = type.substr(first, type.find_last_not_of(" \t") - first + 1);
  return type.size() == kForm.size() && strncasecmp(type.data(), kForm.data(), kForm.size()) == 0;
}

std::string RecordedRequest::header(const std::string& name) const {
  // The map orders names with case, so find() would miss "content-type" for "Content-Type"; hence
  // the scan.
  for (auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

std::string RecordedRequest::param(const std::string& key) const {
  for (auto& [k, v] : queryItems())
    if (k == key) return v;
  return {};
}

namespace {

// The true makes "+" a space, as form encoding has it.
std::string decode(std::string_view s) { return httplib::detail::decode_url(std::string(s), true); }

using Item = std::function<void(std::string_view, std::string_view)>;

// A key or value decoded: the text itself where it holds nothing to decode, else `decoded`.
std::string_view decodedView(std::string_view text, std::string& decoded) {
  if (text.find('%') == std::string_view::npos && text.find('+') == std::string_view::npos) return text;
  decoded = decode(text);
  return decoded;
}

// The "key=value" pairs of a query or form body, "&"-separated, each decoded and handed to `each`.
void eachDecodedPair(std::string_view query, const Item& each) {
  // Both buffers are reused for the next pair, so a callback must copy a view it wants to keep.
  std::string key, value;
  // The "<=" also visits an empty last pair: "a=1&" gives ("a", "1") and then ("", ""), and an
  // empty query gives one empty pair.
  for (size_t start = 0; start <= query.size();) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    size_t eq = pair.find('=');
    // Split at the first "=": "a=b=c" has the value "b=c", and "flag" alone has an empty one.
    each(decodedView(pair.substr(0, eq), key), eq == std::string::npos ? "" : decodedView(pair.substr(eq + 1), value));
    start = end + 1;
  }
}

std::vector<std::pair<std::string, std::string>> decodedPairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> items;
  eachDecodedPair(query, [&](std::string_view key, std::string_view value) { items.emplace_back(key, value); });
  return items;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> RecordedRequest::queryItems() const {
  auto q = target.find('?');
  if (q == std::string::npos) return {};
  return decodedPairs(std::string_view(target).substr(q + 1));
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::formItems() const {
  std::vector<std::pair<std::string, std::string>> items;
  eachFormItem([&](std::string_view key, std::string_view value) { items.emplace_back(key, value); });
  return items;
}

void RecordedRequest::eachFormItem(const std::function<void(std::string_view, std::string_view)>& each) const {
  // A multipart form's items are its parts.
  if (body.empty() || isFormType(contentType)) return;
  eachDecodedPair(body, each);
}

std::string RecordedRequest::formParam(const std::string& key) const {
  for (auto& [k, v] : formItems())
    if (k == key) return v;
  return {};
}

}  // namespace sandbox
