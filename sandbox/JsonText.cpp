#include "sandbox/JsonText.h"

#include <memory>
#include <sstream>

namespace sandbox {

std::string compactJson(const Json::Value& value, bool utf8) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = utf8;
  return Json::writeString(w, value);
}

bool readStrictJson(std::string_view text, Json::Value& out, std::string* error) {
  if (text.data() == nullptr) text = "";
  // One reader a thread, made once: making one costs more than reading a short text with it.
  thread_local std::unique_ptr<Json::CharReader> reader;
  if (!reader) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    reader.reset(builder.newCharReader());
  }
  std::string errors;
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &out, &errors)) return true;
  } catch (const Json::Exception& e) {
    // The reader throws where it stops for its own limits (nesting deeper than it reads) instead
    // of answering false.
    reader.reset();
    out = Json::Value();
    if (error) *error = e.what();
    return false;
  }
  // A reader that stopped inside a text is not read with again.
  reader.reset();
  if (error) {
    // "* Line 1, Column 18\n  Missing ...\n" for each, on one line.
    error->clear();
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
      const auto start = line.find_first_not_of("* ");
      if (start == std::string::npos) continue;
      *error += (error->empty() ? "" : line.rfind("* ", 0) == 0 ? "; " : ": ") + line.substr(start);
    }
  }
  return false;
}

}  // namespace sandbox
