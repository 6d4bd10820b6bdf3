#pragma once
// The JSON texts the sandbox writes and reads.
#include <json/json.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

// One line without indentation; bytes that are not UTF-8 go out as they are (`utf8`), or escaped
// so that the text stays valid JSON whatever it carries.
std::string compactJson(const Json::Value& value, bool utf8 = true);

// The sandbox's one JSON reader (scripts/check-json-readers holds that no other file of the
// sandbox makes a JsonCpp reader). Strict JSON: an object or an array, no comments, no key twice,
// nothing after it. False when the text is not, with the reader's reasons on one line in
// `error`; a text nested deeper than the reader reads (1,000 levels) is not, and never throws.
bool readStrictJson(std::string_view text, Json::Value& out, std::string* error = nullptr);

// A leaf of a JSON text: its name, the members' and the elements' names that lead to it joined by
// "." ("feedback.content", "items.0.id"), and its value as a field shows it: a text as it is (its
// escapes decoded), anything else as written (a number or a literal; an empty object or array
// "{}", "[]").
using JsonLeaf = std::function<void(std::string_view name, std::string_view value)>;
// The same, answering whether to go on (false: no leaf after this one).
using JsonLeafUntil = std::function<bool(std::string_view name, std::string_view value)>;
// Whether a field's dotted name is one of `named` or lies beneath one ("feedback" names
// "feedback.content"); with `leadsTo`, also whether a member or an element of that name may hold
// one of them (a member named "" at the top of a text names what it holds without itself, so it
// may hold any).
bool isNamedField(const std::vector<std::string>& named, std::string_view field, bool leadsTo = false);

// Hands each leaf of `text` to `leaf`, in order: an object's members by their names (their bytes
// compared), an array's elements as they come. False (no leaf) when the text is not one
// readStrictJson reads, or is an empty object or array. The leaves are read in one pass over the
// text where it is plainly such JSON (texts, whole numbers, literals; a member's name without
// escapes, none twice; 16 levels at most), else from the tree readStrictJson makes; `quick`
// false reads every text from that tree (for a test that holds the two alike).
bool readJsonLeaves(std::string_view text, const JsonLeaf& leaf, bool quick = true);

// The same walk, which ends where `leaf` answers false and, given `named`, hands only the leaves
// at or beneath the names it holds, passing over the members and the elements that lead to none
// (an array's elements up to the last one named are skipped over, not named one by one); answers
// how many leaves the text holds in all, those handed or not (0 where readJsonLeaves reads none).
// A walk that ends early, or passes over most of a long text, costs little beyond the one look
// over the text that tells whether it is plainly JSON.
std::size_t walkJsonLeaves(std::string_view text, const JsonLeafUntil& leaf,
                           const std::vector<std::string>* named = nullptr, bool quick = true);

}  // namespace sandbox
