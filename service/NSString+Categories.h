#pragma once
// A non-empty test on texts.
#include <optional>
#include <string>

#include "platform/core/Values.h"

namespace NSStringCategories {

// True when the receiver is a text other than the empty text; nil (or an object that is no
// text) gives false. White space counts as content.
bool notEmpty(const Id& receiver);
bool notEmpty(const std::optional<std::string>& receiver);

}  // namespace NSStringCategories
