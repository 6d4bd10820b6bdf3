#pragma once
// Reading the console's commands: where the lines come from (LineInput.h), how each is shown
// (echoed by a script, written over at a terminal, its secrets masked) and kept (in a terminal's
// history, as typed), its words, and what a line's "!" mark asks of its command's answer.
//
// A line that expects its command to be refused says so with a leading "!" ("!tap 立即试用"):
// its refusal is printed as any other and a script goes on; its "ok: ..." is an error of its own.
// In a script, a refusal that the line did not ask for ends the run with exit status 1, naming the
// line ("error: session.txt:12: ..."); at a prompt nothing ends the run.
//
//   CommandReader reader(std::move(input));
//   while (auto raw = reader.next(shown)) {
//     const CommandLine line = reader.begin(*raw);
//     ... run it; a refusal is printed as "error: " + reader.refused(text) ...
//     if (auto unmet = reader.unmetRefusal(line.text)) ...   // "!" and no refusal came
//   }
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/console/LineInput.h"

namespace velnoria {

// A command line as typed, and its words ("double quotes" keep blanks, \" and \\ inside them).
struct CommandLine {
  std::string text;
  std::vector<std::string> words;
  explicit CommandLine(std::string line);
  // The text after the first `n` words as typed (quotes and inner blanks kept), trimmed.
  std::string after(std::size_t n) const;
  // The same, as one argument: a text wholly in double quotes loses them.
  std::string argumentAfter(std::size_t n) const;
};

// Splits a command line into words; "double quotes" keep blanks, \" and \\ inside them.
std::vector<std::string> splitCommandLine(const std::string& line);
// A command's number: the whole text a finite decimal number, or nullopt.
std::optional<double> commandNumber(const std::string& text);
// How much of a line is its "!" mark (with the blanks around it) that expects the command after
// it to be refused; 0 for a line without one.
std::size_t refusalMarkLength(const std::string& line);
// A text in double quotes, as result lines show what was typed.
std::string quoted(const std::string& text);
// The same with its secrets masked, as the line's echo shows them (masking/Secrets.h).
std::string quotedTyped(const std::string& text);

class CommandReader {
 public:
  // How a line may be shown (echoed, written over at a terminal), and whether it typed a secret
  // into a secure field, which a terminal's history never keeps.
  using ShownLine = std::function<std::string(const std::string& line, bool* secret)>;

  explicit CommandReader(std::unique_ptr<LineInput> input);

  // The next command line, handed to the input in the form it may be shown; nullopt at the end of
  // the input.
  std::optional<std::string> next(const ShownLine& shown);
  // Begins a line: its command without the "!" mark, and whether the mark expects a refusal.
  CommandLine begin(const std::string& rawLine);
  // The line's command cannot be refused as the mark expects (no command follows the mark, or no
  // command by that name): its refusal ends a script as any other.
  void expectNoRefusal() { refusalExpected_ = false; }
  // A refusal of the line's command: the text its "error: " line shows (in a script, naming the
  // line where the refusal ends the run, which it then does).
  std::string refused(const std::string& text);
  // Whether the current line's command has been refused (answered "error: ...").
  bool refusedLine() const { return refused_; }
  // A failed expectation's text: it names the input's line at a prompt too.
  std::string expectationFailed(const std::string& text) const;
  // At the end of a line: the error when it was marked "!" and its command was not refused.
  std::optional<std::string> unmetRefusal(const std::string& command);

  bool interactive() const { return input_->interactive(); }
  // Whether a refusal ended the run, and the exit status (1 then).
  bool ended() const { return ended_; }
  int exitStatus() const { return ended_ ? 1 : 0; }

 private:
  std::unique_ptr<LineInput> input_;
  bool refusalExpected_ = false;  // the line is marked "!": its command is to be refused
  bool refused_ = false;          // the current line's command answered "error: ..."
  bool ended_ = false;
};

}  // namespace velnoria
