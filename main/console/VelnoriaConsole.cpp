#include "main/console/VelnoriaConsole.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "main/console/ApplicationTime.h"
#include "main/console/PrintedText.h"
#include "main/console/TouchCommands.h"
#include "masking/Secrets.h"
#include "platform/core/Clock.h"
#include "platform/core/ManualTime.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UIKit.h"
#include "sandbox/SandboxControl.h"

namespace velnoria {

namespace {

// The launch overlay's 3 seconds pass before the first command.
constexpr double kLaunchOverlaySeconds = 3.5;
// How often a move of the clock that lasts says where it got to (real seconds).
constexpr double kProgressSeconds = 3;

void collectTextInputs(const std::shared_ptr<UIView>& view, std::vector<std::shared_ptr<UIView>>& out) {
  if (!view || view->isHidden() || view->shownAlpha() < 0.01) return;
  if (cast<UITextField>(view) || cast<UITextView>(view)) out.push_back(view);
  for (const auto& sub : view->subviews()) collectTextInputs(sub, out);
}

// The labels with that text in shown views, back to front, each whether it shows itself or not:
// a field's placeholder label hides while the field holds text and still names the field.
void collectLabelsWithText(const std::shared_ptr<UIView>& view, const std::string& text,
                           std::vector<std::shared_ptr<UILabel>>& out) {
  if (!view) return;
  if (auto label = cast<UILabel>(view); label && label->text() == text) out.push_back(label);
  if (view->isHidden() || view->shownAlpha() < 0.01) return;
  for (const auto& sub : view->subviews()) collectLabelsWithText(sub, text, out);
}

std::vector<std::shared_ptr<UIView>> shownTextInputs() {
  std::vector<std::shared_ptr<UIView>> inputs;
  for (const auto& window : UIApplication::sharedApplication()->windows())
    if (!window->isHidden()) collectTextInputs(window, inputs);
  return inputs;
}

// A view's frame on the screen.
CGRect screenFrame(const UIView& view) { return view.convertRectToView(view.bounds(), nullptr); }

// A value held apart from the name it is set or sent under, which names a secret: masked whole by
// that name, as the answer shows it (`config NAME VALUE`, the arguments of `send OBJECT MESSAGE
// ARG...`); with the count of the line's words before it.
struct HeldApart {
  std::size_t words;
  std::string value;
};
std::optional<HeldApart> valueHeldApart(const CommandLine& line) {
  const std::string name = line.words.empty() ? std::string() : line.words[0];
  if (name == "config" && line.words.size() > 2 && masking::isSecretName(line.words[1]))
    return HeldApart{2, line.argumentAfter(2)};
  if (name == "send" && line.words.size() > 3 && masking::isSecretName(line.words[1] + "." + line.words[2]))
    return HeldApart{3, line.after(3)};
  return std::nullopt;
}

// One "*" a character, as a secure field's text shows.
std::string maskedText(const std::string& text) { return std::string(platform::ui::decodeUtf8(text).size(), '*'); }

}  // namespace

// ---------------------------------------------------------------- dates and help

// The sandbox's requests are dated in the same words (SandboxControl.h).
std::string dateText(double seconds) { return sandbox::localDateText(seconds); }

std::optional<double> dateFromText(const std::string& text) {
  // "YYYY-MM-DD HH:MM[:SS]", each field of its digits.
  std::size_t at = 0;
  auto number = [&](std::size_t digits, int& value) {
    value = 0;
    for (std::size_t i = 0; i < digits; ++i, ++at) {
      if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
      value = value * 10 + (text[at] - '0');
    }
    return true;
  };
  auto mark = [&](char c) { return at < text.size() && text[at++] == c; };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!number(4, year) || !mark('-') || !number(2, month) || !mark('-') || !number(2, day) || !mark(' ') ||
      !number(2, hour) || !mark(':') || !number(2, minute))
    return std::nullopt;
  if (at < text.size() && (!mark(':') || !number(2, second))) return std::nullopt;
  if (at != text.size() || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  // The time whose local date and time these are: none on a day the month lacks or in the hour the
  // zone's clocks skip; of the hour they go back through, the second time, as the platform's
  // formatter took it.
  std::optional<std::time_t> found;
  for (int summer : {0, 1}) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = summer;
    // Every four-digit year fits the 64-bit time: mktime has nothing to refuse.
    const std::time_t t = std::mktime(&local);
    std::tm back{};
    if (!::localtime_r(&t, &back) || back.tm_year != year - 1900 || back.tm_mon != month - 1 || back.tm_mday != day ||
        back.tm_hour != hour || back.tm_min != minute || back.tm_sec != second)
      continue;
    if (!found || t > *found) found = t;
  }
  if (!found) return std::nullopt;
  return static_cast<double>(*found);
}

