#include "main/console/VelnoriaConsole.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <iostream>

#include "main/AppDelegate.h"
#include "main/console/ApplicationTime.h"
#include "main/console/LineInput.h"
#include "main/console/SigintScope.h"
#include "main/console/TouchCommands.h"
#include "platform/core/Clock.h"
#include "platform/core/ManualTime.h"
#include "platform/core/NSURL.h"
#include "platform/device/DeviceState.h"
#include "platform/net/CurlEngine.h"
#include "platform/store/StoreKit.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UIKit.h"
#include "sandbox/ShownText.h"
#include "zjexternal/src/CurlHttp.h"

namespace velnoria {

namespace {

// The launch overlay's 3 seconds pass before the first command.
constexpr double kLaunchOverlaySeconds = 3.5;
// A wait that lasts longer than this says what it waits for.
constexpr double kQuietSeconds = 2;
// Beyond the longest time-out in flight, how long a settle waits for the answers' hand-over.
constexpr double kSettleMargin = 5;
// How long a settle waits for work on other threads beyond the requests in flight: the native
// SDKs' transfers give up after 30 s to connect and 30 s more to answer, and a global-queue task's
// requests are in flight themselves.
constexpr double kThreadWorkBound = 65;
// How often a move of the clock that lasts says where it got to (real seconds).
constexpr double kProgressSeconds = 3;

// Set by Ctrl-C while a handler of the console's is installed; cleared before each line is read,
// so that a Ctrl-C belongs to the command read next.
std::atomic<bool> ctrlCPressed{false};

void onCtrlC(int) { ctrlCPressed.store(true); }

// Ctrl-C stops the console's waits (instead of ending the program) while one of these lives: a
// move of the clock, and the whole run at a terminal.
class CtrlCStopsWaits : SigintScope {
 public:
  CtrlCStopsWaits() : SigintScope(onCtrlC) {}
};

// "port/rest" of "scheme://host:port/rest": where a request went, whatever the host was called.
std::string placeOf(const std::string& url) {
  const auto scheme = url.find("://");
  const std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
  const auto slash = rest.find('/');
  const std::string hostPort = rest.substr(0, slash);
  const auto colon = hostPort.rfind(':');
  const std::string port = colon == std::string::npos ? "" : hostPort.substr(colon + 1);
  return port + (slash == std::string::npos ? "/" : rest.substr(slash));
}

// When a transfer that a wait began at `waitBegan` waits for gives up, in real time: its time-out
// after it began, or after the wait began when it began earlier (a request held until then).
double givesUpAt(double startedAt, double timeoutSeconds, double waitBegan) {
  return std::max(startedAt, waitBegan) + timeoutSeconds;
}

std::shared_ptr<AppDelegate> appDelegate() { return cast<AppDelegate>(UIApplication::sharedApplication()->delegate()); }

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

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

// One "*" a character, as a secure field's text shows.
std::string maskedText(const std::string& text) { return std::string(platform::ui::decodeUtf8(text).size(), '*'); }

// One line for each shown view, its kind indented by its depth, and those inside it.
void addShapeOf(const UIView& view, std::size_t depth, std::string& shape) {
  if (view.isHidden() || view.shownAlpha() < 0.01 || dynamic_cast<const ToastView*>(&view)) return;
  shape += std::string(depth, ' ') + view.className() + "\n";
  for (const auto& sub : view.subviews()) addShapeOf(*sub, depth + 1, shape);
}

// What makes a screen another one, taken from the view tree: the main screen's state and the
// dial's (not the countdown or the bandwidth), and which kinds of views are shown where in the
// tree, the alerts shown included (not their texts or frames); a toast is left out with what it
// holds, as toasts have lines of their own.
std::string screenShape() {
  std::string shape;
  if (auto delegate = appDelegate(); delegate && delegate->rootVC()) {
    const auto root = delegate->rootVC();
    const auto states = root->readout().recentScreenStates;
    shape += "state " + std::to_string(states.empty() ? 0 : states.back());
    if (root->dialView) shape += ", dial " + std::to_string(static_cast<long long>(root->dialView->state()));
    shape += "\n";
  }
  auto app = UIApplication::sharedApplication();
  for (const auto& window : app->windows())
    if (!window->isHidden()) addShapeOf(*window, 0, shape);
  for (const auto& alert : UIModalAlert::shownAlerts()) shape += std::string(alert->className()) + "\n";
  return shape;
}

// The application on the handset that opens a URL, by its scheme.
std::string openerOf(const std::string& url) {
  const auto colon = url.find(':');
  std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::vector<std::pair<std::string, std::string>> kKnown = {
      {"http", "browser"},        {"https", "browser"},     {"weixin", "WeChat"},     {"wechat", "WeChat"},
      {"mqq", "QQ"},              {"mqqapi", "QQ"},         {"mqqopensdkapiv2", "QQ"}, {"sinaweibo", "Weibo"},
      {"sinaweibohd", "Weibo"},   {"weibosdk", "Weibo"},    {"alipay", "Alipay"},     {"alipays", "Alipay"},
      {"alipayshare", "Alipay"},  {"itms-apps", "the store"}, {"itms", "the store"},  {"tel", "the phone"},
      {"telprompt", "the phone"}, {"sms", "messages"},      {"mailto", "mail"},       {"prefs", "the settings"},
      {"app-settings", "the settings"}, {"mimarket", "Xiaomi"}};
  for (const auto& [known, name] : kKnown)
    if (scheme == known || (known == "alipay" && scheme.rfind("alipay", 0) == 0)) return name;
  return scheme.empty() ? "no application" : "the application of \"" + scheme + "\"";
}

}  // namespace

// ---------------------------------------------------------------- command lines

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::size_t refusalMarkLength(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] != '!') return 0;
  const auto command = line.find_first_not_of(" \t", first + 1);
  return command == std::string::npos ? line.size() : command;
}

