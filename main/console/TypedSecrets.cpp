#include "main/console/TypedSecrets.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "masking/Secrets.h"
#include "sandbox/ShownText.h"

namespace velnoria {

namespace {

bool isLetterOrDigit(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return u_isalnum(c);
}

// The character that starts at `at`, or that ends before `at` (a byte that is not UTF-8 is none).
UChar32 characterAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return U_SENTINEL;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c = U_SENTINEL;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  return c;
}
UChar32 characterBefore(std::string_view text, std::size_t at) {
  if (at == 0) return U_SENTINEL;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c = U_SENTINEL;
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
  return c;
}

}  // namespace

bool standsAsWord(std::string_view text, std::size_t at, std::size_t length) {
  if (length == 0) return false;
  const std::string_view word = text.substr(at, length);
  if (isLetterOrDigit(characterAt(word, 0)) && isLetterOrDigit(characterBefore(text, at))) return false;
  return !(isLetterOrDigit(characterBefore(word, word.size())) && isLetterOrDigit(characterAt(text, at + length)));
}

void TypedSecrets::add(Secret secret) {
  // A text from outside that holds the secret shows it with its backslashes and control characters
  // as escapes (sandbox/ShownText.h): so shown, it is the same secret.
  if (std::string escaped = sandbox::shownBytes(secret.typed); escaped != secret.typed)
    addOne({std::move(escaped), sandbox::shownBytes(secret.shown), secret.secure});
  addOne(std::move(secret));
}

void TypedSecrets::addOne(Secret secret) {
  if (secret.typed.empty()) return;
  auto same = std::find_if(secrets_.begin(), secrets_.end(), [&](const Secret& s) { return s.typed == secret.typed; });
  if (same != secrets_.end()) {
    // A secure field's text stays one in a later line's echo and history, whatever else typed it.
    same->secure = same->secure || secret.secure;
    return;
  }
  auto at = std::find_if(secrets_.begin(), secrets_.end(),
                         [&](const Secret& s) { return s.typed.size() < secret.typed.size(); });
  secrets_.insert(at, std::move(secret));
}

void TypedSecrets::keep(const std::vector<QuotedSecret>& values) {
  for (const QuotedSecret& value : values) add({value.typed, value.shown, false});
}

void TypedSecrets::keepSecureText(const std::string& text) { add({text, masking::maskedSecret(text), true}); }

std::vector<TypedSecrets::Place> TypedSecrets::places(std::string_view text, bool secureOnly) const {
  // Where each secret stands, by where it begins; a longer secret, found first, holds its place.
  std::map<std::size_t, std::pair<std::size_t, const std::string*>> found;
  for (const Secret& secret : secrets_) {
    if (secureOnly && !secret.secure) continue;
    for (std::size_t at = text.find(secret.typed); at != std::string_view::npos; at = text.find(secret.typed, at + 1)) {
      const std::size_t end = at + secret.typed.size();
      if (!standsAsWord(text, at, secret.typed.size())) continue;
      const auto after = found.lower_bound(at);
      if (after != found.end() && after->first < end) continue;
      if (after != found.begin() && std::prev(after)->second.first > at) continue;
      found.emplace_hint(after, at, std::make_pair(end, &secret.shown));
    }
  }
  std::vector<Place> places;
  places.reserve(found.size());
  for (const auto& [begin, place] : found) places.push_back({begin, place.first, place.second});
  return places;
}

std::string TypedSecrets::maskedWith(std::string_view text, bool secureOnly, const Spared& spared) const {
  const std::vector<Place> found = places(text, secureOnly);
  if (found.empty()) return std::string(text);
  std::string masked;
  masked.reserve(text.size());
  std::size_t at = 0;
  for (const Place& place : found) {
    const bool own = std::any_of(spared.begin(), spared.end(), [&](const std::pair<std::size_t, std::size_t>& words) {
      return words.first <= place.begin && place.end <= words.second;
    });
    if (own) continue;
    masked.append(text.substr(at, place.begin - at));
    masked += *place.shown;
    at = place.end;
  }
  masked.append(text.substr(at));
  return masked;
}

}  // namespace velnoria
