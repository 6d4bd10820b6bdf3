#include "platform/json/JsonReader.h"

#include <json/reader.h>

#include <exception>
#include <memory>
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

// This thread's reader for the options, made at its first use.
Json::CharReader& readerFor(const ReadOptions& options) {
  struct Made {
    ReadOptions options;
    std::unique_ptr<Json::CharReader> reader;
  };
  thread_local std::vector<Made> made;
  for (auto& m : made)
    if (m.options.maxDepth == options.maxDepth && m.options.grammar == options.grammar) return *m.reader;
  made.push_back({options, makeReader(options)});
  return *made.back().reader;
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
  std::string problems;
  try {
    if (readerFor(options).parse(text.data(), text.data() + text.size(), &out, &problems)) return true;
  } catch (const Json::Exception&) {  // JsonCpp reports nesting past its limit by throwing
    return fail("Values are nested deeper than " + std::to_string(options.maxDepth) + ".");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return fail(problems.empty() ? "The text is not JSON." : problems);
}

}  // namespace platform::json