std::string dateText(double seconds) {
  // The C library's local time, which follows TZ and /etc/localtime as the platform's zone does.
  const std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
  std::tm local{};
  if (!std::isfinite(seconds) || !::localtime_r(&whole, &local)) return "(no date)";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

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

std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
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
    } else if (c == '"') {
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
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

Console::Console(std::unique_ptr<LineInput> input, std::ostream& out) : input_(std::move(input)), out_(out) {
  for (auto& command : standardCommands()) addCommand(std::move(command));
}

Console::~Console() {
  if (screenChangesToken_ != 0) platform::ui::stopObservingScreenChanges(screenChangesToken_);
  if (time_) time_->setAfterEachTask(nullptr);
}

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

void Console::printNow(const std::string& text) {
  out_ << text;
  out_.flush();
  output_ << text;
}

void Console::print(const std::string& text) {
  // What a command brings comes after its result line.
  if (commandRuns_ && !reported_) beforeResult_ += text;
  else printNow(text);
}

void Console::ok(const std::string& text) {
  reported_ = true;
  printNow("ok: " + text + "\n" + beforeResult_);
  beforeResult_.clear();
}

void Console::fail(const std::string& text) {
  reported_ = true;
  refused_ = true;
  // In a script, a refusal the line did not ask for ends the run there, naming the line.
  const bool ends = !refusalExpected_ && !input_->interactive();
  printNow("error: " + (ends ? input_->where() + ": " : std::string()) + text + "\n" + beforeResult_);
  beforeResult_.clear();
  if (ends) {
    exitStatus_ = 1;
    stop_ = true;
  }
}

void Console::say(const std::string& line) {
  // Without a copy of the line: it may be a request log of tens of megabytes.
  print(line);
  print("\n");
}

void Console::progress(const std::string& line) { printNow(line + "\n"); }

void Console::failExpectation(const std::string& text) {
  // A script's refusals name their line already.
  fail(input_->interactive() ? input_->where() + ": " + text : text);
}

std::string Console::screenText() const {
  std::ostringstream s;
  if (auto delegate = appDelegate(); delegate && delegate->rootVC()) {
    auto root = delegate->rootVC();
    const MainScreenReadout now = root->readout();
    const auto& states = now.recentScreenStates;
    s << "== state " << (states.empty() ? 0 : states.back());
    if (root->dialView) s << ", dial " << static_cast<long long>(root->dialView->state());
    s << ", " << now.currentBW << " / " << now.maxBW << " Mbit/s";
    if (now.isUpdated) s << ", sped up";
    if (now.tryTimerValid) s << ", trial " << now.trytime << " s left";
    s << " ==\n";
  }
  s << UIApplication::sharedApplication()->visibleTreeDescription();
  return s.str();
}

void Console::printScreen(bool numbered) {
  lastScreen_ = screenText();
  lastShape_ = screenShape();
  print(lastScreen_);
  if (!numbered) return;
  for (const auto& numbered : numberedTouchTargets()) say(numbered);
}

void Console::printScreenIfChanged() {
  if (screenText() != lastScreen_) printScreen(false);
}

void Console::reportOpened() {
  auto app = UIApplication::sharedApplication();
  const auto& opened = app->openedURLs();
  for (; openedSeen_ < opened.size(); ++openedSeen_) {
    const std::string& url = opened[openedSeen_];
    const bool opens = app->canOpenURL(NSURL::URLWithString(url));
    say("opened: " + sandbox::maskedQuery(url) + " (" +
        (opens ? openerOf(url) : "no application on the handset opens it") + ")");
  }
  const auto& calls = app->offeredCalls();
  for (; callsSeen_ < calls.size(); ++callsSeen_) say("opened: " + calls[callsSeen_] + " (the phone, a call offered)");
  // The store's purchases waiting for the buyer, once each, as the buyer's answer is the console's.
  if (auto store = SKPaymentQueue::defaultQueueIfMade()) {
    const auto transactions = store->transactions();
    for (const auto& item : *transactions) {
      const auto t = cast<SKPaymentTransaction>(item);
      if (!t || t->transactionState() != SKPaymentTransactionStatePurchasing ||
          !storeWaitsSeen_.insert(t->transactionIdentifier()).second)
        continue;
      say("store: " + t->transactionIdentifier() + " " + (t->payment() ? t->payment()->productIdentifier() : "") +
          " waits for the buyer (store approve | store fail CODE | store defer)");
    }
  }
}

void Console::hear(const platform::ui::ScreenChange& change) {
  using platform::ui::ScreenChangeKind;
  switch (change.kind) {
    case ScreenChangeKind::ToastShown:
      if (auto toast = cast<ToastView>(change.view)) {
        reportOpened();
        toasts_.push_back({toast, toast->text()});
        say("toast: " + toast->text());
      }
      return;
    case ScreenChangeKind::ToastGone: {
      auto it = std::find_if(toasts_.begin(), toasts_.end(),
                             [&](const ShownToast& t) { return t.view.lock() == change.view; });
      if (it == toasts_.end()) return;
      reportOpened();
      say("toast gone: " + it->text);
      toasts_.erase(it);
      return;
    }
    case ScreenChangeKind::ScreenState:
      // Each state is shown as it comes, even when the next one follows in the same turn.
      reportOpened();
      lookAtScreen();
      return;
    case ScreenChangeKind::AlertShown:
    case ScreenChangeKind::AlertGone:
    case ScreenChangeKind::Navigation:
    case ScreenChangeKind::Presentation:
      // The screen is looked at when the turn that made the change ends, as the handset draws it.
      screenHeard_ = true;
      return;
  }
}

void Console::endOfTurn() {
  reportOpened();
  if (!screenHeard_) return;
  screenHeard_ = false;
  lookAtScreen();
}

void Console::lookAtScreen() {
  if (!launched_) return;
  const std::string shape = screenShape();
  if (shape == lastShape_) return;
  lastShape_ = shape;
  const std::string screen = screenText();
  if (screen == lastScreen_) return;
  lastScreen_ = screen;
  print(screen);
}

void Console::observe() {
  endOfTurn();
  // Other changes (a view shown or hidden, a fade ended) come by main-queue work or by a
  // command's own touches and moves: the screen is looked at once that work has run.
  const std::uint64_t ran = time_->tasksRun();
  if (ran == tasksSeen_ && !mayHaveChanged_) return;
  tasksSeen_ = ran;
  mayHaveChanged_ = false;
  lookAtScreen();
}

bool Console::idle() {
  for (const auto& transfer : platform::net::CurlEngine::instance().inFlight())
    if (!transfer.streamed) return false;
  // A native transfer is waited for on whichever thread it runs.
  if (!zjexternal::CurlHttp::inFlight().empty()) return false;
  const auto global = time_->globalWork();
  return global.running == 0 && global.waiting == 0 && !time_->nativeWorkPending();
}

std::string Console::waitingFor(double waitBegan) {
  std::string what;
  const double now = platform::monotonicSeconds();
  std::size_t blocking = 0;
  for (const auto& t : platform::net::CurlEngine::instance().inFlight()) {
    if (t.streamed) continue;
    blocking += t.blocksCaller;
    const long left = std::lround(std::max(0.0, givesUpAt(t.startedAt, t.timeoutSeconds, waitBegan) - now));
    what += (what.empty() ? "" : ", ") + t.method + " " + sandbox::maskedQuery(t.url) + " (gives up in " +
            std::to_string(left) + " s)";
  }
  // Tasks of the global queue beyond those that wait for a request named above.
  const auto global = time_->globalWork();
  if (const std::size_t tasks = global.waiting + (global.running > blocking ? global.running - blocking : 0); tasks > 0)
    what += (what.empty() ? "" : ", ") + std::to_string(tasks) + (tasks == 1 ? " task" : " tasks") + " of the global queue";
  const auto transfers = zjexternal::CurlHttp::inFlight();
  for (const auto& t : transfers) {
    const long left = std::lround(std::max(0.0, givesUpAt(t.startedAt, t.timeoutSeconds, waitBegan) - now));
    what += (what.empty() ? "" : ", ") + t.method + " " + sandbox::maskedQuery(t.url) + " (a native SDK's, gives up in " +
            std::to_string(left) + " s)";
  }
  if (transfers.empty() && time_->nativeWorkPending())
    what += std::string(what.empty() ? "" : ", ") + "the native SDKs' work on their own threads";
  return what.empty() ? "the answers in flight" : what;
}

double Console::settleDeadline(double start) {
  double deadline = start;
  for (const auto& t : platform::net::CurlEngine::instance().inFlight())
    if (!t.streamed) deadline = std::max(deadline, givesUpAt(t.startedAt, t.timeoutSeconds, start));
  for (const auto& t : zjexternal::CurlHttp::inFlight())
    deadline = std::max(deadline, givesUpAt(t.startedAt, t.timeoutSeconds, start));
  const auto global = time_->globalWork();
  if (time_->nativeWorkPending() || global.running > 0 || global.waiting > 0)
    deadline = std::max(deadline, start + kThreadWorkBound);
  return deadline + kSettleMargin;
}

bool Console::askWhatTheSandboxHolds() {
  if (!sandbox_) return false;
  const Steered asked = sandbox_(CommandLine("sandbox held"));
  if (asked.holding) sandboxHolds_ = *asked.holding;
  return sandboxHolds_;
}

Console::HeldTransfers Console::heldTransfers() {
  HeldTransfers held;
  if (!sandboxHolds_ || !sandbox_) return held;
  // The transfers listed before the sandbox is asked: one begun since cannot be in its answer,
  // even where an answer's request is one whose client has just left.
  const auto platformTransfers = platform::net::CurlEngine::instance().inFlight();
  const auto nativeTransfers = zjexternal::CurlHttp::inFlight();
  const Steered asked = sandbox_(CommandLine("sandbox held"));
  if (asked.holding) sandboxHolds_ = *asked.holding;
  if (!asked.ok) return held;
  held.requests = asked.held;
  // Each held request stands for one transfer that went to its place, the earliest first. One
  // whose time-out the clock has passed is ending, not held.
  std::vector<std::string> places;
  for (const auto& h : asked.held) places.push_back(placeOf(h.url));
  auto take = [&](const std::string& url) {
    auto it = std::find(places.begin(), places.end(), placeOf(url));
    if (it == places.end()) return false;
    places.erase(it);
    return true;
  };
  const double now = time_->now();
  for (const auto& t : platformTransfers)
    if (time_->endOfTime(t) > now && take(t.url)) held.platform.insert(t.id);
  for (const auto& t : nativeTransfers)
    if (time_->endOfTime(t) > now && take(t.url)) held.native.insert(t.number);
  return held;
}

void Console::timeOutWaitedTransfers(const HeldTransfers& held, double waitBegan) {
  const double now = platform::monotonicSeconds();
  auto& engine = platform::net::CurlEngine::instance();
  for (const auto& t : engine.inFlight())
    if (!t.streamed && !held.platform.count(t.id) && now >= givesUpAt(t.startedAt, t.timeoutSeconds, waitBegan))
      engine.timeOut(t.id);
  for (const auto& t : zjexternal::CurlHttp::inFlight())
    if (!held.native.count(t.number) && now >= givesUpAt(t.startedAt, t.timeoutSeconds, waitBegan))
      zjexternal::CurlHttp::timeOut(t.number);
}

bool Console::onlyHeldWorkLeft(const HeldTransfers& held) {
  if (held.requests.empty()) return false;
  // Each transfer waited for must be one of the held requests.
  std::size_t heldBlocking = 0;
  for (const auto& t : platform::net::CurlEngine::instance().inFlight()) {
    if (t.streamed) continue;
    if (!held.platform.count(t.id)) return false;
    heldBlocking += t.blocksCaller;
  }
  // A global-queue task is left to the sandbox only while it waits for a held request; tasks
  // queued behind it wait for a worker only when every worker waits so.
  const auto global = time_->globalWork();
  if (global.running > heldBlocking || (global.waiting > 0 && global.running < global.workers)) return false;
  // Native work that is not a held transfer (a task still running after its answer) is waited for.
  const auto transfers = zjexternal::CurlHttp::inFlight();
  if (transfers.empty() && time_->nativeWorkPending()) return false;
  for (const auto& t : transfers)
    if (!held.native.count(t.number)) return false;
  for (const auto& h : held.requests) {
    const std::string name = h.listener + "#" + std::to_string(h.serial);
    if (std::find(heldNamed_.begin(), heldNamed_.end(), name) != heldNamed_.end()) continue;
    heldNamed_.push_back(name);
    progress("not waiting for " + h.method + " " + sandbox::maskedQuery(h.url) + ": the sandbox holds its answer" +
             (h.hold.empty() ? "" : " (sandbox release " + h.hold + " lets it go)"));
  }
  return true;
}

Console::Settled Console::settle() {
  // What was done since the last turn ended (a command's own touches) is a turn of its own.
  endOfTurn();
  const double start = platform::monotonicSeconds();
  double deadline = settleDeadline(start);
  bool said = false;
  for (;;) {
    time_->runUntilIdle();
    observe();
    if (idle()) {
      time_->runUntilIdle();
      observe();
      if (idle()) return Settled::Idle;
    }
    // What is still in flight is waited for again by the next command.
    if (stoppedByCtrlC()) return Settled::Stopped;
    const HeldTransfers held = heldTransfers();
    if (onlyHeldWorkLeft(held)) return Settled::Held;
    // A request waited for as long as its time-out gives up, as on a handset that waited so long
    // (one left waiting in a hold gives up on the application's clock: ApplicationTime).
    timeOutWaitedTransfers(held, start);
    const double now = platform::monotonicSeconds();
    // The bound follows what is in flight: a request sent meanwhile brings its own time-out.
    deadline = std::max(deadline, settleDeadline(start));
    if (!said && now - start > kQuietSeconds) {
      said = true;
      // A hold this console did not make (from a shell, or since its start) is news to it: the
      // work may wait in it.
      if (!sandboxHolds_ && askWhatTheSandboxHolds() && onlyHeldWorkLeft(heldTransfers())) return Settled::Held;
      progress("waiting for " + waitingFor(start));
    }
    if (now > deadline) {
      progress("gave up waiting after " + std::to_string(std::lround(now - start)) + " s for " + waitingFor(start));
      return Settled::GaveUp;
    }
    // Work that ends wakes this wait at once: a main-queue task posted, a transfer of the HTTP
    // engine ended, a native executor gone idle.
    platform::waitForMainWork(0.02);
  }
}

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

bool Console::stoppedByCtrlC() const { return ctrlCPressed.load(); }

void Console::failStoppedByCtrlC() {
  if (ctrlCSaid_) return;
  ctrlCSaid_ = true;
  fail("stopped by Ctrl-C");
}

bool Console::moveClockTo(double target) {
  const CtrlCStopsWaits ctrlC;
  double said = platform::monotonicSeconds();
  mayHaveChanged_ = true;
  const bool moved = time_->advanceTo(
      target,
      [&] {
        settle();
        if (const double now = platform::monotonicSeconds(); now - said >= kProgressSeconds) {
          said = now;
          progress("the clock reads " + dateText(time_->now()) + " (on its way to " + dateText(target) + "; Ctrl-C stops it)");
        }
      },
      [this] { return stoppedByCtrlC(); });
  // A move stopped is no failure: the command goes on from where the clock stands.
  if (!moved && stoppedByCtrlC() && !ctrlCSaid_) {
    ctrlCSaid_ = true;
    progress("stopped by Ctrl-C");
  }
  if (realtime_) {
    clockAnchor_ = time_->now();
    wallAnchor_ = platform::monotonicSeconds();
  }
  return moved;
}

void Console::closeMove() {
  settle();
  printScreenIfChanged();
  say("the clock stands at " + dateText(time_->now()));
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
      progress("waited " + std::to_string(whole) + " s of " + std::to_string(std::lround(seconds)));
    }
    if (now >= end || stoppedByCtrlC()) break;
    platform::waitForMainWork(std::min(0.05, end - now));
  }
}

