#pragma once
// Reading the console's commands: where the lines come from (LineInput.h), how each is shown
// (echoed by a script, written over at a terminal, its secrets masked) and kept (in a terminal's
// history, as typed), its words, and what a line's "!" mark asks of its command's answer. A line
// is split into its words and its shown form is made once, when it is read: a line may be a
// megabyte long (a `sandbox reply` with a long body).
//
// A line that expects its command to be refused says so with a leading "!" ("!tap 立即试用"):
// its refusal is printed as any other and a script goes on; its "ok: ..." is an error of its own.
// In a script, a refusal that the line did not ask for ends the run with exit status 1, naming the
// line ("error: session.txt:12: ..."); at a prompt nothing ends the run.
//
//   CommandReader reader(std::move(input));
//   while (auto line = reader.next(shown)) {
//     reader.begin(*line);
//     ... run line->command; a refusal is printed as "error: " + reader.refused(text) ...
//     if (auto unmet = reader.unmetRefusal(line->shownCommand)) ...   // "!" and no refusal came
//   }
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
// A word of a command line as splitCommandLine reads it, and where it stands in the line,
// [begin, end) as typed (its quotes included).
struct CommandWord {
  std::string text;
  std::size_t begin, end;
};
std::vector<CommandWord> commandWords(std::string_view line);
// A command's number: the whole text a finite decimal number, or nullopt.
std::optional<double> commandNumber(const std::string& text);
// How much of a line is its "!" mark (with the blanks around it) that expects the command after
// it to be refused; 0 for a line without one.
std::size_t refusalMarkLength(const std::string& line);
// A text in double quotes, as result lines show what was typed (its secrets are masked where the
// console prints it: ReadLine::quotedSecrets).
std::string quoted(const std::string& text);

// A part of a typed line that holds a secret, and how the line's echo shows it.
struct QuotedSecret {
  std::string typed;
  std::string shown;
};

// A line read: as typed, its command after the "!" mark split into words, and the line as it may
// be shown (its echo, and what an answer quotes of it).
struct ReadLine {
  std::string typed;
  std::size_t mark = 0;  // refusalMarkLength(typed)
  CommandLine command;
  std::string shown;
  std::string shownCommand;  // the command as shown, without the mark
  // The parts of the line that hold a secret as its command may quote them, longest first: each
  // of its words, a word's part after its first "=", and the text after its first word and after
  // its second, with their quotes and without, each with its secrets masked by the shapes of
  // masking/Secrets.h. Wherever the console prints a text while the line's command runs, these
  // stand masked in it (ScreenRecord::maskWhilePrinting), however the answer quoted them. None
  // for a line whose shapes hold no secret.
  std::vector<QuotedSecret> quotedSecrets;
  // The values of those secrets, each in every form the line's command may print it: as typed,
  // with its quotes taken off (\" and \\ read, as the line's words read them) and with its \u
  // escapes read; each with how it is masked (as typed, as the echo shows it). The console keeps
  // them for the rest of the run (TypedSecrets.h).
  std::vector<QuotedSecret> secretValues;
  explicit ReadLine(std::string line);
};

class CommandReader {
 public:
  // How a line may be shown (echoed, written over at a terminal), and what a terminal's history
  // keeps of it: `kept` comes as the line typed, and is made none for a line that typed into a
  // secure field, which no history keeps, or the line with such a field's text masked where the
  // line holds it.
  using ShownLine = std::function<std::string(const ReadLine& line, std::optional<std::string>& kept)>;

  explicit CommandReader(std::unique_ptr<LineInput> input);

  // The next command line, handed to the input in the form it may be shown; nullopt at the end of
  // the input.
  std::optional<ReadLine> next(const ShownLine& shown);
  // How a note may be shown (LineInput::setShownNote).
  void setShownNote(std::function<std::string(const std::string&)> shown) { input_->setShownNote(std::move(shown)); }
  // Begins a line: whether its "!" mark expects a refusal.
  void begin(const ReadLine& line);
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
