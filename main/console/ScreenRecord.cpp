#include "main/console/ScreenRecord.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

#include "main/AppDelegate.h"
#include "main/console/ApplicationTime.h"
#include "main/console/PrintedText.h"
#include "main/console/TouchCommands.h"
#include "masking/Secrets.h"
#include "platform/core/NSURL.h"
#include "platform/store/StoreKit.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/UIKit.h"

namespace velnoria {

namespace {

std::shared_ptr<AppDelegate> appDelegate() { return cast<AppDelegate>(UIApplication::sharedApplication()->delegate()); }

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

// The application on the handset that opens a URL, by its scheme (the URL's own, an outside text).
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
  return ownWords(scheme.empty() ? "no application" : "the application of \"") + (scheme.empty() ? "" : outsideText(scheme) + ownWords("\""));
}

// While one lives, the texts a view's description quotes are marked as texts from outside: each on
// one line, but an alert's title and message, which may have several.
class QuotedFromOutside {
 public:
  QuotedFromOutside()
      : quoting_([](const std::string& text, bool lines) { return "'" + (lines ? outsideLines(text) : outsideText(text)) + "'"; }) {}

 private:
  UIDescriptionQuoting quoting_;
};

}  // namespace

ScreenRecord::ScreenRecord(std::ostream& out) : out_(out) {}

ScreenRecord::~ScreenRecord() {
  if (screenChangesToken_ != 0) platform::ui::stopObservingScreenChanges(screenChangesToken_);
  if (time_) time_->setAfterEachTask(nullptr);
}

void ScreenRecord::watch(ApplicationTime& time) {
  time_ = &time;
  screenChangesToken_ = platform::ui::observeScreenChanges([this](const platform::ui::ScreenChange& change) { hear(change); });
  time.setAfterEachTask([this] { endOfTurn(); });
}

void ScreenRecord::beginCommand(bool onlyLooks) {
  shown_.clear();
  said_.clear();
  commandLooks_ = onlyLooks;
  reported_ = false;
  commandRuns_ = true;
  mayHaveChanged_ = true;
}

void ScreenRecord::endCommandRun() {
  commandRuns_ = false;
  mayHaveChanged_ = true;
}

void ScreenRecord::endCommand(bool onlyLookedOrRefused) {
  // A command that only looked, or was refused, leaves the record of the last one that did
  // something, with what appeared during it added.
  if (onlyLookedOrRefused) {
    lastShown_ += shown_;
  } else {
    lastShown_ = std::move(shown_);
    lastSaid_ = std::move(said_);
  }
  shown_.clear();
  said_.clear();
}

