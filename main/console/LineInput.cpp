#include "main/console/LineInput.h"

#include <editline/readline.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

namespace velnoria {
namespace {

// Whether a line holds a command (not blank, not a comment).
bool isCommand(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r\n");
  return first != std::string::npos && line[first] != '#';
}

std::string withoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

class StreamInput final : public LineInput {
 public:
  StreamInput(std::istream& in, std::ostream& echo, std::string name) : in_(in), echo_(echo), name_(std::move(name)) {}
  std::optional<std::string> next() override {
    for (std::string line; std::getline(in_, line);) {
      ++number_;
      line = withoutLineEnd(line);
      if (!isCommand(line)) continue;
      echo_ << "> " << line << "\n";
      echo_.flush();
      return line;
    }
    return std::nullopt;
  }
  std::string where() const override { return name_ + ":" + std::to_string(number_); }

 private:
  std::istream& in_;
  std::ostream& echo_;
  std::string name_;
  int number_ = 0;
};

class TerminalInput final : public LineInput {
 public:
  explicit TerminalInput(std::string historyFile) : historyFile_(std::move(historyFile)) {
    // Line editing works on characters: the terminal's locale, or UTF-8 where it names none
    // (the commands and the screens are UTF-8).
    if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
      std::setlocale(LC_CTYPE, "C.UTF-8");
    using_history();
    stifle_history(1000);
    if (!historyFile_.empty()) read_history(historyFile_.c_str());
  }
  ~TerminalInput() override {
    if (!historyFile_.empty()) write_history(historyFile_.c_str());
  }
  std::optional<std::string> next() override {
    for (;;) {
      char* typed = readline("velnoria> ");
      if (!typed) return std::nullopt;
      std::string line = withoutLineEnd(typed);
      std::free(typed);
      ++number_;
      if (!isCommand(line)) continue;
      // A line typed again right after itself is kept once.
      const HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
      if (!last || line != last->line) add_history(line.c_str());
      return line;
    }
  }
  std::string where() const override { return "line " + std::to_string(number_); }
  bool interactive() const override { return true; }

 private:
  std::string historyFile_;
  int number_ = 0;
};

}  // namespace

std::unique_ptr<LineInput> streamInput(std::istream& in, std::ostream& echo, std::string name) {
  return std::make_unique<StreamInput>(in, echo, std::move(name));
}

std::unique_ptr<LineInput> terminalInput(std::string historyFile) {
  return std::make_unique<TerminalInput>(std::move(historyFile));
}

}  // namespace velnoria
