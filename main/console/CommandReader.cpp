#include "main/console/CommandReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "masking/Secrets.h"
#include "platform/ui/TextLayout.h"

namespace velnoria {

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::size_t refusalMarkLength(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] != '!') return 0;
  const auto command = line.find_first_not_of(" \t", first + 1);
  return command == std::string::npos ? line.size() : command;
}

std::optional<double> commandNumber(const std::string& text) {
  // Decimal only: strtod alone would also take blanks before the number, hexadecimal ("0x10"),
  // "inf" and "nan".
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::vector<CommandWord> commandWords(std::string_view line) {
  std::vector<CommandWord> words;
  std::string word;
  bool inWord = false, quoted = false;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        word += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back({std::move(word), begin, i});
      word.clear();
      inWord = false;
      continue;
    }
    if (!inWord) begin = i;
    inWord = true;
    if (c == '"') quoted = true;
    else word += c;
  }
  if (inWord) words.push_back({std::move(word), begin, line.size()});
  return words;
}

std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  for (CommandWord& word : commandWords(line)) words.push_back(std::move(word.text));
  return words;
}

CommandLine::CommandLine(std::string line) : text(trim(line)), words(splitCommandLine(text)) {}

std::string CommandLine::after(std::size_t n) const {
  std::size_t i = 0;
  for (std::size_t word = 0; word < n; ++word) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted && c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        break;
      }
    }
  }
  return trim(i < text.size() ? text.substr(i) : std::string());
}

std::string CommandLine::argumentAfter(std::size_t n) const {
  const std::string rest = after(n);
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    const auto inner = splitCommandLine(rest);
    if (inner.size() == 1) return inner[0];
  }
  return rest;
}

ReadLine::ReadLine(std::string line)
    : typed(std::move(line)), mark(refusalMarkLength(typed)), command(typed.substr(mark)) {}

namespace {

// The parts of a line that hold a secret, as its command may quote them (ReadLine::quotedSecrets).
std::vector<QuotedSecret> quotedSecretsOf(const CommandLine& line) {
  std::vector<std::string> parts;
  auto add = [&](std::string part) {
    // Every shape of a secret has a "=", a quote or a "<".
    if (part.find_first_of("=\"<") == std::string::npos) return;
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(std::move(part));
  };
  for (const std::string& word : line.words) {
    add(word);
    // Its value after the first "=": "status=token=..." is quoted as the status it names.
    if (const auto equals = word.find('='); equals != std::string::npos) add(word.substr(equals + 1));
  }
  for (std::size_t n : {1, 2}) {
    if (line.words.size() <= n) break;
    add(line.after(n));
    add(line.argumentAfter(n));
  }
  std::vector<QuotedSecret> secrets;
  for (std::string& part : parts) {
    std::string shown = masking::maskedText(part);
    if (shown != part) secrets.push_back({std::move(part), std::move(shown)});
  }
  // The longest first: a word inside a longer part is masked with it.
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const QuotedSecret& a, const QuotedSecret& b) { return a.typed.size() > b.typed.size(); });
  return secrets;
}

// A text with its quotes taken off as a line's words take them, from inside double quotes or not:
// inside them, \" and \\ read; the quotes themselves dropped.
std::string quotesTakenOff(std::string_view text, bool quoted) {
  std::string taken;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) taken += text[++i];
    else if (c == '"') quoted = !quoted;
    else taken += c;
  }
  return taken;
}

// The code unit of the 4 hexadecimal digits at `at`, or -1.
long unitAt(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  long unit = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// A text with its \uXXXX escapes read as JSON reads them (two surrogates as one character); a lone
// surrogate stays as written.
std::string unicodeEscapesRead(std::string_view text) {
  std::string read;
  for (std::size_t i = 0; i < text.size();) {
    long unit = text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'u' ? unitAt(text, i + 2) : -1;
    std::size_t used = 6;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' ? unitAt(text, i + 8) : -1;
      unit = low >= 0xDC00 && low <= 0xDFFF ? 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00) : -1;
      used = 12;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      unit = -1;
    }
    if (unit < 0) {
      read += text[i++];
      continue;
    }
    read += platform::ui::encodeUtf8(std::u32string(1, static_cast<char32_t>(unit)));
    i += used;
  }
  return read;
}

// The values of the secrets of a line and of its parts that hold one, in every form the line's
// command may print them (ReadLine::secretValues).
std::vector<QuotedSecret> secretValuesOf(const CommandLine& line, const std::vector<QuotedSecret>& parts) {
  std::vector<QuotedSecret> values;
  auto add = [&](std::string typed, std::string shown) {
    if (typed.empty()) return;
    if (std::none_of(values.begin(), values.end(), [&](const QuotedSecret& v) { return v.typed == typed; }))
      values.push_back({std::move(typed), std::move(shown)});
  };
  auto valuesIn = [&](const std::string& text) {
    for (const masking::SecretPlace& place : masking::secretPlaces(text)) {
      const std::string value = text.substr(place.begin, place.end - place.begin);
      // As the echo shows it: the first characters as typed (an escape counted as one), then "***".
      add(value, value.substr(0, place.shown) + "***");
      // The value may stand inside the line's quotes or outside them.
      for (const bool quoted : {false, true}) {
        const std::string unquoted = quotesTakenOff(value, quoted);
        for (const std::string& form : {unquoted, unicodeEscapesRead(value), unicodeEscapesRead(unquoted)})
          add(form, masking::maskedSecret(form));
      }
    }
  };
  valuesIn(line.text);
  for (const QuotedSecret& part : parts) valuesIn(part.typed);
  return values;
}

}  // namespace

CommandReader::CommandReader(std::unique_ptr<LineInput> input) : input_(std::move(input)) {}

std::optional<ReadLine> CommandReader::next(const ShownLine& shown) {
  auto typed = input_->next();
  if (!typed) return std::nullopt;
  ReadLine line(std::move(*typed));
  std::optional<std::string> kept = line.typed;
  line.shown = shown(line, kept);
  input_->accept(line.typed, line.shown, kept);
  // The shown form keeps the line's mark as typed.
  line.shownCommand = trim(line.shown.substr(std::min(line.mark, line.shown.size())));
  // A line whose echo masks nothing holds no secret to look for in what is printed (the one mask
  // of a long line is its echo's).
  if (line.shown != line.typed) {
    line.quotedSecrets = quotedSecretsOf(line.command);
    line.secretValues = secretValuesOf(line.command, line.quotedSecrets);
  }
  return line;
}

void CommandReader::begin(const ReadLine& line) {
  refusalExpected_ = line.mark > 0;
  refused_ = false;
}

std::string CommandReader::refused(const std::string& text) {
  refused_ = true;
  // In a script, a refusal the line did not ask for ends the run there, naming the line.
  if (refusalExpected_ || input_->interactive()) return text;
  ended_ = true;
  return input_->where() + ": " + text;
}

std::string CommandReader::expectationFailed(const std::string& text) const {
  // A script's refusals name their line already.
  return input_->interactive() ? input_->where() + ": " + text : text;
}

std::optional<std::string> CommandReader::unmetRefusal(const std::string& command) {
  const bool unmet = refusalExpected_ && !refused_;
  refusalExpected_ = false;
  // The refusal the line asked for did not come: that fails as a refusal the line did not expect.
  if (!unmet) return std::nullopt;
  return quoted(command) + " answered ok where the line expects it to be refused";
}

}  // namespace velnoria
