// The console's commands: one entry each, with its synopsis and help line, in the order `help`
// lists them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "main/console/ApplicationTime.h"
#include "main/console/OutsideApplications.h"
#include "main/console/PrintedText.h"
#include "main/console/SandboxSteering.h"
#include "main/console/SendBindings.h"
#include "main/console/SharedObjects.h"
#include "main/console/TouchCommands.h"
#include "main/console/VelnoriaConsole.h"
#include "masking/Secrets.h"
#include "member/ZjMemberIosAdapter.h"
#include "passport/LoginHelper.h"
#include "platform/core/ManualTime.h"
#include "platform/device/DeviceState.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/RemoteConfiguration.h"
#include "platform/services/SocialSharing.h"
#include "platform/services/WXApi.h"
#include "platform/store/StoreKit.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/ImageIO.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UIKit.h"
#include "service/ZjUtil.h"

namespace velnoria {
namespace {

// How long `await` and the sign-in of `user` wait in real time.
constexpr double kAwaitSeconds = 30;
// The sandbox's Wi-Fi, as ./run sets it.
constexpr const char* kWifiName = "Velnoria";
// Goes to DeviceState together with the network's name, and with Wi-Fi alone: setNetwork passes
// neither of them for the mobile network or for no network.
constexpr const char* kWifiAccessPoint = "02:00:00:00:00:01";

// Turns a typed word into the object a message receives, trying nil first, then the booleans, then
// numbers, then text. Quotes are already off when the word gets here, so "12" in quotes still
// becomes a number. With this order, 3 and 3.0 both give the integer 3, 0.5 gives a double, and
// anything commandNumber refuses, such as 0x10, stays a string.
Id argumentOf(const std::string& word) {
  if (word == "nil") return nullptr;
  if (word == "YES" || word == "true") return NSNumber::make(true);
  if (word == "NO" || word == "false") return NSNumber::make(false);
  if (auto v = commandNumber(word)) {
    // A whole number goes as an integer while it is below 9e15. That is under 2^53, so the double
    // holds it exactly and the cast cannot overflow; 1e16 stays a double.
    if (std::floor(*v) == *v && std::fabs(*v) < 9e15) return NSNumber::make(static_cast<long long>(*v));
    return NSNumber::make(*v);
  }
  return NSString::make(word);
}

// ---------------------------------------------------------------- the words a command reads as its own

bool isPoint(const std::string& word) { return pointIn(word).has_value(); }
bool isNumber(const std::string& word) { return commandNumber(word).has_value(); }
// A view or a field named by a number of the console's ("@N", "#TAG") or by a point.
bool isPlace(const std::string& word) { return isPoint(word) || namesANumberedView(word); }

using ReadsAsItsOwn = std::function<bool(const CommandLine&, std::size_t)>;

// The word after the name is one of the command's choices.
ReadsAsItsOwn choiceOf(std::vector<std::string> choices) {
  // The returned function owns its copy of the choices, as it outlives this call in the command
  // table. The position is tested before the word is looked at, so position 1 must exist when it
  // is asked about.
  return [choices = std::move(choices)](const CommandLine& line, std::size_t at) {
    return at == 1 && std::find(choices.begin(), choices.end(), line.words[1]) != choices.end();
  };
}

// A field named "@N" or "#TAG" (type, clear, return).
bool readsAField(const CommandLine& line, std::size_t at) { return at == 1 && namesANumberedView(line.words[1]); }

// The words of a touch: tap's and scroll's target, swipe's direction and target, drag's points and
// seconds, scroll's distance.
ReadsAsItsOwn touchWords(const std::string& name) {
  // A tap's word is read as a place when it is the whole target. In a line of three words or more
  // the target is a text with blanks, so a word of it that looks like "@2" is no view's number.
  if (name == "tap") return [](const CommandLine& l, std::size_t at) { return l.words.size() == 2 && isPlace(l.words[at]); };
  if (name == "swipe")
    return [](const CommandLine& l, std::size_t at) {
      // The direction is recognised in first place whatever follows it. The word after it is a
      // target's place when the line has exactly three words; a longer line names its target by a
      // text.
      if (at == 1) return l.words[1] == "left" || l.words[1] == "right" || l.words[1] == "up" || l.words[1] == "down";
      return l.words.size() == 3 && isPlace(l.words[at]);
    };
  // Words 1 and 2 are the drag's two points; a word from the third place on has to be a number,
  // the seconds.
  if (name == "drag") return [](const CommandLine& l, std::size_t at) { return at < 3 ? isPoint(l.words[at]) : isNumber(l.words[at]); };
  if (name == "scroll")
    return [](const CommandLine& l, std::size_t at) {
      // The last word is the distance and has the form of a point. In "scroll @2 DISTANCE",
      // position 2 is last and read as a point, while position 1 is read as a place; in "scroll
      // DISTANCE", position 1 is itself the last.
      return at + 1 == l.words.size() ? isPoint(l.words[at]) : l.words.size() == 3 && isPlace(l.words[at]);
    };
  // Any other touch, such as back, gets an empty function. Calling an empty std::function throws,
  // so it has to be tested before use.
  return nullptr;
}

// A field's name as an answer gives it: "@N" or "#TAG" is the console's.
std::string fieldName(const std::string& word) { return namesANumberedView(word) ? ownWords(word) : word; }

// ---------------------------------------------------------------- the screen and touches

void screen(Console& c, const CommandLine& line) {
  // ownWords wraps what the console itself says, and outsideText what the application or a server
  // supplied. Keep the two apart in new answers: expect tells a text found in the console's own
  // words from one the application showed.
  if (line.words.size() != 1) return c.fail(ownWords("usage: screen"));
  c.ok(ownWords("the screen, its views that take touches numbered"));
  c.printScreen(true);
}

// The console's clock as a touch moves it.
ClockMover clockOf(Console& c) {
  // Holds the console by reference, so it must not be kept beyond the command that asked for it.
  // Time passed this way is the application's: its timers run while a touch waits.
  return [&c](double seconds) { c.wait(seconds); };
}

// A touch command (tap, swipe, drag, scroll, back) as a console command.
ConsoleCommand consoleCommandOf(TouchCommand touch) {
  // The touch receives its words split and also everything after its name as one argument. For a
  // line "tap Sign in" the words are tap, Sign and in, and the argument is "Sign in", so a target
  // with blanks needs no quotes.
  auto run = [run = std::move(touch.run)](Console& c, const CommandLine& line) {
    const TouchReply reply = run(line.words, line.argumentAfter(1), clockOf(c));
    reply.ok ? c.ok(reply.shown) : c.fail(reply.shown);
  };
  // Made before the return below, which moves the name away. Braced values are evaluated from left
  // to right, so asking for touchWords in the last place there would pass a name already emptied.
  ReadsAsItsOwn own = touchWords(touch.name);
  // The null in fifth place is the test for a command that only looks: a touch has none, so it
  // counts as one that does something.
  return {std::move(touch.name), std::move(touch.synopsis), std::move(touch.help), std::move(run), nullptr, std::move(own)};
}

// A finger on the keyboard waits as one on the screen does for a screen on its way in or out:
// false, the command refused with what still runs and what was not done, when one still runs
// after the touches' bound.
bool transitionsEnded(Console& c, const std::string& notDone) {
  // An empty text means that nothing runs any more; otherwise it names what is still moving and
  // becomes the start of the refusal. The wait moves the application's clock, so the screen may
  // have changed when this returns.
  const std::string busy = letTransitionsEnd(clockOf(c));
  if (busy.empty()) return true;
  c.fail(busy + ": " + notDone);
  return false;
}

// A text input's text as shown (a secure field's one "*" a character).
std::string shownInputText(const std::shared_ptr<UIView>& input) {
  // The stars are counted in characters, not bytes: a password of two Chinese characters and two
  // digits is 8 bytes of UTF-8 and shows as 4 stars. A text view has no such masking here, and a
  // view that is neither kind reads as empty.
  if (auto field = cast<UITextField>(input))
    return field->isSecureTextEntry() ? std::string(platform::ui::decodeUtf8(field->text()).size(), '*') : field->text();
  if (auto view = cast<UITextView>(input)) return view->text();
  return {};
}

// The input named by the command's first argument, or an error reported.
std::shared_ptr<UIView> inputFor(Console& c, const std::string& name) {
  // The refusal is reported here, so a caller that gets null has to return without a second one.
  std::string error;
  auto input = c.textInputNamed(name, &error);
  if (!input) c.fail(error);
  return input;
}

// A finger on a field waits, as every touch does, for what moves or fades on its way there: the
// input once the animations on its path have ended, or null with the refusal reported.
std::shared_ptr<UIView> settledInput(Console& c, std::shared_ptr<UIView> input, const std::string& notDone) {
  // A null input was already refused by inputFor. It passes through silently, which lets the calls
  // be nested as settledInput(c, inputFor(...), ...) and still give one answer per command.
  if (!input) return nullptr;
  const std::string busy = letAnimationsOnViewEnd(input, clockOf(c));
  if (busy.empty()) return input;
  c.fail(busy + ": " + notDone);
  return nullptr;
}

// Waits for the screen, finds the field, waits for the field, types, then reads the field back for
// the answer. A failure at any of these steps gives its own refusal and leaves the later ones
// undone.
void type(Console& c, const CommandLine& line) {
  if (line.words.size() < 3) return c.fail(ownWords("usage: type FIELD TEXT | type FIELD +TEXT"));
  // The screen is let finish before the field is looked up. The wait runs timers, so a field found
  // beforehand could belong to a screen that has gone by the time the text is typed.
  if (!transitionsEnded(c, "nothing typed")) return;
  auto input = settledInput(c, inputFor(c, line.words[1]), "nothing typed");
  if (!input) return;
  // An empty text has to be given as "": that is a third word, so it passes the count above, and
  // argumentAfter takes its quotes off. The command then types nothing over the selected text, as
  // clear does.
  std::string text = line.argumentAfter(2);
  // The plus is looked for once the quotes are off, so +86 and "+86" both add 86 at the end. To
  // add a plus itself, double it: ++86 adds +86.
  const bool append = !text.empty() && text[0] == '+';
  if (append) text.erase(0, 1);
  bool typed = false;
  // Both kinds of input offer the same two simulated actions but are cast separately. `typed`
  // stays false when the input turns the text down, and also for a view that is neither kind, so
  // both end in the refusal below.
  if (auto field = cast<UITextField>(input)) typed = append ? field->simulateTyping(text) : field->simulateSelectAllAndType(text);
  else if (auto view = cast<UITextView>(input)) typed = append ? view->simulateTyping(text) : view->simulateSelectAllAndType(text);
  if (!typed) return c.fail(fieldName(line.words[1]) + ownWords(" takes no text now"));
  // The answer shows what the input holds now, not what was typed, so any change the field's own
  // handling made to the text is visible in it. A secure field shows stars here too.
  c.ok(fieldName(line.words[1]) + ownWords(" reads ") + quoted(outsideText(shownInputText(input))));
}

// Follows the path of type with an empty text typed over the selection, so the field sees a user's
// deletion rather than a text set from code.
void clear(Console& c, const CommandLine& line) {
  if (line.words.size() != 2) return c.fail(ownWords("usage: clear FIELD"));
  if (!transitionsEnded(c, "nothing cleared")) return;
  auto input = settledInput(c, inputFor(c, line.words[1]), "nothing cleared");
  if (!input) return;
  bool done = false;
  if (auto field = cast<UITextField>(input)) done = field->simulateSelectAllAndType("");
  else if (auto view = cast<UITextView>(input)) done = view->simulateSelectAllAndType("");
  if (!done) return c.fail(fieldName(line.words[1]) + ownWords(" takes no text now"));
  c.ok(fieldName(line.words[1]) + ownWords(" reads ") + quoted(outsideText(shownInputText(input))));
}

// With a field named, the keyboard is first brought to it; without one, the key goes to the input
// being edited. The named form waits for the field's own animations too, since it may need a
// finger on it.
void pressReturn(Console& c, const CommandLine& line) {
  if (line.words.size() > 2) return c.fail(ownWords("usage: return [FIELD]"));
  if (!transitionsEnded(c, "the return key not pressed")) return;
  std::shared_ptr<UIView> input;
  if (line.words.size() == 2) {
    input = settledInput(c, inputFor(c, line.words[1]), "the return key not pressed");
    if (!input) return;
    // A finger on the field first, when it is not the one being edited.
    if (!input->isFirstResponder() && !input->becomeFirstResponder())
      return c.fail(fieldName(line.words[1]) + ownWords(" cannot be edited now"));
  } else {
    // The input being edited already has the keyboard and needs no touch, so neither the wait for
    // its animations nor the change of first responder is made for it.
    input = c.editedTextInput();
    if (!input) return c.fail(ownWords("no text field is being edited (return FIELD names one)"));
  }
  const std::string name = line.words.size() == 2 ? fieldName(line.words[1]) : ownWords("the field");
  bool pressed = false;
  if (auto field = cast<UITextField>(input)) pressed = field->simulateReturnKey();
  else if (auto view = cast<UITextView>(input)) pressed = view->simulateReturnKey();
  // False from the simulated key means that the press had no effect in the input. That is a
  // refusal, so a script does not go on as if a form had been submitted.
  if (!pressed) return c.fail(ownWords("the keyboard's return key did nothing in ") + name);
  c.ok(ownWords("return pressed in ") + name);
}

// Draws into an image context, then writes that picture as a PNG. The window is checked before the
// context is opened, so this early return leaves no context behind.
void snapshot(Console& c, const CommandLine& line) {
  if (line.words.size() != 2) return c.fail(ownWords("usage: snapshot FILE.png"));
  const std::string& file = line.words[1];
  auto app = UIApplication::sharedApplication();
  if (!app->keyWindow()) return c.fail(ownWords("no window to draw"));
  // The screen as the platform composes it, at its scale: the shown windows' layer trees with
  // their texts, then the dimming and the alerts and action sheets shown, in the order shown.
  UIGraphicsBeginImageContextWithOptions(UIScreen::mainScreen()->bounds().size, true, UIScreen::mainScreen()->scale());
  // Declared outside the block so that the picture outlives the context it was drawn in. It stays
  // null when there is no context, which is caught after the context has been closed.
  std::shared_ptr<UIImage> picture;
  if (auto ctx = UIGraphicsGetCurrentContext()) {
    app->drawScreenInContext(*ctx);
    picture = UIGraphicsGetImageFromCurrentImageContext();
  }
  // Closes the context opened above whether or not anything was drawn. Do not put a return between
  // the two calls: the context would stay current, and later drawing would land in it.
  UIGraphicsEndImageContext();
  auto destination = CGImageDestination::createWithURL(file, kUTTypePNG, 1);
  if (!picture || !picture->CGImage() || !destination) return c.fail(ownWords("cannot draw the screen into ") + file);
  destination->addImage(picture->CGImage());
  // The file is complete only once the destination is finalized, so a path that cannot be written
  // may show up here and not where the destination was made.
  if (!destination->finalize()) return c.fail(ownWords("cannot write ") + file);
  c.ok(ownWords("snapshot: ") + file);
}

// ---------------------------------------------------------------- the handset

void setNetwork(Console& c, platform::device::NetworkKind kind) {
  using platform::device::DeviceState;
  using platform::device::NetworkKind;
  // The same choice decides two things: whether the setting goes into the settings file or lasts
  // for this run, and whether the answer ends with ", kept for later runs".
  const auto keep = c.keepsDeviceState() ? DeviceState::Keep::InFile : DeviceState::Keep::ThisRun;
  const bool written = kind == NetworkKind::WiFi ? DeviceState::setNetwork(kind, kWifiName, kWifiAccessPoint, keep)
                                                 : DeviceState::setNetwork(kind, std::nullopt, std::nullopt, keep);
  // The network counts as changed only if the call succeeded, and the refusal names the settings
  // path so that the user can see what was not writable.
  if (!written) return c.fail("cannot write " + DeviceState::settingsPath());
  const char* what = kind == NetworkKind::WiFi       ? "the handset is on Wi-Fi (Velnoria)"
                     : kind == NetworkKind::Cellular ? "the handset is on the mobile network"
                                                     : "the handset has no network";
  c.ok(ownWords(std::string(what) + (c.keepsDeviceState() ? ", kept for later runs" : "")));
}

void wifi(Console& c, const CommandLine& line) {
  using platform::device::NetworkKind;
  if (line.words.size() != 2 || (line.words[1] != "on" && line.words[1] != "off")) return c.fail(ownWords("usage: wifi on|off"));
  // Off means the mobile network, not a handset without any; "network none" is the command for
  // that.
  setNetwork(c, line.words[1] == "on" ? NetworkKind::WiFi : NetworkKind::Cellular);
}

void network(Console& c, const CommandLine& line) {
  const auto kind = line.words.size() == 2 ? platform::device::DeviceState::parseNetworkKind(line.words[1]) : std::nullopt;
  // `kind` is empty unless there are exactly two words, so words[1] is read only when it exists.
  // The three spellings are then checked again, which keeps the command to the words of its usage
  // line whatever else the parser takes.
  if (!kind || (line.words[1] != "wifi" && line.words[1] != "cellular" && line.words[1] != "none"))
    return c.fail(ownWords("usage: network wifi|cellular|none"));
  setNetwork(c, *kind);
}

void background(Console& c, const CommandLine& line) {
  if (line.words.size() != 1) return c.fail(ownWords("usage: background"));
  UIApplication::sharedApplication()->simulateEnterBackground();
  c.ok(ownWords("the application is in the background"));
}

void foreground(Console& c, const CommandLine& line) {
  if (line.words.size() != 1) return c.fail(ownWords("usage: foreground"));
  UIApplication::sharedApplication()->simulateEnterForeground();
  c.ok(ownWords("the application is active again"));
}

void config(Console& c, const CommandLine& line) {
  if (line.words.size() < 2) return c.fail(ownWords("usage: config NAME [VALUE]"));
  // Empty both when no value was given and when it was given as "". The count of words tells the
  // two apart: `config NAME` removes the parameter, while `config NAME ""` sets it to an empty
  // text. The answer masks the value by the parameter's name.
  const std::string value = line.argumentAfter(2);
  RemoteConfiguration::setParameter(line.words[1], line.words.size() > 2 ? std::optional<std::string>(value) : std::nullopt);
  c.ok(line.words.size() > 2
           ? ownWords("config ") + line.words[1] + ownWords(" = ") + quoted(masking::maskedValue(line.words[1], value))
           : ownWords("config ") + line.words[1] + ownWords(" removed"));
}

// ---------------------------------------------------------------- time

// The longest move of the clock that `wait` or `clock` makes (a long one takes minutes of real
// time, and a script cannot press Ctrl-C), and the words its refusals name it in.
constexpr double kLongestMoveSeconds = 366 * 86400.0;
// Shared by the refusals of wait and clock. The days are written out here, so a change of the
// limit above has to be made in both places. In seconds the limit is 366 * 86400 = 31622400, the
// figure that wait's refusal gives.
constexpr const char* kLongestMove = "the clock moves a year (366 days) at most";

// The answer is printed before the clock moves, so whatever the timers print on the way stands
// after it. A refusal is therefore possible only before the move begins.
void wait(Console& c, const CommandLine& line) {
  auto s = line.words.size() == 2 ? commandNumber(line.words[1]) : std::nullopt;
  // commandNumber has already turned away "inf" and "nan", so these comparisons are enough. Zero
  // passes, and so does a fraction such as 0.5.
  if (!s || *s < 0) return c.fail(ownWords("usage: wait SECONDS (0 to a year)"));
  if (*s > kLongestMoveSeconds)
    return c.fail(ownWords(std::string(kLongestMove) + ": wait takes " + std::to_string(std::lround(kLongestMoveSeconds)) +
                           " s at most"));
  // The seconds as typed: a number the command read.
  if (c.realtime()) c.ok(ownWords("waiting " + line.words[1] + " s of real time"));
  else c.ok(ownWords("the clock moves " + line.words[1] + " s on"));
  // Stopped by Ctrl-C, in real time too, the wait says so and goes on: its ok stands.
  c.wait(*s);
  c.closeMove();
}

void realtime(Console& c, const CommandLine& line) {
  if (line.words.size() != 2 || (line.words[1] != "on" && line.words[1] != "off"))
    return c.fail(ownWords("usage: realtime on|off"));
  const bool on = line.words[1] == "on";
  // Changes how later waits run as well: wait asks the console for this setting to choose its
  // answer, and the same wait then lasts in real time.
  c.setRealtime(on);
  c.ok(ownWords(on ? "the application's clock runs on from where it stands at the wall clock's pace (wait waits in real time)"
                   : "the application's clock moves only with wait and clock"));
}

void clock(Console& c, const CommandLine& line) {
  // The date and the time have to be two words; put together in quotes they are a single word, and
  // the command answers with its usage.
  const auto date = line.words.size() == 3 ? dateFromText(line.words[1] + " " + line.words[2]) : std::nullopt;
  if (!date) return c.fail(ownWords("usage: clock YYYY-MM-DD HH:MM[:SS]"));
  const double target = *date;
  const double now = c.time().now();
  // The clock may stand between two seconds while the date typed has whole ones. At 100.7 a target
  // of 100 is accepted, as 100 is not below floor(100.7), and is answered as there already; 99 is
  // refused.
  if (target < std::floor(now))
    return c.fail(ownWords("the clock does not go back: it reads " + dateText(now) + "; give a later time"));
  if (target - now > kLongestMoveSeconds)
    return c.fail(ownWords(std::string(kLongestMove) + ": it reads " + dateText(now) + "; give a time until " +
                           dateText(now + kLongestMoveSeconds)));
  c.ok(ownWords(target > now ? "the clock moves on to the time given" : "the clock is there already"));
  // Skipped when the target is the present second, where it can lie a fraction before the clock;
  // the clock is never asked to go back.
  if (target > now) c.moveClockTo(target);
  c.closeMove();
}

// ---------------------------------------------------------------- reaching objects

void send(Console& c, const CommandLine& line) {
  // Tested before the count of words, since `send ?` has two words and would otherwise get the
  // usage.
  if (line.words.size() == 2 && line.words[1] == "?") {
    c.ok(ownWords(std::to_string(sharedObjects().size()) + " shared objects"));
    for (const auto& entry : sharedObjects()) c.say(ownWords(entry.name + " (" + entry.className + ")"));
    return;
  }
  if (line.words.size() < 3) return c.fail(ownWords("usage: send OBJECT MESSAGE [ARG...] | send OBJECT ? | send ?"));
  std::string error;
  // Null comes with the reason in `error`, which is reported as it stands. The name may be a path,
  // OBJECT.MESSAGE..., followed through the answers, so listing or sending on such a path can
  // already send messages on the way.
  Id object = reachSharedObject(line.words[1], error);
  if (!object) return c.fail(error);
  if (line.words[2] == "?") {
    const auto lines = messagesOf(object);
    c.ok(line.words[1] + ownWords(": " + std::string(object->className()) + (lines.empty() ? ", which answers no message" : "")));
    for (const auto& l : lines) c.say(ownWords(l));
    return;
  }
  // Asked before sending so that a misspelt message is refused. Without this it could not be told
  // from a message whose answer is nil.
  if (!answersMessage(*object, line.words[2]))
    return c.fail(line.words[1] + ownWords(" does not answer ") + line.words[2] + ownWords(" (send ") + line.words[1] +
                  ownWords(" ? lists what it answers)"));
  std::vector<Id> args;
  // The arguments start at the fourth word and are converted one by one, so a text with blanks
  // needs quotes to arrive as one argument.
  for (std::size_t i = 3; i < line.words.size(); ++i) args.push_back(argumentOf(line.words[i]));
  // A push, presentation or dismissal that the platform refuses during the call makes it fail,
  // and is said once, here.
  Id answer;
  // The answer is stored through a reference to a local, so the message has to be sent before
  // refusalsDuring returns.
  const auto refused = c.refusalsDuring([&] { answer = sendMessage(object, line.words[2], args); });
  // A refusal by the platform outweighs the answer: even if the message returned one, the command
  // fails and names the first refusal.
  if (!refused.empty())
    return c.fail(line.words[1] + " " + line.words[2] + ownWords(": the platform refused to " + refused.front()));
  // An answer whose message's name is a secret word by the masking rule shows masked.
  c.ok(line.words[1] + " " + line.words[2] + ownWords(" => ") +
       (answer ? outsideText(masking::maskedValue(line.words[1] + "." + line.words[2], answer->description()))
               : ownWords("(nil)")));
}

// Hears the facade's sign-in and sign-out results for the console's `user` command.
class ConsoleMemberWaiter : public NSObject, public ZjMemberEvents {
  // One waiter is made for each `user` command, so a result that came for an earlier command
  // cannot be taken for this one's.
  VELNORIA_OBJECT(ConsoleMemberWaiter, NSObject)
 public:
  // Optional because 0 is a real result, the successful one: an empty value means that no answer
  // has come yet.
  std::optional<int> loginResult;
  std::optional<int> userInfoResult;
  bool loggedOut = false;
  void onLoginResult(int result) override { loginResult = result; }
  void onUserInfoResult(int result) override { userInfoResult = result; }
  // Any sign-out counts, whatever its result and type, as the command needs to know only that it
  // has ended.
  void onLogoutResultLogoutType(int, int) override { loggedOut = true; }
};

// The sandbox's demo accounts: a member, and a user without membership who may try.
constexpr const char* kConsoleMemberName = "vip_member";
constexpr const char* kConsoleMemberPassword = "vip123456";
constexpr const char* kConsoleTrialName = "free_user";
constexpr const char* kConsoleTrialPassword = "free123456";

// Signs out whoever is signed in, then signs the chosen account in, then waits for the user
// information. Each wait can end in four ways: answered, stopped by Ctrl-C, timed out, or held by
// the sandbox. A held answer gives an ok that says so, since the request itself was made.
void user(Console& c, const CommandLine& line) {
  const std::string kind = line.words.size() == 2 ? line.words[1] : "";
  if (kind != "member" && kind != "trial" && kind != "none") return c.fail(ownWords("usage: user member|trial|none"));
  auto member = ZjMemberIosAdapter::instance();
  auto helper = LoginHelper::sharedInstance();
  auto waiter = std::make_shared<ConsoleMemberWaiter>();
  member->addObserver(waiter);
  // Takes the waiter off on every way out of the command, of which there are many. It is declared
  // after the waiter, so it is destroyed first, while the pointer it passes is still valid.
  struct Unobserve {
    std::shared_ptr<ZjMemberIosAdapter> member;
    const ZjMemberEvents* waiter;
    ~Unobserve() { member->removeObserver(waiter); }
  } unobserve{member, waiter.get()};
  // The login helper signs in and out as the screens have it do, and tells its observers. An
  // answer that the sandbox holds is not waited for: the command says what it asked and ends.
  bool signOutHeld = false;
  if (member->isLogined()) {
    helper->logout();
    const auto end = c.waitUntil([&] { return waiter->loggedOut; }, kAwaitSeconds);
    if (end == Console::WaitEnd::Stopped) return c.failStoppedByCtrlC();
    if (end == Console::WaitEnd::TimedOut) return c.fail(ownWords("no answer to the sign-out"));
    // A held sign-out is remembered and not answered at once, because for a member or trial
    // account the sign-in is still asked for; the helper can keep it until the sign-out has ended.
    signOutHeld = end == Console::WaitEnd::Held;
  }
  if (kind == "none")
    return c.ok(ownWords(signOutHeld ? "signing out: the sandbox holds the sign-out's answer" : "signed out"));
  // Checked after the case of none, so `user none` succeeds even where the member service was
  // never started.
  if (!member->hasCore()) return c.fail(ownWords("the member service is not started"));
  const bool asMember = kind == "member";
  helper->loginWithUserNamePassword(asMember ? kConsoleMemberName : kConsoleTrialName,
                                    asMember ? kConsoleMemberPassword : kConsoleTrialPassword);
  const auto signedIn = c.waitUntil([&] { return waiter->loginResult.has_value(); }, kAwaitSeconds);
  // The order of these tests matters: the result is read further down without a check, which is
  // right only because every end without an answer has returned by then.
  if (signedIn == Console::WaitEnd::Stopped) return c.failStoppedByCtrlC();
  if (signedIn == Console::WaitEnd::Held)
    return c.ok(ownWords(helper->waitsForSignOut()
                             ? "signing in once the sign-out has ended: the sandbox holds the sign-out's answer"
                             : "signing in: the sandbox holds the sign-in's answer"));
  if (signedIn == Console::WaitEnd::TimedOut) return c.fail(ownWords("no answer to the sign-in"));
  if (*waiter->loginResult != 0)
    return c.fail(ownWords("sign-in failed: ") + outsideText(member->statusMessageWith(*waiter->loginResult)));
  // The helper asks for the user information; the screens hear it through the helper.
  const auto informed = c.waitUntil([&] { return waiter->userInfoResult.has_value(); }, kAwaitSeconds);
  if (informed == Console::WaitEnd::Stopped) return c.failStoppedByCtrlC();
  // Put together after the wait, as three answers share it: held, timed out and complete. The
  // session goes in masked, and a missing one is masked as an empty text.
  const std::string said = "signed in: user " + ZjUtil::trasnUInt64ToString(member->userId()) + ", session " +
                           masking::maskedSecret(member->sessionId().value_or(""));
  if (informed == Console::WaitEnd::Held) return c.ok(ownWords(said + "; the sandbox holds the user information's answer"));
  if (informed == Console::WaitEnd::TimedOut) return c.fail(ownWords(said + ", but no answer to the user information"));
  c.ok(ownWords(said));
}

// ---------------------------------------------------------------- the outside world

void store(Console& c, const CommandLine& line) {
  const auto& words = line.words;
  auto queue = SKPaymentQueue::defaultQueue();
  const std::string what = words.size() > 1 ? words[1] : "";
  // A `list` with more words does not match here. It runs on as an unknown action and ends in the
  // usage.
  if (what == "list" && words.size() == 2) {
    const auto transactions = queue->transactions();
    const auto n = transactions->count();
    c.ok(ownWords(n == 0 ? "store: no transaction" : "store: " + std::to_string(n) + (n == 1 ? " transaction" : " transactions")));
    for (const auto& t : *transactions) c.say(ownWords("store: ") + outsideText(t->description()));
    return;
  }
  const std::string usage = ownWords("usage: store list | approve [ID] | fail CODE [ID] | defer [ID]");
  std::int64_t code = 0;
  if (what == "fail") {
    const auto parsed = words.size() >= 3 ? commandNumber(words[2]) : std::nullopt;
    // The code must be whole: 2 passes, 2.5 does not. The store's error codes are not checked
    // against a list, so any whole number goes to the queue.
    if (!parsed || std::floor(*parsed) != *parsed) return c.fail(usage);
    code = static_cast<std::int64_t>(*parsed);
  }
  // The code takes a place before the ID, which moves the ID on by one: it is word 3 in "store
  // fail 2 ID" and word 2 in "store approve ID". One word more than that is an error; one fewer
  // leaves the choice to the queue, which takes the oldest waiting.
  const std::size_t idAt = what == "fail" ? 3 : 2;
  if (words.size() > idAt + 1) return c.fail(usage);
  const auto id = words.size() == idAt + 1 ? std::optional<std::string>(words[idAt]) : std::nullopt;
  std::shared_ptr<SKPaymentTransaction> acted;
  if (what == "approve") acted = queue->approveTransaction(id);
  else if (what == "defer") acted = queue->deferTransaction(id);
  else if (what == "fail") acted = queue->failTransactionWithCode(code, id);
  else return c.fail(usage);
  // Null means that nothing was acted on. The refusal differs for a named transaction and for none
  // named, so a mistyped ID is not taken for an empty queue.
  if (!acted) return c.fail(id ? ownWords("no waiting transaction ") + *id : ownWords("no transaction waits for the buyer"));
  c.ok(ownWords("store: ") + outsideText(acted->description()));
}

void await(Console& c, const CommandLine& line) {
  const std::string text = line.argumentAfter(1);
  // An empty text has to be refused: find reports it in any string, so the wait would succeed at
  // once.
  if (text.empty()) return c.fail(ownWords("usage: await TEXT"));
  const auto shows = c.waitUntil(
      [&] {
        // A toast or a screen that the last command or this wait brought counts as shown, as it
        // does for expect, however short-lived.
        std::string shown = c.screenText() + c.lastCommandShowed() + c.shownSoFar();
        // Read again at every look, as transactions come and go while the wait lasts. The lines
        // have the "store: " start that `store list` prints, so the text of a line seen there can
        // be awaited.
        const auto transactions = SKPaymentQueue::defaultQueue()->transactions();
        for (const auto& t : *transactions) shown += "store: " + t->description() + "\n";
        // These two texts are fixed: "wechat: payment waits" and "alipay: payment waits" can be
        // awaited as they stand, and are there while at least one such payment waits.
        if (WXApi::waitingPayments() > 0) shown += "wechat: payment waits\n";
        if (AlipaySDK::defaultService()->waitingPayments() > 0) shown += "alipay: payment waits\n";
        return shown.find(text) != std::string::npos;
      },
      kAwaitSeconds);
  if (shows == Console::WaitEnd::Stopped) return c.failStoppedByCtrlC();
  // Here a held answer is a failure, unlike in `user`: the text was asked for and is not there,
  // and the message tells the reader to look at the sandbox and not at the application.
  if (shows == Console::WaitEnd::Held)
    return c.fail(quoted(text) + ownWords(" does not show, and the sandbox holds answers still to come"));
  if (shows == Console::WaitEnd::TimedOut)
    return c.fail(quoted(text) + ownWords(" did not show within " + std::to_string(static_cast<int>(kAwaitSeconds)) + " s"));
  c.ok(quoted(text) + ownWords(" shows"));
}

void share(Console& c, const CommandLine& line) {
  const std::string what = line.words.size() == 2 ? line.words[1] : "";
  // With the word checked here, the last branch of the choice below can only be "fail".
  if (what != "ok" && what != "cancel" && what != "fail") return c.fail(ownWords("usage: share ok|cancel|fail"));
  const auto outcome = what == "ok"       ? SocialSharing::Outcome::Ok
                       : what == "cancel" ? SocialSharing::Outcome::Cancel
                                          : SocialSharing::Outcome::Fail;
  if (!SocialSharing::completeShare(outcome)) return c.fail(ownWords("no share waits for its outcome"));
  c.ok(ownWords("share: " + what));
}

void outside(Console& c, const CommandLine& line) {
  if (line.words.size() == 1) {
    c.ok(ownWords("the forms of the outside command"));
    std::string forms = outsideForms();
    // Drops the last character without a test, so outsideForms has to return a text that is not
    // empty and ends with its line break.
    forms.pop_back();
    return c.say(ownWords(forms));
  }
  bool failed = false;
  // The command's own name is left out, so the words passed start with the application's. `failed`
  // comes back by reference, and the text returned is the answer in both cases.
  const std::string said = answerOutsideApplication(std::vector<std::string>(line.words.begin() + 1, line.words.end()), failed);
  if (failed) return c.fail(said);
  c.ok(said);
}

void sandbox(Console& c, const CommandLine& line) {
  if (!c.sandboxControl()) return c.fail(ownWords("no sandbox to steer: VELNORIA_SANDBOX_CONTROL_URL is not set (./run sets it)"));
  // The whole line goes to the control, its name included, since expect-request uses the same
  // function for its own lines. The result is not const because its text is cut in place below.
  auto steered = c.sandboxControl()(line);
  if (steered.listing) {
    // A long list comes in pieces, each printed as it is read, after the result line.
    std::string why;
    // The control calls the first function for the result line and the second for each piece, so a
    // long list is never held whole. If it fails, the reason is printed as the command's refusal.
    if (!steered.listing([&](const std::string& head) { c.ok(head); }, [&](std::string&& piece) { c.say(piece); }, why))
      c.fail(why);
    return;
  }
  // Unset means that the line said nothing about holding, and the console's state stays as it was.
  if (steered.holding) c.setSandboxHolds(*steered.holding);
  // The first line of the text is the result, the rest is printed under it. From "ok\na\nb" the
  // break is at 2, the head is "ok", and erasing 3 characters leaves "a\nb". A text without a
  // break is all head, and nothing more is printed.
  const auto firstBreak = steered.text.find('\n');
  const std::string head = steered.text.substr(0, firstBreak);
  if (!steered.ok) c.fail(head);
  else c.ok(head);
  if (firstBreak != std::string::npos) {
    // Erased in place and not copied, as the rest can be long. The head was copied out before
    // this.
    steered.text.erase(0, firstBreak + 1);
    c.say(steered.text);
  }
}

// ---------------------------------------------------------------- expectations

void expect(Console& c, const CommandLine& line) {
  const std::string text = line.argumentAfter(1);
  if (text.empty()) return c.fail(ownWords("usage: expect TEXT"));
  // The screen is asked first, so a text that is both there and shown in passing is answered as on
  // the screen; the two answers tell a script's reader which it was.
  if (c.screenText().find(text) != std::string::npos) return c.ok(quoted(text) + ownWords(" is on the screen"));
  if (c.lastCommandShowed().find(text) != std::string::npos)
    return c.ok(quoted(text) + ownWords(" showed during the last command"));
  std::string failed = ownWords("expect ") + quoted(text) + ownWords(": not on the screen, nor shown during the last command");
  // The words as they were printed, masked as they were and as every secret typed since.
  if (const std::string said = c.ownWordsHolding(text); !said.empty())
    failed += ownWords("; it stood only in the console's own words: ") + quoted(said);
  // An expectation that is not met goes through failExpectation, while a line without a text is an
  // ordinary refusal with the usage. The other expect commands keep the same split.
  c.failExpectation(failed);
}

// The opposite of expect: neither on the screen nor shown during the last command.
void expectNot(Console& c, const CommandLine& line) {
  // Looks in the same two places as expect, and the first hit decides the message. A toast that
  // came and went during the last command fails this one but passes expect-gone.
  const std::string text = line.argumentAfter(1);
  if (text.empty()) return c.fail(ownWords("usage: expect-not TEXT"));
  if (c.screenText().find(text) != std::string::npos)
    return c.failExpectation(ownWords("expect-not ") + quoted(text) + ownWords(": it is on the screen"));
  if (c.lastCommandShowed().find(text) != std::string::npos)
    return c.failExpectation(ownWords("expect-not ") + quoted(text) + ownWords(": it showed during the last command"));
  c.ok(quoted(text) + ownWords(" is not on the screen"));
}

// Not on the screen now, whatever the last command showed.
void expectGone(Console& c, const CommandLine& line) {
  const std::string text = line.argumentAfter(1);
  if (text.empty()) return c.fail(ownWords("usage: expect-gone TEXT"));
  // What the last command showed is left out on purpose, so this suits a text that had to appear
  // and then leave.
  if (c.screenText().find(text) == std::string::npos) return c.ok(quoted(text) + ownWords(" is not on the screen now"));
  c.failExpectation(ownWords("expect-gone ") + quoted(text) + ownWords(": it is on the screen"));
}

void expectRequest(Console& c, const CommandLine& line) {
  if (line.words.size() < 2) return c.fail(ownWords("usage: " + expectRequestSynopsis()));
  if (!c.sandboxControl()) return c.fail(ownWords("no sandbox to ask: VELNORIA_SANDBOX_CONTROL_URL is not set (./run sets it)"));
  const auto steered = c.sandboxControl()(line);
  // The control decides whether the request was received and words the answer; this command only
  // turns a no into a failed expectation.
  if (steered.ok) return c.ok(steered.text);
  c.failExpectation(ownWords("expect-request: ") + steered.text);
}

void help(Console& c, const CommandLine& line) {
  if (line.words.size() > 2) return c.fail(ownWords("usage: help [COMMAND]"));
  std::vector<ConsoleCommand> shown;
  for (const auto& command : c.commands())
    if (line.words.size() == 1 || command.name == line.words[1]) shown.push_back(command);
  // With no name given the whole table is shown, so an empty list means a name that matched
  // nothing, and words[1] exists here.
  if (shown.empty()) return c.fail(ownWords("no command ") + quoted(line.words[1]));
  c.ok(ownWords(line.words.size() == 1 ? "the commands" : "the command " + line.words[1]));
  std::string text = commandsHelp(shown);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  c.say(ownWords(text));
}

// ---------------------------------------------------------------- what only looks

bool always(const CommandLine&) { return true; }
// `send ?` and `send OBJECT ?` list what can be sent.
bool sendOnlyLooks(const CommandLine& line) {
  // A question mark further on is an argument: "send OBJECT MESSAGE ?" has four words, sends the
  // message, and so counts as doing something.
  return (line.words.size() == 2 || line.words.size() == 3) && line.words.back() == "?";
}
// The other forms change a transaction. A command that only looks leaves standing what the last
// acting command showed, so `store list` can come between a tap and its expect.
bool storeOnlyLooks(const CommandLine& line) { return line.words.size() == 2 && line.words[1] == "list"; }
// `outside` alone lists the forms.
bool outsideOnlyLooks(const CommandLine& line) { return line.words.size() == 1; }

}  // namespace

std::vector<ConsoleCommand> standardCommands() {
  // The values of an entry go by position: name, synopsis, help, what runs it, the test for lines
  // that only look, and the test for words it reads as its own. The last two may be left out. quit
  // has nothing to run, so it has to be dealt with before an entry's function is called.
  std::vector<ConsoleCommand> commands = {
      {"screen", "screen", "prints the screen and numbers each view that takes touches (@1, @2, ...)", screen, always},
      {"type", "type FIELD TEXT | type FIELD +TEXT",
       "selects the text of the field with that placeholder (or a text shown over it, #TAG, @N) and types TEXT over "
       "it; +TEXT types at its end; a secure field's text is echoed masked; a screen on its way in or out gets "
       "there first (1.4 s at most), as for every touch",
       type, nullptr, readsAField},
      {"clear", "clear FIELD", "selects the field's text and deletes it, once a screen on its way in or out has got there",
       clear, nullptr, readsAField},
      {"return", "return [FIELD]",
       "the keyboard's return key in the field being edited (or in FIELD), once a screen on its way in or out has got "
       "there",
       pressReturn, nullptr, readsAField},
      {"wifi", "wifi on | wifi off", "the handset on Wi-Fi, or on the mobile network", wifi, nullptr, choiceOf({"on", "off"})},
      {"network", "network wifi|cellular|none", "the handset on Wi-Fi, on the mobile network, or without a network",
       network, nullptr, choiceOf({"wifi", "cellular", "none"})},
      {"background", "background", "the home button: the application goes to the background", background},
      {"foreground", "foreground", "back to the application", foreground},
      {"wait", "wait SECONDS",
       "the application's clock moves on (a year at most), its timers and the native SDKs' timers firing in order; a "
       "long move says "
       "where it got to, Ctrl-C stops it (in real time after realtime on)",
       wait, nullptr, [](const CommandLine& l, std::size_t at) { return at == 1 && isNumber(l.words[1]); }},
      {"realtime", "realtime on | realtime off",
       "the application's clock runs on from where it stands at the wall clock's pace, without jumping to the wall's "
       "date (for work measured in real time, such as the speed test), or moves only with wait and clock",
       realtime, nullptr, choiceOf({"on", "off"})},
      {"clock", "clock YYYY-MM-DD HH:MM[:SS]",
       "moves the application's clock on to that date and time (never back, a year at most); a long move says where it "
       "got to, Ctrl-C stops it",
       clock, nullptr,
       [](const CommandLine& l, std::size_t) { return l.words.size() == 3 && dateFromText(l.words[1] + " " + l.words[2]); }},
      {"snapshot", "snapshot FILE.png", "draws the screen, alerts included, into a PNG file", snapshot, always},
      {"config", "config NAME [VALUE]",
       "sets (or removes) a remote-configuration parameter, such as the pay switch 3.2.0_switch", config},
      {"send", "send OBJECT MESSAGE [ARG...]",
       "sends a message by name to a shared object (OBJECT.MESSAGE... follows answers) and prints the answer; "
       "send ? lists the objects, send OBJECT ? its messages",
       send, sendOnlyLooks},
      {"user", "user member | user trial | user none",
       "signs in as the sandbox's member vip_member or its user without membership free_user, or signs out", user,
       nullptr, choiceOf({"member", "trial", "none"})},
      {"store", "store list | approve [ID] | fail CODE [ID] | defer [ID]",
       "plays the buyer at the platform store: lists the transactions not finished, approves, fails (0 unknown, 2 "
       "cancelled, 3 invalid) or defers one (the oldest waiting by default)",
       store, storeOnlyLooks,
       [](const CommandLine& l, std::size_t at) {
         // In "store fail 2 ID" the words fail and 2 are the command's own and the ID is not.
         // After approve or defer, word 2 is an ID and is not claimed even if it is a number.
         return at == 1 ? choiceOf({"list", "approve", "fail", "defer"})(l, at) : at == 2 && l.words[1] == "fail" && isNumber(l.words[2]);
       }},
      {"await", "await TEXT",
       "waits (30 s of real time at most) until the screen (or, as for expect, what the application showed during "
       "the last command or the wait), the store's transactions or a waiting channel payment show TEXT",
       await},
      {"share", "share ok | share cancel | share fail", "plays the social application the oldest waiting share went to",
       share, nullptr, choiceOf({"ok", "cancel", "fail"})},
      {"outside", "outside APP authorise [ACCOUNT] | refuse | cancel | ...",
       "plays the user of WeChat, Weibo, QQ, Alipay or Xiaomi answering an authorisation or payment (outside alone "
       "lists the forms)",
       outside, outsideOnlyLooks},
      {"sandbox", "sandbox ...",
       "steers the sandbox: its line state, queued replies and failures, held answers, the requests it received, the "
       "codes it sent (sandbox help lists the forms)",
       sandbox, sandboxLineOnlyLooks},
      {"expect", "expect TEXT",
       "the screen shows TEXT, or the application showed it during the last command that did something (a screen, a "
       "toast, an opened URL; not the console's own words); in a script, the run ends with status 1 if not",
       expect, always},
      {"expect-not", "expect-not TEXT",
       "the screen does not show TEXT, nor did the last command; in a script, the run ends with status 1 if either did",
       expectNot, always},
      {"expect-gone", "expect-gone TEXT",
       "the screen does not show TEXT now, whatever the last command showed; in a script, the run ends with status 1 "
       "if it does",
       expectGone, always},
      {"expect-request", expectRequestSynopsis(),
       "the sandbox received a request of TARGET (with that query, form or JSON field, a nested one by its dotted "
       "name, or a multipart form's part: NAME.filename, NAME.type, NAME.size, NAME for a text part); in a script, "
       "the run ends with status 1 if not",
       expectRequest, always},
      {"help", "help [COMMAND]", "lists the commands", help, always},
      {"quit", "quit", "ends the application (as the platform ends it)", nullptr},
  };
  // The touches follow the screen, in the order their file gives them.
  std::vector<ConsoleCommand> touches;
  for (auto& touch : touchCommands()) touches.push_back(consoleCommandOf(std::move(touch)));
  // Put in at position 1, right behind screen, so screen has to stay the first entry of the table.
  // The move iterators hand the entries over without copying their texts and functions.
  commands.insert(commands.begin() + 1, std::make_move_iterator(touches.begin()), std::make_move_iterator(touches.end()));
  return commands;
}

}  // namespace velnoria