Console::WaitEnd Console::waitUntil(const std::function<bool()>& done, double seconds) {
  const double deadline = platform::monotonicSeconds() + seconds;
  for (;;) {
    const Settled settled = settle();
    if (done()) return WaitEnd::Done;
    if (settled == Settled::Stopped || stoppedByCtrlC()) return WaitEnd::Stopped;
    // What it waits for cannot come before the sandbox lets the held answers go.
    if (settled == Settled::Held) return WaitEnd::Held;
    if (platform::monotonicSeconds() > deadline) return WaitEnd::TimedOut;
    platform::waitForMainWork(0.02);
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

std::string Console::shownLine(const std::string& rawLine, bool* secret) const {
  if (secret) *secret = false;
  const std::size_t mark = refusalMarkLength(rawLine);
  const CommandLine line(rawLine.substr(mark));
  if (line.words.size() < 3 || line.words[0] != "type") return rawLine;
  auto field = cast<UITextField>(textInputNamed(line.words[1]));
  if (!field || !field->isSecureTextEntry()) return rawLine;
  if (secret) *secret = true;
  const std::string typed = line.after(2);
  std::string text = line.argumentAfter(2);
  const bool append = !text.empty() && text[0] == '+';
  if (append) text.erase(0, 1);
  return rawLine.substr(0, mark) + line.text.substr(0, line.text.size() - typed.size()) + (append ? "+" : "") +
         maskedText(text);
}

std::shared_ptr<UIView> Console::editedTextInput() const {
  for (const auto& v : shownTextInputs())
    if (v->isFirstResponder()) return v;
  return nullptr;
}

bool Console::execute(const std::string& rawLine) {
  const std::size_t mark = refusalMarkLength(rawLine);
  const CommandLine line(rawLine.substr(mark));
  refusalExpected_ = mark > 0;
  refused_ = false;
  ctrlCSaid_ = false;
  if (refusalExpected_ && (line.words.empty() || line.text[0] == '#')) {
    refusalExpected_ = false;
    fail("\"!\" marks a command that is to be refused, and none follows it");
    return true;
  }
  if (line.words.empty() || line.text[0] == '#') return true;
  const std::string& name = line.words[0];
  if (name == "quit" || name == "exit") {
    ok("the application ends");
    refusalUnmet(line.text);
    return false;
  }
  output_.str("");
  reported_ = false;
  commandRuns_ = true;
  mayHaveChanged_ = true;
  catchUp();
  auto it = byName_.find(name);
  if (it == byName_.end()) {
    // No command by that name is no refusal that a line can expect: a typo ("!tpa"), or a second
    // mark ("!!wait 1").
    refusalExpected_ = false;
    fail("unknown command \"" + name + "\" (help lists the commands)");
  } else {
    commands_[it->second].run(*this, line);
    if (!reported_) ok(name);
  }
  commandRuns_ = false;
  mayHaveChanged_ = true;
  if (settle() == Settled::Stopped) failStoppedByCtrlC();
  printScreenIfChanged();
  // What an expectation looks at: the output of the last command that was not one.
  if (name.rfind("expect", 0) != 0) previousOutput_ = std::move(output_).str();
  refusalUnmet(line.text);
  return true;
}

void Console::refusalUnmet(const std::string& command) {
  const bool unmet = refusalExpected_ && !refused_;
  refusalExpected_ = false;
  // The refusal the line asked for did not come: that fails as a refusal the line did not expect.
  if (unmet) failExpectation(quoted(command) + " answered ok where the line expects it to be refused");
}

int Console::run() {
  time_ = std::make_unique<ApplicationTime>(platform::Clock::current().now());
  screenChangesToken_ = platform::ui::observeScreenChanges([this](const platform::ui::ScreenChange& change) { hear(change); });
  time_->setAfterEachTask([this] { endOfTurn(); });
  // The sandbox dates what it writes (orders, membership ends) by the application's clock, handed
  // to it when a request starts and at the end of every move.
  if (sandboxClock_) time_->setHandOver(sandboxClock_);
  // Holds made before this run (by an earlier one, or from a shell) keep the launch's requests too.
  askWhatTheSandboxHolds();
  // At a terminal Ctrl-C never ends the program: the prompt cancels the line being typed with it,
  // and it stops what a command waits for. A script or a pipe ends at Ctrl-C, but in a move of
  // the clock.
  std::optional<CtrlCStopsWaits> ctrlC;
  if (input_->interactive()) ctrlC.emplace();
  auto app = UIApplication::sharedApplication();
  app->simulateLaunchWithOptions(nullptr);
  moveClockTo(time_->now() + kLaunchOverlaySeconds);
  launched_ = true;
  printScreen(false);
  while (!stop_) {
    ctrlCPressed.store(false);
    const auto line = input_->next();
    if (!line) {
      // Ctrl-D at the prompt ends the application as quit does.
      if (input_->interactive()) ok("the application ends");
      break;
    }
    bool secret = false;
    const std::string shown = shownLine(*line, &secret);
    input_->accept(*line, shown, secret);
    if (!execute(*line)) break;
  }
  app->simulateTerminate();
  settle();
  time_->runUntilIdle();
  return exitStatus_;
}

}  // namespace velnoria
