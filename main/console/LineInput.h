#pragma once
// Where the console's commands come from, one a line.
//
//   streamInput(file, out, "script.txt")   a script (or standard input that is not a terminal):
//                                          each command is echoed ("> tap 立即试用") before its
//                                          output, so output can be matched to lines
//   terminalInput(historyFile)             a terminal: a prompt with line editing and a history
//                                          kept in historyFile (libedit, mode 0600), written as
//                                          each command is entered; Ctrl-C cancels the line
//                                          being typed, Ctrl-D ends the input. historyFile is
//                                          read and written only as a regular file of the
//                                          user's: anything else there (a symbolic link, a
//                                          FIFO, a folder, another user's file) is left alone,
//                                          said once on standard error, and no history is kept
//
// Blank lines and comments ("#" first) hold no command. A script echoes its comments as written
// but for their secrets, masked (without "> "), so its notes show in its output; it echoes its
// lines and notes with their control characters as escapes (sandbox/ShownText.h); a terminal
// passes over them, but writes one with a secret over, masked, as it does a command
// (`setShownNote` says how a note may be shown). The reader of a line says how it may be shown
// and what a history keeps of it (`accept`): a script echoes that form, and a terminal writes it
// over the line typed where it differs. A terminal's history keeps what it is given (the line as
// typed, so that a line recalled runs as it ran; the reader masks what typed into a secure field
// there), in the user's own file (mode 0600), and nothing of a line it is given none of.
// `where()` names the line last read ("script.txt:12"), for messages that point at it.
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace velnoria {

class LineInput {
 public:
  virtual ~LineInput() = default;
  // The next command line; nullopt at the end of the input.
  virtual std::optional<std::string> next() = 0;
  // The line last read, as it may be shown (`shown`: its secrets masked), and what a history
  // keeps of it (`kept`; none: nothing, as for a line that typed into a secure field).
  virtual void accept(const std::string& line, const std::string& shown, const std::optional<std::string>& kept) = 0;
  virtual std::string where() const = 0;
  // Whether a person types the lines (a prompt, not a script).
  virtual bool interactive() const { return false; }
  // How a note may be shown; by default, as written but for its secrets (masking/Secrets.h).
  void setShownNote(std::function<std::string(const std::string&)> shown) { shownNote_ = std::move(shown); }

 protected:
  std::string shownNote(const std::string& note) const;

 private:
  std::function<std::string(const std::string&)> shownNote_;
};

std::unique_ptr<LineInput> streamInput(std::istream& in, std::ostream& echo, std::string name);
std::unique_ptr<LineInput> terminalInput(std::string historyFile);

}  // namespace velnoria
