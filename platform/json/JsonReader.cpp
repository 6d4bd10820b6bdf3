#include "platform/json/JsonReader.h"

#include <json/reader.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace platform::json {
namespace {

std::unique_ptr<Json::CharReader> makeReader(const ReadOptions& options) {
  Json::CharReaderBuilder builder;
  if (options.grammar == Grammar::Strict) Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["collectComments"] = false;
  builder["strictRoot"] = false;  // which values may stand at the top is the caller's rule
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = true;
  builder["stackLimit"] = options.maxDepth;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What JsonCpp lets through and JSON (RFC 8259) does not, found by a lexical pass over the text
// (strings skipped, and in the lenient grammar comments too); JsonCpp checks the structure. In
// both grammars: numbers with a leading zero, a "+", or no digits (JsonCpp reads "-" as 0), after
// "." or in the exponent. In the strict grammar also raw control characters inside strings, and
// comments (JsonCpp skips them inside objects whatever its settings say). Empty when none is
// found.
std::string lexicalProblem(std::string_view text, Grammar grammar) {
  const bool strict = grammar == Grammar::Strict;
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < n && isDigit(text[i])) ++i;
    return i > start;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < n && text[i] != '"'; ++i) {
        if (strict && static_cast<unsigned char>(text[i]) < 0x20) return "A text holds a raw control character.";
        if (text[i] == '\\') ++i;  // the escaped character is JsonCpp's to check
      }
      ++i;
    } else if (c == '-' || isDigit(c)) {
      if (c == '-') ++i;
      if (i < n && text[i] == '0') {
        ++i;
        if (i < n && isDigit(text[i])) return "A number has a leading zero.";
      } else if (!digits()) {
        return "A number has no digits.";
      }
      if (i < n && text[i] == '.') {
        ++i;
        if (!digits()) return "A number has no digits after its decimal point.";
      }
      if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return "A number has no digits in its exponent.";
      }
    } else if (c == '/') {
      if (strict) return "JSON has no comments.";
      if (i + 1 == n || (text[i + 1] != '/' && text[i + 1] != '*')) {
        ++i;  // no comment: JsonCpp's to refuse
        continue;
      }
      const bool line = text[i + 1] == '/';
      const std::size_t end = text.find(line ? "\n" : "*/", i + 2);
      if (end == std::string_view::npos) break;  // an unfinished comment is JsonCpp's to refuse
      i = end + (line ? 1 : 2);
    } else if (c == '+' || c == '.') {
      return "A number starts with \"" + std::string(1, c) + "\".";
    } else {
      ++i;
    }
  }
  return {};
}

// The thread's readers, one for each set of options, made at their first use. Once the thread's
// own objects have gone (at its exit, before the process's exit handlers run on it) there are
// none: a read made later builds a reader of its own.
struct MadeReader {
  ReadOptions options;
  std::unique_ptr<Json::CharReader> reader;
};
thread_local bool tReadersGone = false;
struct ThreadReaders {
  std::vector<MadeReader> made;
  ~ThreadReaders() { tReadersGone = true; }
};

// This thread's reader for the options; null once the thread's readers have gone.
Json::CharReader* threadReaderFor(const ReadOptions& options) {
  if (tReadersGone) return nullptr;
  thread_local ThreadReaders readers;
  for (auto& m : readers.made)
    if (m.options.maxDepth == options.maxDepth && m.options.grammar == options.grammar) return m.reader.get();
  readers.made.push_back({options, makeReader(options)});
  return readers.made.back().reader.get();
}

}  // namespace

bool read(std::string_view text, Json::Value& out, const ReadOptions& options, std::string* error) {
  out = Json::Value();
  auto fail = [&](std::string why) {
    out = Json::Value();
    if (error) *error = std::move(why);
    return false;
  };
  // JsonCpp takes a NUL byte for the end of the text and would read "123\0..." as 123. JSON has
  // no place for a raw NUL, not even inside a string.
  if (text.find('\0') != std::string_view::npos) return fail("The text holds a NUL byte.");
  if (std::string problem = lexicalProblem(text, options.grammar); !problem.empty()) return fail(problem);
  std::string problems;
  std::unique_ptr<Json::CharReader> own;
  Json::CharReader* reader = threadReaderFor(options);
  if (!reader) {
    own = makeReader(options);
    reader = own.get();
  }
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &out, &problems)) return true;
  } catch (const Json::Exception&) {  // JsonCpp reports nesting past its limit by throwing
    return fail("Values are nested deeper than " + std::to_string(options.maxDepth) + ".");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return fail(problems.empty() ? "The text is not JSON." : problems);
}

}  // namespace platform::json
