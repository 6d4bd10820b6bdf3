#include "main/console/VelnoriaConsole.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "foundation/ZJReachabilityHelper.h"
#include "main/AppDelegate.h"
#include "main/LocationTracker.h"
#include "main/RemindMemberRenewManager.h"
#include "main/console/OutsideApplications.h"
#include "main/console/TouchCommands.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "platform/core/Dispatch.h"
#include "platform/core/LogSecrets.h"
#include "platform/core/ManualTime.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/NSURL.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/device/DeviceState.h"
#include "platform/net/CurlEngine.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/SocialSharing.h"
#include "platform/store/StoreKit.h"
#include "platform/services/RemoteConfiguration.h"
#include "platform/services/WXApi.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/ImageIO.h"
#include "platform/ui/UIKit.h"
#include "portal/JVCoreService.h"
#include "portal/VZBandWidthOperateRequest.h"
#include "service/ZjUtil.h"

namespace velnoria {

namespace {

// How long a turn waits in real time for the requests in flight (a sandbox that never answers).
constexpr double kSettleBound = 30;
constexpr double kLaunchOverlaySeconds = 3.5;

std::shared_ptr<AppDelegate> appDelegate() { return cast<AppDelegate>(UIApplication::sharedApplication()->delegate()); }

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

Id argumentOf(const std::string& word) {
  if (word == "nil") return nullptr;
  if (word == "YES" || word == "true") return NSNumber::make(true);
  if (word == "NO" || word == "false") return NSNumber::make(false);
  if (auto v = number(word)) {
    if (std::floor(*v) == *v && std::fabs(*v) < 9e15) return NSNumber::make(static_cast<long long>(*v));
    return NSNumber::make(*v);
  }
  return NSString::make(word);
}

}  // namespace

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

Console::Console(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
Console::~Console() = default;

void Console::install() {
  setApplicationRunLoop([this](int, char**) { return run(); });
}

void Console::settle() {
  auto& engine = platform::net::CurlEngine::instance();
  const double deadline = platform::monotonicSeconds() + kSettleBound;
  for (;;) {
    platform::runReadyUntilIdle();
    if (engine.activeCount() == 0) {
      platform::runReadyUntilIdle();
      if (engine.activeCount() == 0) return;
    }
    if (platform::monotonicSeconds() > deadline) {
      out_ << "error: requests still unanswered after " << kSettleBound << " s\n";
      return;
    }
    platform::waitForMainWork(0.02);
  }
}

void Console::wait(double seconds) { platform::moveClockTo(*clock_, clock_->now() + seconds, [this] { settle(); }); }

std::string Console::screenText() const {
  std::ostringstream s;
  if (auto delegate = appDelegate(); delegate && delegate->rootVC()) {
    auto root = delegate->rootVC();
    const auto& states = root->recentScreenStates();
    s << "== state " << (states.empty() ? 0 : states.back());
    if (root->dialView) s << ", dial " << static_cast<long long>(root->dialView->state());
    s << ", " << root->currentBW << " / " << root->maxBW << " Mbit/s";
    if (root->isUpdated) s << ", sped up";
    if (root->tryTimer) s << ", trial " << root->trytime << " s left";
    s << " ==\n";
  }
  s << UIApplication::sharedApplication()->visibleTreeDescription();
  return s.str();
}

void Console::printScreenIfChanged() {
  const std::string screen = screenText();
  if (screen == lastScreen_) return;
  lastScreen_ = screen;
  out_ << screen;
  out_.flush();
}

void Console::error(const std::string& message) {
  out_ << "error: " << message << "\n";
  out_.flush();
}

void Console::snapshot(const std::string& file) {
  auto app = UIApplication::sharedApplication();
  if (!app->keyWindow()) return error("no window to draw");
  // The screen (its windows, then the alerts shown), texts included, at the screen's scale.
  UIGraphicsBeginImageContextWithOptions(UIScreen::mainScreen()->bounds().size, true, UIScreen::mainScreen()->scale());
  std::shared_ptr<UIImage> picture;
  if (auto ctx = UIGraphicsGetCurrentContext()) {
    app->drawScreenInContext(*ctx);
    picture = UIGraphicsGetImageFromCurrentImageContext();
  }
  UIGraphicsEndImageContext();
  auto destination = CGImageDestination::createWithURL(file, kUTTypePNG, 1);
  if (!picture || !picture->CGImage() || !destination) return error("cannot draw the screen into " + file);
  destination->addImage(picture->CGImage());
  if (!destination->finalize()) return error("cannot write " + file);
  out_ << "snapshot: " << file << "\n";
}

namespace {

// Hears the facade's sign-in and sign-out results for the console's `user` command.
class ConsoleMemberWaiter : public NSObject {
  VELNORIA_OBJECT(ConsoleMemberWaiter, NSObject)
 public:
  std::optional<int> loginResult;
  std::optional<int> userInfoResult;
  bool loggedOut = false;
  void onLoginResult(int result) { loginResult = result; }
  void onUserInfoResult(int result) { userInfoResult = result; }
  void onLogoutResult(int, int) { loggedOut = true; }
  static void registerMethods(platform::MethodTable<ConsoleMemberWaiter>& t) {
    t.method(ZjMemberEvents::onLoginResult, &ConsoleMemberWaiter::onLoginResult);
    t.method(ZjMemberEvents::onUserInfoResult, &ConsoleMemberWaiter::onUserInfoResult);
    t.method(ZjMemberEvents::onLogoutResultLogoutType, &ConsoleMemberWaiter::onLogoutResult);
  }
};

// The sandbox's demo accounts: a member, and a user without membership who may try.
constexpr const char* kConsoleMemberName = "vip_member";
constexpr const char* kConsoleMemberPassword = "vip123456";
constexpr const char* kConsoleTrialName = "free_user";
constexpr const char* kConsoleTrialPassword = "free123456";

}  // namespace

void Console::setUser(const std::string& kind) {
  auto member = ZjMemberIosAdapter::instance();
  auto helper = LoginHelper::sharedInstance();
  auto waiter = std::make_shared<ConsoleMemberWaiter>();
  member->addObserver(waiter);
  // The core answers on its own thread; its results come through the main queue.
  auto waitFor = [&](const std::function<bool()>& done) {
    const double deadline = platform::monotonicSeconds() + kSettleBound;
    while (!done() && platform::monotonicSeconds() < deadline) {
      platform::runReadyUntilIdle();
      if (!done()) platform::waitForMainWork(0.02);
    }
    return done();
  };
  // The login helper signs in and out as the screens have it do, and tells its observers.
  if (member->isLogined()) {
    helper->logout();
    if (!waitFor([&] { return waiter->loggedOut; })) out_ << "error: no answer to the sign-out\n";
  }
  if (kind != "none") {
    const bool asMember = kind == "member";
    if (!member->hasCore()) {
      out_ << "error: the member service is not started\n";
    } else {
      helper->loginWithUserNamePassword(asMember ? kConsoleMemberName : kConsoleTrialName,
                                        asMember ? kConsoleMemberPassword : kConsoleTrialPassword);
      if (!waitFor([&] { return waiter->loginResult.has_value(); })) {
        out_ << "error: no answer to the sign-in\n";
      } else if (*waiter->loginResult != 0) {
        out_ << "error: sign-in failed: " << member->statusMessageWith(*waiter->loginResult) << "\n";
      } else {
        out_ << "signed in: user " << ZjUtil::trasnUInt64ToString(member->userId()) << ", session "
             << platform::log::maskedSecret(member->sessionId().value_or("")) << "\n";
        // The helper asks for the user information; the screens hear it through the helper.
        if (!waitFor([&] { return waiter->userInfoResult.has_value(); }))
          out_ << "error: no answer to the user information\n";
      }
    }
  }
  member->removeObserver(waiter);
}

Id Console::sharedObjectNamed(const std::string& name) const {
  if (name == "app" || name == "application") return UIApplication::sharedApplication();
  if (name == "delegate" || name == "AppDelegate") return UIApplication::sharedApplication()->delegate();
  if (name == "root" || name == "rootVC" || name == "RootViewController") {
    auto d = appDelegate();
    return d ? d->rootVC() : nullptr;
  }
  if (name == "member" || name == "ZjMemberIosAdapter") return ZjMemberIosAdapter::instance();
  if (name == "login" || name == "LoginHelper") return LoginHelper::sharedInstance();
  if (name == "portal" || name == "VZBandWidthOperateRequest") return VZBandWidthOperateRequest::sharedInstance();
  if (name == "renew" || name == "RemindMemberRenewManager") return RemindMemberRenewManager::sharedInstance();
  if (name == "location" || name == "LocationTracker") return LocationTracker::sharedInstance();
  if (name == "core" || name == "JVCoreService") return JVCoreService::sharedService();
  if (name == "reachability" || name == "ZJReachabilityHelper") return ZJReachabilityHelper::sharedInstance();
  return nullptr;
}

void Console::send(const std::vector<std::string>& words) {
  if (words.size() < 3) return error("usage: send OBJECT MESSAGE [ARG...]");
  Id object = sharedObjectNamed(words[1]);
  if (!object) return error("no shared object named " + words[1]);
  if (!object->methodSignatureForSelector(words[2])) return error(words[1] + " does not answer " + words[2]);
  std::vector<Id> args;
  for (std::size_t i = 3; i < words.size(); ++i) args.push_back(argumentOf(words[i]));
  Id answer = object->performSelector(words[2], args);
  out_ << "=> " << (answer ? answer->description() : std::string("(nil)")) << "\n";
}

void Console::store(const std::vector<std::string>& words) {
  auto queue = SKPaymentQueue::defaultQueue();
  const std::string what = words.size() > 1 ? words[1] : "";
  if (what == "list" && words.size() == 2) {
    const auto transactions = queue->transactions();
    if (transactions->count() == 0) out_ << "store: no transaction\n";
    for (const auto& t : *transactions) out_ << "store: " << t->description() << "\n";
    return;
  }
  const char* usage = "usage: store list | approve [ID] | fail CODE [ID] | defer [ID]";
  std::int64_t code = 0;
  if (what == "fail") {
    const auto parsed = words.size() >= 3 ? number(words[2]) : std::nullopt;
    if (!parsed || std::floor(*parsed) != *parsed) return error(usage);
    code = static_cast<std::int64_t>(*parsed);
  }
  const std::size_t idAt = what == "fail" ? 3 : 2;
  if (words.size() > idAt + 1) return error(usage);
  const auto id = words.size() == idAt + 1 ? std::optional<std::string>(words[idAt]) : std::nullopt;
  std::shared_ptr<SKPaymentTransaction> acted;
  if (what == "approve") acted = queue->approveTransaction(id);
  else if (what == "defer") acted = queue->deferTransaction(id);
  else if (what == "fail") acted = queue->failTransactionWithCode(code, id);
  else return error(usage);
  if (!acted) return error(id ? "no waiting transaction " + *id : "no transaction waits for the buyer");
  out_ << "store: " << acted->description() << "\n";
}

bool Console::awaitText(const std::string& text) {
  const double deadline = platform::monotonicSeconds() + kSettleBound;
  for (;;) {
    settle();
    std::string shown = screenText();
    const auto transactions = SKPaymentQueue::defaultQueue()->transactions();
    for (const auto& t : *transactions) shown += "store: " + t->description() + "\n";
    if (WXApi::waitingPayments() > 0) shown += "wechat: payment waits\n";
    if (AlipaySDK::defaultService()->waitingPayments() > 0) shown += "alipay: payment waits\n";
    if (shown.find(text) != std::string::npos) return true;
    if (platform::monotonicSeconds() > deadline) return false;
    platform::waitForMainWork(0.02);
  }
}

bool Console::execute(const std::string& rawLine) {
  const std::string line = trim(rawLine);
  if (line.empty() || line[0] == '#') return true;
  const auto words = splitCommandLine(line);
  if (words.empty()) return true;
  const std::string& cmd = words[0];
  auto app = UIApplication::sharedApplication();
  auto rest = [&](std::size_t from) {
    std::string r;
    for (std::size_t i = from; i < words.size(); ++i) r += (i > from ? " " : "") + words[i];
    return r;
  };
  if (cmd == "quit" || cmd == "exit") return false;
  if (cmd == "screen") {
    lastScreen_ = screenText();
    out_ << lastScreen_;
    for (const auto& numbered : numberedTouchTargets()) out_ << numbered << "\n";
    out_.flush();
    return true;
  }
  for (const auto& command : touchCommands()) {
    if (command.name != cmd) continue;
    const auto reply = command.run(words, rest(1), [this](double seconds) { wait(seconds); });
    if (reply.ok) out_ << "ok: " << reply.text << "\n";
    else error(reply.text);
    settle();
    printScreenIfChanged();
    return true;
  }
  if (cmd == "type") {
    if (words.size() < 3) {
      error("usage: type FIELD TEXT");
    } else {
      std::shared_ptr<UITextField> field;
      for (const auto& target : touchTargets()) {
        auto f = cast<UITextField>(target.view);
        if (f && (f->placeholder() == words[1] || "#" + std::to_string(f->tag()) == words[1])) field = f;
      }
      if (!field) error("no text field \"" + words[1] + "\"");
      else if (!field->simulateTyping(rest(2))) error("the field takes no text");
    }
  } else if (cmd == "wifi") {
    using platform::device::NetworkKind;
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) error("usage: wifi on|off");
    else if (words[1] == "on") (void)platform::device::DeviceState::setNetwork(NetworkKind::WiFi, "Velnoria", "02:00:00:00:00:01");
    else (void)platform::device::DeviceState::setNetwork(NetworkKind::Cellular);
    // The reachability monitor looks on its own queue and posts on the main queue.
    settle();
  } else if (cmd == "background") {
    app->simulateEnterBackground();
  } else if (cmd == "foreground") {
    app->simulateEnterForeground();
  } else if (cmd == "wait") {
    auto s = words.size() == 2 ? number(words[1]) : std::nullopt;
    if (!s || *s < 0) error("usage: wait SECONDS");
    else wait(*s);
  } else if (cmd == "snapshot") {
    if (words.size() != 2) error("usage: snapshot FILE.png");
    else snapshot(words[1]);
  } else if (cmd == "config") {
    if (words.size() < 2) error("usage: config NAME [VALUE]");
    else RemoteConfiguration::setParameter(words[1], words.size() > 2 ? std::optional<std::string>(rest(2)) : std::nullopt);
  } else if (cmd == "clock") {
    auto formatter = std::make_shared<NSDateFormatter>();
    formatter->setDateFormat(words.size() == 3 && words[2].size() > 5 ? "yyyy-MM-dd HH:mm:ss" : "yyyy-MM-dd HH:mm");
    auto date = words.size() == 3 ? formatter->dateFromString(words[1] + " " + words[2]) : nullptr;
    if (!date) error("usage: clock YYYY-MM-DD HH:MM[:SS]");
    else if (date->timeIntervalSince1970() < clock_->now()) clock_->set(date->timeIntervalSince1970());
    else wait(date->timeIntervalSince1970() - clock_->now());
  } else if (cmd == "send") {
    send(words);
  } else if (cmd == "user") {
    if (words.size() != 2 || (words[1] != "member" && words[1] != "trial" && words[1] != "none"))
      error("usage: user member|trial|none");
    else setUser(words[1]);
  } else if (cmd == "store") {
    store(words);
  } else if (cmd == "await") {
    if (words.size() < 2) error("usage: await TEXT");
    else if (!awaitText(rest(1))) error("\"" + rest(1) + "\" did not show");
  } else if (cmd == "share") {
    // The share waiting longest ends as the target application says.
    const std::string what = words.size() == 2 ? words[1] : "";
    if (what != "ok" && what != "cancel" && what != "fail") {
      error("usage: share ok|cancel|fail");
    } else {
      const auto outcome = what == "ok"       ? SocialSharing::Outcome::Ok
                           : what == "cancel" ? SocialSharing::Outcome::Cancel
                                              : SocialSharing::Outcome::Fail;
      if (!SocialSharing::completeShare(outcome)) error("no share waits for its outcome");
      else out_ << "share: " << what << "\n";
    }
  } else if (cmd == "outside") {
    bool failed = false;
    const std::string said = answerOutsideApplication(std::vector<std::string>(words.begin() + 1, words.end()), failed);
    if (failed) error(said);
    else out_ << said << "\n";
  } else if (cmd == "sandbox") {
    if (!sandbox_) error("no sandbox to steer");
    else out_ << sandbox_(std::vector<std::string>(words.begin() + 1, words.end())) << "\n";
  } else {
    error("unknown command \"" + cmd + "\"");
    return true;
  }
  settle();
  printScreenIfChanged();
  return true;
}

int Console::run() {
  platform::ManualTime time(platform::Clock::current().now());
  clock_ = time.sharedClock();
  auto app = UIApplication::sharedApplication();
  app->simulateLaunchWithOptions(nullptr);
  // The launch overlay's 3 seconds pass before the first command.
  wait(kLaunchOverlaySeconds);
  printScreenIfChanged();
  for (std::string line; std::getline(in_, line);) {
    if (!execute(line)) break;
  }
  app->simulateTerminate();
  settle();
  time.runUntilIdle();
  return 0;
}

}  // namespace velnoria
