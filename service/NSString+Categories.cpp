/*
 * Tests for non-empty text; the object form first requires a string, so numbers give false.
 */
#include "service/NSString+Categories.h"

namespace NSStringCategories {

bool notEmpty(const Id& receiver) {
  auto text = cast<NSString>(receiver);
  return text && !text->str().empty();
}

bool notEmpty(const std::optional<std::string>& receiver) { return receiver && !receiver->empty(); }

}  // namespace NSStringCategories