std::string commandsHelp(const std::vector<ConsoleCommand>& commands) {
  std::size_t width = 0;
  for (const auto& c : commands) width = std::max(width, c.synopsis.size());
  width = std::min<std::size_t>(width, 34);
  std::string out;
  for (const auto& c : commands) {
    std::string line = "  " + c.synopsis;
    if (c.synopsis.size() > width) line += "\n  " + std::string(width, ' ');
    else line += std::string(width - c.synopsis.size(), ' ');
    out += line + "  " + c.help + "\n";
  }
  return out;
}

// ---------------------------------------------------------------- the console

Console::Console(std::unique_ptr<LineInput> input, std::ostream& out)
    : reader_(std::move(input)), record_(std::make_unique<ScreenRecord>(out)) {
  for (auto& command : standardCommands()) addCommand(std::move(command));
  // A note shows no secret: neither its own nor one typed before it.
  reader_.setShownNote([this](const std::string& note) { return record_->typedSecrets().masked(masking::maskedText(note)); });
}

Console::~Console() = default;

void Console::addCommand(ConsoleCommand command) {
  if (auto it = byName_.find(command.name); it != byName_.end()) {
    commands_[it->second] = std::move(command);
    return;
  }
  byName_[command.name] = commands_.size();
  commands_.push_back(std::move(command));
}

void Console::install() {
  setApplicationRunLoop([this](int, char**) { return run(); });
}

void Console::ok(const std::string& text) { record_->result(ownWords("ok: ") + text); }

void Console::fail(const std::string& text) { record_->result(ownWords("error: ") + reader_.refused(text)); }

void Console::say(const std::string& line) { record_->say(line); }

void Console::progress(const std::string& line) { record_->progress(line); }

void Console::failExpectation(const std::string& text) { fail(reader_.expectationFailed(text)); }

std::string Console::screenText() const { return record_->screenText(); }

void Console::printScreen(bool numbered) { record_->printScreen(numbered); }

const std::string& Console::lastCommandShowed() const { return record_->lastCommandShowed(); }

const std::string& Console::shownSoFar() const { return record_->shownSoFar(); }

std::string Console::ownWordsHolding(const std::string& text) const { return record_->ownWordsHolding(text); }

Console::Settled Console::settle() { return settler_->settle(); }

Console::WaitEnd Console::waitUntil(const std::function<bool()>& done, double seconds) {
  return settler_->waitUntil(done, seconds);
}

void Console::setSandboxHolds(bool holding) { settler_->setSandboxHolds(holding); }

void Console::catchUp() {
  if (!realtime_) return;
  const double target = clockAnchor_ + (platform::monotonicSeconds() - wallAnchor_);
  if (target > time_->now()) time_->advanceTo(target, [this] { settle(); });
}

void Console::setRealtime(bool on) {
  catchUp();
  realtime_ = on;
  clockAnchor_ = time_->now();
  wallAnchor_ = platform::monotonicSeconds();
}

bool Console::stoppedByCtrlC() const { return CtrlC::pressed(); }

void Console::failStoppedByCtrlC() {
  if (ctrlCSaid_) return;
  ctrlCSaid_ = true;
  fail(ownWords("stopped by Ctrl-C"));
}