std::string ScreenRecord::ownWordsHolding(const std::string& text) const {
  const auto at = text.empty() ? std::string::npos : lastSaid_.find(text);
  if (at == std::string::npos) return {};
  const auto start = lastSaid_.rfind('\n', at);
  const auto from = start == std::string::npos ? 0 : start + 1;
  const auto end = lastSaid_.find('\n', at);
  return lastSaid_.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

void ScreenRecord::keepSaid(const std::string& text) {
  // As printed: a later expectation quotes these words while another line runs.
  if (!commandLooks_) said_ += printedText(text, secrets_, typed_);
}

void ScreenRecord::printNow(const std::string& text) {
  // No control character of a text that came from outside (a server's answer shown in a toast, a
  // target the sandbox holds) reaches the terminal: each shows as its escape, but the line end.
  out_ << printedText(text, secrets_, typed_);
  out_.flush();
}

void ScreenRecord::print(const std::string& text) {
  // What a command brings comes after its result line.
  if (commandRuns_ && !reported_) beforeResult_ += text;
  else printNow(text);
}

void ScreenRecord::show(const std::string& shown, const std::string& printed) {
  shown_ += shown;
  print(printed);
}

void ScreenRecord::showEvent(const std::string& head, const std::string& what, const std::string& tail,
                             const std::string& hint) {
  shown_ += head + what + tail + "\n";
  const std::string line = ownWords(head) + outsideText(what) + ownWords(tail + " (") + hint + ownWords(")") + "\n";
  keepSaid(line);
  print(line);
}

void ScreenRecord::result(const std::string& line) {
  reported_ = true;
  keepSaid(line + "\n");
  printNow(line + "\n" + beforeResult_);
  beforeResult_.clear();
}

void ScreenRecord::say(const std::string& line) {
  // Without a copy of the line once the result line is out, but for the words of a command that
  // did something: a look's may be a request log of tens of megabytes.
  keepSaid(line);
  keepSaid("\n");
  print(line);
  print("\n");
}

void ScreenRecord::progress(const std::string& line) {
  keepSaid(line + "\n");
  printNow(line + "\n");
}

std::string ScreenRecord::screenText() const {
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
  s << UIApplication::sharedApplication()->visibleTreeDescription(leavesTheScreen);
  return s.str();
}

std::vector<std::string> ScreenRecord::refusalsDuring(const std::function<void()>& call) {
  std::vector<std::string> refusals;
  std::vector<std::string>* const outer = std::exchange(takenRefusals_, &refusals);
  call();
  takenRefusals_ = outer;
  return refusals;
}

std::string ScreenRecord::printedScreenText() const {
  const QuotedFromOutside quoting;
  return ownWords(screenText());
}

void ScreenRecord::printScreen(bool numbered) {
  lastScreen_ = screenText();
  lastShape_ = screenShape();
  // The screen as asked for is what stands now, not something shown on the way.
  print(printedScreenText());
  if (!numbered) return;
  const QuotedFromOutside quoting;
  for (const auto& numbered : numberedTouchTargets()) say(ownWords(numbered));
}

void ScreenRecord::printScreenIfChanged() {
  std::string screen = screenText();
  if (screen == lastScreen_) return;
  lastScreen_ = std::move(screen);
  lastShape_ = screenShape();
  show(lastScreen_, printedScreenText());
}

void ScreenRecord::reportOpened() {
  auto app = UIApplication::sharedApplication();
  const auto& opened = app->openedURLs();
  for (; openedSeen_ < opened.size(); ++openedSeen_) {
    const std::string& url = opened[openedSeen_];
    const bool opens = app->canOpenURL(NSURL::URLWithString(url));
    showEvent("opened: ", masking::maskedText(url), "", opens ? openerOf(url) : ownWords("no application on the handset opens it"));
  }
  const auto& calls = app->offeredCalls();
  for (; callsSeen_ < calls.size(); ++callsSeen_) showEvent("opened: ", calls[callsSeen_], "", ownWords("the phone, a call offered"));
  // The store's purchases waiting for the buyer, once each, as the buyer's answer is the console's.
  if (auto store = SKPaymentQueue::defaultQueueIfMade()) {
    const auto transactions = store->transactions();
    for (const auto& item : *transactions) {
      const auto t = cast<SKPaymentTransaction>(item);
      if (!t || t->transactionState() != SKPaymentTransactionStatePurchasing ||
          !storeWaitsSeen_.insert(t->transactionIdentifier()).second)
        continue;
      showEvent("store: ", t->transactionIdentifier() + " " + (t->payment() ? t->payment()->productIdentifier() : ""),
                " waits for the buyer", ownWords("store approve | store fail CODE | store defer"));
    }
  }
}

void ScreenRecord::hear(const platform::ui::ScreenChange& change) {
  using platform::ui::ScreenChangeKind;
  switch (change.kind) {
    case ScreenChangeKind::ToastShown:
      if (auto toast = cast<ToastView>(change.view)) {
        reportOpened();
        toasts_.push_back({toast, toast->text()});
        show("toast: " + toast->text() + "\n", ownWords("toast: ") + outsideLines(toast->text()) + "\n");
      }
      return;
    case ScreenChangeKind::ToastGone: {
      auto it = std::find_if(toasts_.begin(), toasts_.end(),
                             [&](const ShownToast& t) { return t.view.lock() == change.view; });
      if (it == toasts_.end()) return;
      reportOpened();
      show("toast gone: " + it->text + "\n", ownWords("toast gone: ") + outsideLines(it->text) + "\n");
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
      // The screen is looked at when the turn that made the change ends and the views it marked
      // for layout are laid out, as the handset draws it (endOfTurn).
      screenHeard_ = true;
      return;
    case ScreenChangeKind::Refused:
      // Nothing changed. A command that asked for the step says so in its answer; any other
      // refusal (of a step the application took) is printed as it comes, in the platform's words.
      if (takenRefusals_) {
        takenRefusals_->push_back(change.refusal);
        return;
      }
      reportOpened();
      show("refused: " + change.refusal + "\n", ownWords("refused: " + change.refusal) + "\n");
      return;
  }
}

void ScreenRecord::endOfTurn() {
  reportOpened();
  // The handset draws a change once it has laid out what the change marked for layout: the
  // screen is looked at after the layout pass (a later end of a turn).
  if (!screenHeard_ || UIView::awaitsLayoutPass()) return;
  screenHeard_ = false;
  lookAtScreen();
}

void ScreenRecord::lookAtScreen() {
  if (!launched_) return;
  const std::string shape = screenShape();
  if (shape == lastShape_) return;
  lastShape_ = shape;
  const std::string screen = screenText();
  if (screen == lastScreen_) return;
  lastScreen_ = screen;
  show(screen, printedScreenText());
}

void ScreenRecord::observe() {
  endOfTurn();
  // As the handset draws it: once the layout pass has run (the next look looks).
  if (UIView::awaitsLayoutPass()) return;
  // Other changes (a view shown or hidden, a fade ended) come by main-queue work or by a
  // command's own touches and moves: the screen is looked at once that work has run.
  const std::uint64_t ran = time_ ? time_->tasksRun() : 0;
  if (ran == tasksSeen_ && !mayHaveChanged_) return;
  tasksSeen_ = ran;
  mayHaveChanged_ = false;
  lookAtScreen();
}

}  // namespace velnoria
