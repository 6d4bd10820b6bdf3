#include "main/console/LineInput.h"
#include "main/console/CtrlC.h"

#include <editline/readline.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <istream>
#include <ostream>

#include "masking/Secrets.h"
#include "platform/ui/TextLayout.h"

namespace velnoria {
namespace {

bool isBlank(const std::string& line) { return line.find_first_not_of(" \t\r\n") == std::string::npos; }

// A line whose first character that is no blank is "#".
bool isComment(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r\n");
  return first != std::string::npos && line[first] == '#';
}

// Whether a line holds a command (not blank, not a comment).
bool isCommand(const std::string& line) { return !isBlank(line) && !isComment(line); }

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
      // A script's notes show in its output where they stand, as written but for their secrets.
      if (isComment(line)) {
        echo_ << shownNote(line) << "\n";
        echo_.flush();
      }
      if (!isCommand(line)) continue;
      return line;
    }
    return std::nullopt;
  }
  void accept(const std::string&, const std::string& shown, const std::optional<std::string>&) override {
    echo_ << "> " << shown << "\n";
    echo_.flush();
  }
  std::string where() const override { return name_ + ":" + std::to_string(number_); }

 private:
  std::istream& in_;
  std::ostream& echo_;
  std::string name_;
  int number_ = 0;
};

constexpr const char* kPrompt = "velnoria> ";

// How many rows of the terminal a text takes (wide characters two columns), at least one.
std::size_t terminalRows(const std::string& text) {
  winsize size{};
  const std::size_t columns = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  std::size_t width = 0;
  for (const char32_t c : platform::ui::decodeUtf8(text)) {
    const int w = ::wcwidth(static_cast<wchar_t>(c));
    width += w > 0 ? static_cast<std::size_t>(w) : 0;
  }
  return std::max<std::size_t>(1, (width + columns - 1) / columns);
}

// The next key typed at the prompt, as the line editor takes it: a whole character (the locale's
// multibyte form, UTF-8), or EOF at the end of the input and once Ctrl-C is pressed (the line
// editor then ends its line without one). A Ctrl-C pressed before the wait begins is seen too.
int readPromptKey(FILE*) {
  std::mbstate_t state{};
  for (;;) {
    for (;;) {
      if (CtrlC::pressed()) return EOF;
      pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {CtrlC::wakeFd(), POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return EOF;
      }
      // Ctrl-C woke the wait: it is seen at the top.
      if (ready[1].revents & POLLIN) continue;
      if (ready[0].revents) break;
    }
    char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return EOF;
    wchar_t key = 0;
    const std::size_t used = std::mbrtowc(&key, &byte, 1, &state);
    if (used == static_cast<std::size_t>(-2)) continue;  // more bytes of the character to come
    if (used == static_cast<std::size_t>(-1)) return 0xFFFD;
    return static_cast<int>(key);
  }
}

class TerminalInput final : public LineInput {
 public:
  explicit TerminalInput(std::string historyFile) : historyFile_(std::move(historyFile)) {
    // Line editing works on characters: the terminal's locale, or UTF-8 where it names none
    // (the commands and the screens are UTF-8).
    if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
      std::setlocale(LC_CTYPE, "C.UTF-8");
    rl_getc_function = readPromptKey;
    using_history();
    stifle_history(1000);
    if (!historyFile_.empty()) read_history(historyFile_.c_str());
  }
  std::optional<std::string> next() override {
    for (;;) {
      char* typed = nullptr;
      {
        // Ctrl-C at the prompt cancels the line being typed, as at a shell's prompt.
        const CtrlC::Scope ctrlC;
        CtrlC::clear();
        typed = readline(kPrompt);
      }
      if (!typed && CtrlC::pressed()) {
        // The line typed so far is dropped; a new prompt comes on a line of its own.
        std::fputs("^C\n", stdout);
        std::fflush(stdout);
        continue;
      }
      if (!typed) {
        // The end of the input (Ctrl-D) leaves the cursor after the prompt: what comes next
        // (the shell's prompt) starts a line of its own.
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return std::nullopt;
      }
      // A Ctrl-C that came once the line was entered stays pressed: it belongs to its command.
      std::string line = withoutLineEnd(typed);
      std::free(typed);
      ++number_;
      // A note holds no command; its secrets are written over as a command's are.
      if (isComment(line)) writeOver(line, shownNote(line));
      if (!isCommand(line)) continue;
      return line;
    }
  }
  void accept(const std::string& line, const std::string& shown, const std::optional<std::string>& kept) override {
    writeOver(line, shown);
    // What typed into a secure field is never kept.
    if (!kept) return;
    // A line typed again right after itself is kept once.
    const HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
    if (last && *kept == last->line) return;
    // As typed, so that a line recalled runs as it ran (but for a secure field's text).
    add_history(kept->c_str());
    // Written as each command is entered: however the program ends, it keeps what was typed. The
    // line editor makes the file the user's alone (mode 0600) before it writes a line to it.
    if (!historyFile_.empty()) write_history(historyFile_.c_str());
  }
  std::string where() const override { return "line " + std::to_string(number_); }
  bool interactive() const override { return true; }

 private:
  // The line as typed stays on the terminal above the cursor: where it may be shown otherwise
  // (masked), it is written over.
  static void writeOver(const std::string& line, const std::string& shown) {
    if (shown == line) return;
    const std::size_t rows = terminalRows(kPrompt + line);
    std::printf("\x1b[%zuA\r\x1b[J%s%s\n", rows, kPrompt, shown.c_str());
    std::fflush(stdout);
  }

  std::string historyFile_;
  int number_ = 0;
};

}  // namespace

std::string LineInput::shownNote(const std::string& note) const {
  return shownNote_ ? shownNote_(note) : masking::maskedText(note);
}

std::unique_ptr<LineInput> streamInput(std::istream& in, std::ostream& echo, std::string name) {
  return std::make_unique<StreamInput>(in, echo, std::move(name));
}

std::unique_ptr<LineInput> terminalInput(std::string historyFile) {
  return std::make_unique<TerminalInput>(std::move(historyFile));
}

}  // namespace velnoria