bool Console::moveClockTo(double target) {
  // Ctrl-C stops a move of the clock, in a script too.
  const CtrlC::Scope ctrlC;
  double said = platform::monotonicSeconds();
  record_->mayHaveChanged();
  const bool moved = time_->advanceTo(
      target,
      [&] {
        settle();
        if (const double now = platform::monotonicSeconds(); now - said >= kProgressSeconds) {
          said = now;
          progress(ownWords("the clock reads " + dateText(time_->now()) + " (on its way to " + dateText(target) +
                            "; Ctrl-C stops it)"));
        }
      },
      [this] { return stoppedByCtrlC(); });
  // A move stopped is no failure: the command goes on from where the clock stands.
  if (!moved && stoppedByCtrlC() && !ctrlCSaid_) {
    ctrlCSaid_ = true;
    progress(ownWords("stopped by Ctrl-C"));
  }
  if (realtime_) {
    clockAnchor_ = time_->now();
    wallAnchor_ = platform::monotonicSeconds();
  }
  return moved;
}

void Console::closeMove() {
  settle();
  record_->printScreenIfChanged();
  say(ownWords("the clock stands at " + dateText(time_->now())));
}

void Console::wait(double seconds) {
  if (!realtime_) {
    moveClockTo(time_->now() + seconds);
    return;
  }
  // The wall clock leads: the application's clock follows it, its timers firing as they come.
  const double start = platform::monotonicSeconds();
  const double end = start + seconds;
  long shownSecond = 0;
  for (;;) {
    catchUp();
    const double now = platform::monotonicSeconds();
    const long whole = static_cast<long>(std::floor(now - start));
    if (whole > shownSecond && now < end) {
      shownSecond = whole;
      progress(ownWords("waited " + std::to_string(whole) + " s of " + std::to_string(std::lround(seconds))));
    }
    if (now >= end) break;
    if (stoppedByCtrlC()) {
      // As a move of the clock: no failure, the command goes on from where the clock stands.
      if (!ctrlCSaid_) {
        ctrlCSaid_ = true;
        progress(ownWords("stopped by Ctrl-C"));
      }
      break;
    }
    platform::waitForMainWork(std::min(0.05, end - now));
  }
}

std::shared_ptr<UIView> Console::textInputNamed(const std::string& name, std::string* error) const {
  auto refuse = [&](const std::string& why) -> std::shared_ptr<UIView> {
    if (error) *error = why;
    return nullptr;
  };
  const std::string none = "no text field " + quoted(name) +
                           " (a placeholder, a text shown over a field, #TAG or @N of a field on the screen)";
  auto isInput = [](const std::shared_ptr<UIView>& v) { return cast<UITextField>(v) || cast<UITextView>(v); };
  if (!name.empty() && name[0] == '@') {
    const auto targets = touchTargets();
    const auto n = commandNumber(name.substr(1));
    if (!n || *n < 1 || std::floor(*n) != *n || *n > static_cast<double>(targets.size()))
      return refuse("no view numbered " + name + " (screen numbers them)");
    const auto& target = targets[static_cast<std::size_t>(*n) - 1];
    if (!isInput(target.view)) return refuse(name + " is not a text field (it answers " + target.answers + ")");
    return target.view;
  }
  const auto inputs = shownTextInputs();
  if (!name.empty() && name[0] == '#') {
    const auto n = commandNumber(name.substr(1));
    std::vector<std::shared_ptr<UIView>> tagged;
    if (n && std::floor(*n) == *n)
      for (const auto& v : inputs)
        if (static_cast<double>(v->tag()) == *n) tagged.push_back(v);
    if (tagged.empty()) return refuse(none);
    if (tagged.size() > 1) {
      const auto targets = touchTargets();
      std::string numbers;
      for (const auto& v : tagged) {
        auto at = std::find_if(targets.begin(), targets.end(), [&](const TouchTarget& t) { return t.view == v; });
        numbers += (numbers.empty() ? "" : ", ") +
                   (at == targets.end() ? std::string("(not numbered)") : "@" + std::to_string(at - targets.begin() + 1));
      }
      return refuse(name + " names " + std::to_string(tagged.size()) + " text fields: " + numbers + " (type @N names one)");
    }
    return tagged.front();
  }
  // The frontmost first: a field above another with the same placeholder is the one a finger finds.
  for (auto it = inputs.rbegin(); it != inputs.rend(); ++it)
    if (auto field = cast<UITextField>(*it); field && !name.empty() && field->placeholder() == name) return *it;
  // A label with the text over a field (a text view's placeholder is a label of its screen's,
  // hidden while the view holds text): the frontmost input under the label's middle is the one a
  // finger on the words reaches.
  std::vector<std::shared_ptr<UILabel>> labels;
  if (!name.empty())
    for (const auto& window : UIApplication::sharedApplication()->windows())
      if (!window->isHidden()) collectLabelsWithText(window, name, labels);
  for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
    const CGRect shown = screenFrame(**label);
    const CGPoint middle{CGRectGetMidX(shown), CGRectGetMidY(shown)};
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it)
      if (CGRectContainsPoint(screenFrame(**it), middle)) return *it;
  }
  return refuse(none);
}

