#pragma once
// Reading JSON text: the one place where the client turns bytes into a JsonCpp value.
//
// JsonCpp's own reader throws when nesting passes its limit, lets a repeated member of an object
// overwrite the earlier one, stops at a NUL byte as if the text ended there and reads a lone "-"
// as 0. This reader never throws and refuses all of them: a text is read only when it is exactly
// one value (blanks around it aside), no object names a member twice, every number is written
// as JSON writes numbers and the nesting stays within the limit.
//
//   Json::Value v;
//   std::string why;
//   if (!platform::json::read(bytes, v, {.maxDepth = 16}, &why)) ...  // malformed: `why` says so
//
// Readers are made once per thread and options, so a read costs no set-up.
#include <json/value.h>

#include <string>
#include <string_view>

namespace platform::json {

enum class Grammar {
  // JSON as RFC 8259 has it (what the platform's JSON serialisation accepts): no comments, no
  // raw control characters inside strings.
  Strict,
  // JsonCpp's own grammar: comments, raw control characters inside strings and a trailing comma
  // in an array or object are accepted.
  Lenient,
};

struct ReadOptions {
  // Values nested deeper than this fail the read: the value at the top is at depth 1, each
  // element or member one deeper than its array or object ("[[]]" is 2 deep, "[[1]]" 3).
  int maxDepth = 64;
  Grammar grammar = Grammar::Lenient;
};

// Reads the one value that `text` holds into `out`. False, with the reason in `error` when it is
// given, for anything else; `out` is then null. Never throws.
[[nodiscard]] bool read(std::string_view text, Json::Value& out, const ReadOptions& options = {},
                        std::string* error = nullptr);

}  // namespace platform::json
