#include "platform/core/LogSecrets.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Text.h"

namespace platform::log {

std::string maskedSecret(const std::string& value) {
  if (value.empty()) return value;
  std::string head = platform::text::isValidUtf8(value) ? platform::text::utf16Substring(value, 0, 4)
                                                        : value.substr(0, 4);
  return head + "***";
}

bool isSecretName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"session", "sessen", "passw", "pwd", "token", "secret"})
    if (lower.find(word) != std::string::npos) return true;
  return lower.size() >= 3 && lower.compare(lower.size() - 3, 3, "key") == 0;
}

std::string maskSecretsInURL(const std::string& url) {
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return std::isspace(c); })) return url;
  const std::size_t question = url.find('?');
  const std::size_t queryStart = question == std::string::npos ? 0 : question + 1;
  const std::size_t queryEnd = std::min(url.find('#', queryStart), url.size());
  std::string out = url.substr(0, queryStart);
  for (std::size_t pair = queryStart; pair <= queryEnd;) {
    const std::size_t pairEnd = std::min(url.find('&', pair), queryEnd);
    const std::string_view piece(url.data() + pair, pairEnd - pair);
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos && isSecretName(piece.substr(0, equals))) {
      out.append(piece.substr(0, equals + 1));
      out += maskedSecret(std::string(piece.substr(equals + 1)));
    } else {
      out.append(piece);
    }
    if (pairEnd == queryEnd) break;
    out += '&';
    pair = pairEnd + 1;
  }
  out.append(url, queryEnd, std::string::npos);
  return out;
}

namespace {
std::string wholeText(const Id& value) {
  if (auto text = cast<NSString>(value)) return text->str();
  if (auto number = cast<NSNumber>(value)) return number->stringValue();
  return value ? value->description() : std::string();
}

Id masked(const Id& value, int depth) {
  if (depth > 64) return NSString::make("...");
  if (auto text = cast<NSString>(value)) {
    std::string m = maskSecretsInURL(text->str());
    return m == text->str() ? value : NSString::make(std::move(m));
  }
  if (auto dictionary = cast<NSDictionary>(value)) {
    auto copy = NSMutableDictionary::make();
    for (const auto& [key, item] : *dictionary)
      copy->setObjectForKey(isSecretName(key) && item && !isNSNull(item) ? NSString::make(maskedSecret(wholeText(item)))
                                                                          : masked(item, depth + 1),
                            key);
    return copy;
  }
  if (auto array = cast<NSArray>(value)) {
    auto copy = NSMutableArray::make();
    for (const Id& item : *array) copy->addObject(masked(item, depth + 1));
    return copy;
  }
  return value;
}
}  // namespace

Id maskSecrets(const Id& value) { return masked(value, 0); }

std::string loggableText(const Id& object) {
  if (!object) return {};
  if (auto text = cast<NSString>(object)) return maskSecretsInURL(text->str());
  return maskSecrets(object)->description();
}

}  // namespace platform::log