std::string Console::shownLine(const std::string& line, bool* secret) const { return shownLine(ReadLine(line), secret); }

std::string Console::shownLine(const ReadLine& read, bool* secret) const {
  // What earlier lines typed as secrets, this line's echo masks too, but in the command's own words.
  const std::string shown = shownOwnSecrets(read, secret);
  return record_->typedSecrets().masked(shown, ownWordsIn(read, shown));
}

TypedSecrets::Spared Console::ownWordsIn(const ReadLine& read, std::string_view text) const {
  const CommandLine& line = read.command;
  const auto command = line.words.empty() ? byName_.end() : byName_.find(line.words[0]);
  if (command == byName_.end()) return {};
  const auto& readsAsItsOwn = commands_[command->second].readsAsItsOwn;
  const std::size_t mark = refusalMarkLength(std::string(text));
  const std::string_view words = text.substr(mark);
  const auto shownWords = commandWords(words);
  TypedSecrets::Spared spared;
  for (std::size_t i = 0; i < shownWords.size() && i < line.words.size(); ++i) {
    // A word shown otherwise than typed (masked, quoted otherwise) is no word of the command's.
    if (shownWords[i].text != line.words[i] || (i > 0 && !(readsAsItsOwn && readsAsItsOwn(line, i)))) continue;
    spared.emplace_back(mark + shownWords[i].begin, mark + shownWords[i].end);
  }
  return spared;
}

std::shared_ptr<UITextField> Console::secureFieldTypedInto(const CommandLine& line) const {
  if (line.words.size() < 3 || line.words[0] != "type") return nullptr;
  auto field = cast<UITextField>(textInputNamed(line.words[1]));
  return field && field->isSecureTextEntry() ? field : nullptr;
}

void Console::keepSecureText(const CommandLine& line) {
  const auto field = secureFieldTypedInto(line);
  if (!field) return;
  std::string text = line.argumentAfter(2);
  if (!text.empty() && text[0] == '+') {
    // Appended: the field's whole text is the secret, and what was typed of it.
    text.erase(0, 1);
    record_->typedSecrets().keepSecureText(field->text() + text);
  }
  record_->typedSecrets().keepSecureText(text);
}

std::string Console::shownOwnSecrets(const ReadLine& read, bool* secret) const {
  if (secret) *secret = false;
  const CommandLine& line = read.command;
  // The line with the text after its first `words` words replaced by `tail`.
  auto withTail = [&](std::size_t words, const std::string& tail) {
    const std::string typed = line.after(words);
    return masking::maskedText(read.typed.substr(0, read.mark) + line.text.substr(0, line.text.size() - typed.size())) +
           tail;
  };
  if (const auto apart = valueHeldApart(line)) return withTail(apart->words, masking::maskedSecret(apart->value));
  if (!secureFieldTypedInto(line)) return masking::maskedText(read.typed);
  if (secret) *secret = true;
  std::string text = line.argumentAfter(2);
  const bool append = !text.empty() && text[0] == '+';
  if (append) text.erase(0, 1);
  return withTail(2, (append ? "+" : "") + maskedText(text));
}

std::shared_ptr<UIView> Console::editedTextInput() const {
  for (const auto& v : shownTextInputs())
    if (v->isFirstResponder()) return v;
  return nullptr;
}

