#include "main/console/LineInput.h"
#include "main/console/CtrlC.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
#include "sandbox/ShownText.h"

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
      // A script's notes show in its output where they stand, as written but for their secrets
      // and their control characters, which show as escapes as in every other line printed.
      if (isComment(line)) {
        echo_ << sandbox::shownLines(shownNote(line)) << "\n";
        echo_.flush();
      }
      if (!isCommand(line)) continue;
      return line;
    }
    return std::nullopt;
  }
  void accept(const std::string&, const std::string& shown, const std::optional<std::string>&) override {
    echo_ << "> " << sandbox::shownLines(shown) << "\n";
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

// What a file that is no regular file is, as a refused history file is named.
std::string kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "is a symbolic link";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a regular file";
}

// Opens the history file (`flags`: O_RDONLY, or O_WRONLY | O_CREAT) as a regular file of the
// user's alone: without following a symbolic link, without waiting for a FIFO's other end, and
// checked on the descriptor opened, so that what is read or written is what was checked. The
// descriptor, or -1 with why not in `why` (left empty for a file to read that is not there yet).
int openHistoryFile(const std::string& path, int flags, std::string& why) {
  why.clear();
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    const int error = errno;
    struct stat seen {};
    if (error == ENOENT && !(flags & O_CREAT)) return -1;
    // A link (ELOOP), a folder (EISDIR) or a FIFO with no reader (ENXIO) is named by its kind.
    if (::lstat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) why = kindOf(seen.st_mode);
    else why = std::string("cannot be opened: ") + std::strerror(error);
    return -1;
  }
  struct stat file {};
  if (::fstat(fd, &file) != 0) why = std::string("cannot be examined: ") + std::strerror(errno);
  else if (!S_ISREG(file.st_mode)) why = kindOf(file.st_mode);
  else if (file.st_uid != ::geteuid()) why = "belongs to another user (uid " + std::to_string(file.st_uid) + ")";
  else return fd;
  ::close(fd);
  return -1;
}

// The line editor reads and writes a history file by its name: the name of a descriptor opened
// and checked above, which names that very file whatever becomes of the path meanwhile.
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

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
    readHistory();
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
    // Written as each command is entered: however the program ends, it keeps what was typed.
    writeHistory();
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

  // The history kept from earlier runs, where there is one.
  void readHistory() {
    if (historyFile_.empty()) return;
    std::string why;
    const int fd = openHistoryFile(historyFile_, O_RDONLY, why);
    if (fd < 0) {
      if (!why.empty()) keepNoHistory(why);
      return;
    }
    read_history(descriptorPath(fd).c_str());
    ::close(fd);
  }
  // The history as it now stands, over what the file held. The line editor makes the file the
  // user's alone (mode 0600) before it writes a line to it.
  void writeHistory() {
    if (historyFile_.empty()) return;
    std::string why;
    const int fd = openHistoryFile(historyFile_, O_WRONLY | O_CREAT, why);
    if (fd < 0) return keepNoHistory(why);
    const int failed = write_history(descriptorPath(fd).c_str());
    ::close(fd);
    if (failed != 0) keepNoHistory(std::string("cannot be written: ") + std::strerror(failed));
  }
  // The history file is not the user's own regular file: the prompt goes on without one, and
  // says so once.
  void keepNoHistory(const std::string& why) {
    std::fflush(stdout);
    std::fprintf(stderr, "velnoria: %s %s: the prompt keeps no history (it keeps one only in a regular file "
                 "of the user's own)\n", historyFile_.c_str(), why.c_str());
    std::fflush(stderr);
    historyFile_.clear();
  }

  std::string historyFile_;  // empty: no history is kept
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
