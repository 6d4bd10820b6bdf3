#include "platform/core/LogSecrets.h"

namespace platform::log {

namespace {
std::string wholeText(const Id& value) {
  if (auto text = cast<NSString>(value)) return text->str();
  if (auto number = cast<NSNumber>(value)) return number->stringValue();
  return value ? value->description() : std::string();
}

Id masked(const Id& value, int depth) {
  // The root has depth 0, so whatever sits at depth 65 becomes "...", which also ends the walk
  // through a container that holds itself.
  if (depth > 64) return NSString::make("...");
  if (auto text = cast<NSString>(value)) {
    std::string m = maskedText(text->str());
    // A text with nothing to mask keeps its original object.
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
  if (auto text = cast<NSString>(object)) return maskedText(text->str());
  return maskSecrets(object)->description();
}

}  // namespace platform::log