bool Console::execute(const ReadLine& read) {
  const CommandLine& line = read.command;
  reader_.begin(read);
  record_->maskWhilePrinting(read.quotedSecrets);
  record_->typedSecrets().keep(read.secretValues);
  if (const auto apart = valueHeldApart(line)) record_->typedSecrets().keep({{apart->value, masking::maskedSecret(apart->value)}});
  const bool marked = read.mark > 0;
  ctrlCSaid_ = false;
  if (line.words.empty() || line.text[0] == '#') {
    if (marked) {
      reader_.expectNoRefusal();
      fail(ownWords("\"!\" marks a command that is to be refused, and none follows it"));
    }
    return true;
  }
  const std::string& name = line.words[0];
  if (name == "quit" || name == "exit") {
    ok(ownWords("the application ends"));
    refusalUnmet(read.shownCommand);
    return false;
  }
  auto it = byName_.find(name);
  // An unknown command did nothing either.
  const bool onlyLooks = it == byName_.end() || (commands_[it->second].onlyLooks && commands_[it->second].onlyLooks(line));
  record_->beginCommand(onlyLooks);
  catchUp();
  bool refused = false;
  if (it == byName_.end()) {
    // No command by that name is no refusal that a line can expect: a typo ("!tpa"), or a second
    // mark ("!!wait 1").
    reader_.expectNoRefusal();
    fail(ownWords("unknown command ") + quoted(name) + ownWords(" (help lists the commands)"));
  } else {
    commands_[it->second].run(*this, line);
    if (!record_->reported()) ok(ownWords(name));
    // Its own answer, before a Ctrl-C during the settle after it.
    refused = reader_.refusedLine();
  }
  record_->endCommandRun();
  if (settle() == Settled::Stopped) failStoppedByCtrlC();
  record_->printScreenIfChanged();
  // A refused command leaves the record as one that only looks, adding what appeared during it.
  record_->endCommand(onlyLooks || refused);
  refusalUnmet(read.shownCommand);
  return true;
}

void Console::refusalUnmet(const std::string& command) {
  if (auto unmet = reader_.unmetRefusal(command)) failExpectation(*unmet);
}

int Console::run() {
  time_ = std::make_unique<ApplicationTime>(platform::Clock::current().now());
  record_->watch(*time_);
  settler_ = std::make_unique<Settler>(*time_, *record_, sandbox_);
  // The sandbox dates what it writes (orders, membership ends) by the application's clock, handed
  // to it when a request starts and at the end of every move.
  if (sandboxClock_) time_->setHandOver(sandboxClock_);
  // Holds made before this run (by an earlier one, or from a shell) keep the launch's requests too.
  settler_->askWhatTheSandboxHolds();
  // At a terminal Ctrl-C never ends the program: the prompt cancels the line being typed with it,
  // and it stops what a command waits for. A script or a pipe ends at Ctrl-C, but in a move of
  // the clock.
  std::optional<CtrlC::Scope> ctrlC;
  if (reader_.interactive()) ctrlC.emplace();
  auto app = UIApplication::sharedApplication();
  app->simulateLaunchWithOptions(nullptr);
  moveClockTo(time_->now() + kLaunchOverlaySeconds);
  record_->launched();
  printScreen(false);
  while (!reader_.ended()) {
    // A Ctrl-C from now on belongs to the command read next.
    CtrlC::clear();
    // The line is split and its shown form made once, as it is read; the shown form is taken
    // before its command changes what it types into.
    const auto line = reader_.next([this](const ReadLine& read, std::optional<std::string>& kept) {
      bool secret = false;
      std::string shown = shownLine(read, &secret);
      if (secret) {
        // A history never keeps what typed into a secure field; the text is a secret of the lines
        // after it.
        kept.reset();
        keepSecureText(read.command);
      } else {
        kept = record_->typedSecrets().maskedSecureTexts(read.typed, ownWordsIn(read, read.typed));
      }
      return shown;
    });
    if (!line) {
      // Ctrl-D at the prompt ends the application as quit does.
      if (reader_.interactive()) ok(ownWords("the application ends"));
      break;
    }
    if (!execute(*line)) break;
  }
  app->simulateTerminate();
  settle();
  time_->runUntilIdle();
  return reader_.exitStatus();
}

}  // namespace velnoria
