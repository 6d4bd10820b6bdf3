#include "main/console/TouchCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "main/console/PrintedText.h"
#include "main/console/VelnoriaConsole.h"
#include "platform/ui/UIKit.h"
#include "platform/ui/UIFinger.h"
#include "platform/ui/UITouchDelivery.h"

namespace velnoria {

TouchReply::TouchReply(bool ok, std::string said) : ok(ok), text(withoutMarks(said)), shown(std::move(said)) {}

std::optional<CGPoint> pointIn(const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  auto x = commandNumber(text.substr(0, comma)), y = commandNumber(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return CGPoint{*x, *y};
}

bool namesANumberedView(const std::string& word) {
  return word.size() > 1 && (word[0] == '@' || word[0] == '#') && commandNumber(word.substr(1));
}

namespace {

using namespace platform::ui;

std::string pointText(CGPoint p) {
  char buf[64];
  // Adding 0 makes -0 (an offset or a difference of equal values) print as 0.
  std::snprintf(buf, sizeof buf, "%g,%g", p.x + 0.0, p.y + 0.0);
  return buf;
}

std::string letFingerLand(const std::string& target, const ClockMover& wait);

// Walks the shown views a finger could reach, back to front: the shown windows in the order
// they joined, each tree depth first. Views that are hidden, faded out or take no touches are
// left out with everything inside them, and so is the screen a transition under way takes away.
void walkReachable(const std::shared_ptr<UIView>& view, const std::function<void(const std::shared_ptr<UIView>&)>& visit) {
  if (!view || view->isHidden() || view->alpha() < 0.01 || !view->isUserInteractionEnabled() || leavesTheScreen(*view))
    return;
  visit(view);
  const auto subviews = view->subviews();
  for (const auto& sub : subviews) walkReachable(sub, visit);
}

void walkScreen(const std::function<void(const std::shared_ptr<UIView>&)>& visit) {
  for (const auto& window : UIApplication::sharedApplication()->windows())
    if (!window->isHidden()) walkReachable(window, visit);
}

// Every shown view, including those that take no touches themselves (labels), inside views a
// finger can reach.
void walkShown(const std::function<void(const std::shared_ptr<UIView>&)>& visit) {
  walkScreen([&](const std::shared_ptr<UIView>& view) {
    visit(view);
    for (const auto& sub : view->subviews())
      if (!sub->isUserInteractionEnabled() && !sub->isHidden() && sub->alpha() >= 0.01 && !leavesTheScreen(*sub)) {
        std::function<void(const std::shared_ptr<UIView>&)> inner = [&](const std::shared_ptr<UIView>& v) {
          visit(v);
          for (const auto& s : v->subviews())
            if (!s->isHidden() && s->alpha() >= 0.01 && !leavesTheScreen(*s)) inner(s);
        };
        inner(sub);
      }
  });
}

template <typename Recognizer>
bool hasRecognizer(const UIView& view) {
  for (const auto& r : view.gestureRecognizers())
    if (cast<Recognizer>(r) && r->isEnabled()) return true;
  return false;
}

bool isScrollArea(const std::shared_ptr<UIView>& view) {
  auto scroll = cast<UIScrollView>(view);
  if (!scroll || !scroll->isScrollEnabled()) return false;
  const CGSize content = scroll->contentSize(), seen = scroll->bounds().size;
  return content.width > seen.width || content.height > seen.height;
}

// What a view answers, as `screen` marks it; empty for a view that answers nothing.
std::string answersOf(const std::shared_ptr<UIView>& view) {
  std::vector<std::string> kinds;
  if (cast<UITextField>(view)) kinds.push_back("field");
  else if (auto text = cast<UITextView>(view); text && text->isEditable()) kinds.push_back("field");
  else if (cast<UIButton>(view)) kinds.push_back("button");
  else if (cast<UISwitch>(view)) kinds.push_back("switch");
  else if (cast<UISegmentedControl>(view)) kinds.push_back("segments");
  else if (cast<UIControl>(view)) kinds.push_back("control");
  if (auto cell = cast<UITableViewCell>(view); cell && tableOfCell(cell)) kinds.push_back("row");
  if (hasRecognizer<UITapGestureRecognizer>(*view)) kinds.push_back(cast<UILabel>(view) ? "link" : "tap");
  if (hasRecognizer<UISwipeGestureRecognizer>(*view)) kinds.push_back("swipe");
  if (hasRecognizer<UIPanGestureRecognizer>(*view)) kinds.push_back("drag");
  if (isScrollArea(view)) kinds.push_back("scroll area");
  std::string out;
  for (const auto& k : kinds) out += (out.empty() ? "" : ", ") + k;
  return out;
}

// The view that takes a tap on `view`: the view itself or the nearest view above it that
// answers taps (a control, a tap recogniser, a table's row).
std::shared_ptr<UIView> tapAnswerer(const std::shared_ptr<UIView>& view) {
  for (auto v = view; v; v = v->superview()) {
    if (cast<UIControl>(v) || hasRecognizer<UITapGestureRecognizer>(*v)) return v;
    if (auto cell = cast<UITableViewCell>(v); cell && tableOfCell(cell)) return v;
  }
  return nullptr;
}

// The text a view shows to a finger: a button's title (or its picture's name when it has no
// title), a label's text.
std::string shownText(const std::shared_ptr<UIView>& view) {
  if (auto button = cast<UIButton>(view)) {
    if (!button->currentTitle().empty()) return button->currentTitle();
    for (const auto& image : {button->currentImage(), button->currentBackgroundImage()})
      if (image && !image->name().empty()) return image->name();
    return {};
  }
  if (auto label = cast<UILabel>(view)) return label->text();
  return {};
}

// Where a part of a label's text shows, in the label's coordinates: the line that holds it,
// measured with the label's font and placed by its alignment (lines share the height evenly).
std::optional<CGPoint> partOfLabel(const UILabel& label, const std::string& part) {
  const auto lines = label.displayedLines();
  if (lines.empty()) return std::nullopt;
  const CGRect b = label.bounds();
  const CGFloat lineHeight = b.size.height / static_cast<CGFloat>(lines.size());
  const NSAttributedString::Attributes font{{NSFontAttributeName, label.font()}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto at = lines[i].find(part);
    if (at == std::string::npos) continue;
    const CGFloat lineWidth = NSStringDrawing::sizeWithAttributes(lines[i], font).width;
    const CGFloat before = NSStringDrawing::sizeWithAttributes(lines[i].substr(0, at), font).width;
    const CGFloat width = NSStringDrawing::sizeWithAttributes(part, font).width;
    CGFloat x0 = 0;
    if (label.textAlignment() == NSTextAlignmentCenter) x0 = (b.size.width - lineWidth) / 2;
    else if (label.textAlignment() == NSTextAlignmentRight) x0 = b.size.width - lineWidth;
    const CGFloat x = std::min(b.size.width - 1, std::max<CGFloat>(0, x0 + before + width / 2));
    return CGPoint{b.origin.x + x, b.origin.y + lineHeight * (static_cast<CGFloat>(i) + 0.5)};
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- parts drawn by their views

// How a refusal names an alert or action sheet: `the alert "TITLE"` (its message when it has
// no title).
std::string alertName(const UIModalAlert& alert) {
  const auto* view = dynamic_cast<const UIAlertView*>(&alert);
  const std::string& text = alert.title().empty() && view ? view->message() : alert.title();
  return std::string(dynamic_cast<const UIActionSheet*>(&alert) ? "the action sheet" : "the alert") +
         (text.empty() ? "" : " " + quoted(outsideText(text)));
}

// What covers a view, as a refusal names it.
std::string coverName(const std::shared_ptr<UIView>& cover) {
  if (auto alert = cast<UIModalAlert>(cover)) return alertName(*alert);
  return cover->className();
}

// " (the finger lands on the alert ...)" when the alert shown takes a touch at the point, else "".
std::string landsOnAlert(CGPoint point) {
  auto alert = cast<UIModalAlert>(hitTestScreenPoint(point));
  return alert ? " (the finger lands on " + alertName(*alert) + ")" : "";
}

// The buttons of the alert or action sheet shown, in their order.
std::vector<TouchTarget> alertButtons(const std::shared_ptr<UIModalAlert>& alert) {
  std::vector<TouchTarget> out;
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  for (std::int64_t i = 0; i < alert->numberOfButtons(); ++i) {
    const CGRect frame = alert->buttonFrameOnScreen(i, screen);
    const std::string title = alert->buttonTitleAtIndex(i);
    out.push_back({alert, "button", CGPoint{CGRectGetMidX(frame), CGRectGetMidY(frame)},
                   "<" + std::string(alert->className()) + ": title = " + UIDescriptionQuote(alert->title()) +
                       "; button = " + UIDescriptionQuote(title) + ">",
                   std::nullopt});
  }
  return out;
}

// The name a finger uses for a part of a navigation bar: its words, else its picture's name.
std::string barPartName(const UINavigationBar::TouchablePart& part) {
  if (!part.title.empty() || !part.item) return part.title;
  auto image = part.item->image();
  return image ? image->name() : std::string();
}

// A part of a navigation bar as a target: touched at its centre on the screen.
TouchTarget barPartTarget(const std::shared_ptr<UINavigationBar>& bar, const UINavigationBar::TouchablePart& part) {
  std::string said = !part.item ? "back = " + UIDescriptionQuote(part.title)
                     : part.title.empty() ? "item image = " + UIDescriptionQuote(barPartName(part))
                                          : "item = " + UIDescriptionQuote(part.title);
  if (part.item && !part.item->isEnabled()) said += " (disabled)";
  return {bar, "button", bar->convertPointToView({CGRectGetMidX(part.frame), CGRectGetMidY(part.frame)}, nullptr),
          "<" + std::string(bar->className()) + ": " + said + ">", std::nullopt};
}

// What a navigation bar draws of its own for a finger (the back button, items without a view)
// and no view covers, as targets.
void addBarParts(const std::shared_ptr<UINavigationBar>& bar, const std::shared_ptr<UIEvent>& aimed,
                 std::vector<TouchTarget>& out) {
  for (const auto& part : bar->touchableParts()) {
    TouchTarget target = barPartTarget(bar, part);
    if (!coveringViewAt(bar, *target.point, aimed)) out.push_back(std::move(target));
  }
}

// A view a command names, and the screen point to touch it at.
struct Aim {
  std::shared_ptr<UIView> view;  // what must be reached (null for a bare point)
  CGPoint point{};
  std::string error;
  std::shared_ptr<UIView> cover;  // what is in front of it there, when that refuses it
};

// Touches a view at its shown centre (or at `inView`, a point of the view), after scrolling it
// into sight: the point, or why it cannot be touched, what covers it judged as the screen stands
// once the animations under way have ended. Under an alert or action sheet a finger scrolls
// nothing, so the view is refused as it stands.
Aim aimAt(const std::shared_ptr<UIView>& view, const std::string& name, std::optional<CGPoint> inView = std::nullopt,
          std::shared_ptr<UIView> reach = nullptr) {
  Aim aim;
  aim.view = reach ? reach : view;
  if (auto alert = UIModalAlert::topmostAlert()) {
    aim.error = name + " is covered by " + alertName(*alert);
    return aim;
  }
  auto whole = tapAnswerer(view);
  scrollIntoView(cast<UITableViewCell>(whole) ? whole : view);
  if (inView) {
    aim.point = view->convertPointToView(*inView, nullptr);
  } else if (auto centre = visibleCentreOnScreen(*view)) {
    aim.point = *centre;
  } else {
    aim.error = name + " is not on the screen";
    return aim;
  }
  aim.cover = coveringViewAt(aim.view, aim.point, UIEvent::aimedAtRest());
  if (aim.cover) aim.error = name + " is covered by " + coverName(aim.cover);
  return aim;
}

// A part a view draws of its own, touched where it is.
Aim aimAtPart(const TouchTarget& target, const std::string& name) {
  Aim aim;
  aim.view = target.view;
  aim.point = *target.point;
  aim.cover = coveringViewAt(aim.view, aim.point, UIEvent::aimedAtRest());
  if (aim.cover) aim.error = name + " is covered by " + coverName(aim.cover);
  return aim;
}

// The button of the alert or action sheet shown with that title.
std::optional<Aim> alertButtonNamed(const std::string& what) {
  auto alert = UIModalAlert::topmostAlert();
  if (!alert) return std::nullopt;
  const auto buttons = alertButtons(alert);
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (alert->buttonTitleAtIndex(static_cast<std::int64_t>(i)) == what) return aimAtPart(buttons[i], what);
  return std::nullopt;
}

// The first shown view of a tree, depth first, that shows exactly `what`.
std::shared_ptr<UIView> viewShowing(const std::shared_ptr<UIView>& view, const std::string& what) {
  if (view->isHidden() || view->alpha() < 0.01) return nullptr;
  if (shownText(view) == what) return view;
  for (const auto& sub : view->subviews())
    if (auto found = viewShowing(sub, what)) return found;
  return nullptr;
}

// A view inside a row of a table on screen that shows `what`, looked for as a finger looks: each
// table that scrolls (the frontmost first) is scrolled through its rows a screen at a time from
// the top, its data source giving the rows that come in. The table stays where the row shows; a
// table without it goes back to where it was. Null when no row shows the text.
std::shared_ptr<UIView> scrollToRowShowing(const std::string& what) {
  std::vector<std::shared_ptr<UITableView>> tables;
  walkScreen([&](const std::shared_ptr<UIView>& v) {
    if (auto table = cast<UITableView>(v); table && table->isScrollEnabled()) tables.push_back(table);
  });
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
    UITableView& table = **it;
    const CGPoint start = table.contentOffset();
    const CGSize seen = table.bounds().size;
    if (seen.width <= 0 || seen.height <= 0) continue;
    for (CGFloat top = -table.contentInset().top;; top += seen.height) {
      table.scrollRectToVisibleAnimated(CGRectMake(start.x, top, seen.width, seen.height), false);
      table.layoutIfNeeded();
      for (const auto& cell : table.visibleCells())
        if (auto found = viewShowing(cell, what)) return found;
      if (top + seen.height >= table.contentSize().height + table.contentInset().bottom) break;
    }
    table.setContentOffset(start);
    table.layoutIfNeeded();
  }
  return nullptr;
}

// The view named by a command's argument: @N, #TAG, or the text it shows (a title, a label's
// text, a row's text; frontmost first, views that answer taps before those that do not; then a
// link: part of a label's text; then a row out of sight, scrolled to). Null with an error when
// none matches. A finger aims as the screen stands once the animations under way have ended, and
// waits for the animations on its path before it lands.
Aim aimAtRest(const std::string& what) {
  Aim none;
  none.error = ownWords("nothing to tap matches ") + quoted(what);
  if (what.empty()) return none;
  if (what[0] == '@') {
    const auto targets = touchTargets();
    auto n = commandNumber(what.substr(1));
    if (!n || *n < 1 || *n > static_cast<double>(targets.size()) || std::floor(*n) != *n) return none;
    const TouchTarget& target = targets[static_cast<std::size_t>(*n) - 1];
    if (target.point) return aimAtPart(target, what);
    return aimAt(target.view, what, target.reach);
  }
  if (what[0] == '#') {
    auto n = commandNumber(what.substr(1));
    if (!n || std::floor(*n) != *n) return none;
    std::shared_ptr<UIView> found;
    walkShown([&](const std::shared_ptr<UIView>& v) {
      if (v->tag() == static_cast<std::int64_t>(*n) && (!found || (!tapAnswerer(found) && tapAnswerer(v)))) found = v;
    });
    return found ? aimAt(found, what) : none;
  }
  if (auto button = alertButtonNamed(what)) return *button;
  std::shared_ptr<UIView> exact, exactAnswering, link;
  std::optional<TouchTarget> barPart;
  walkShown([&](const std::shared_ptr<UIView>& v) {
    if (auto bar = cast<UINavigationBar>(v))
      for (const auto& part : bar->touchableParts())
        if (barPartName(part) == what) barPart = barPartTarget(bar, part);
    const std::string shown = shownText(v);
    if (shown.empty()) return;
    if (shown == what) {
      exact = v;  // the last found is the frontmost
      if (tapAnswerer(v)) exactAnswering = v;
    } else if (cast<UILabel>(v) && shown.find(what) != std::string::npos) {
      link = v;
    }
  });
  if (exactAnswering) return aimAt(exactAnswering, what);
  if (barPart) return aimAtPart(*barPart, what);
  if (link) {
    auto label = cast<UILabel>(link);
    if (auto at = partOfLabel(*label, what)) return aimAt(link, what, at, link->superview() ? link->superview() : link);
  }
  if (exact) return aimAt(exact, what);
  // A finger cannot scroll a table under a shown alert, so no row out of sight is looked for.
  if (UIModalAlert::topmostAlert()) return none;
  if (auto row = scrollToRowShowing(what)) return aimAt(row, what);
  return none;
}

// Whether a view is on its way out: an animation block under way moves a subview of it that takes
// touches out of sight or fades it out (a side bar sliding its drawer away and fading its
// backdrop, a panel sliding down off its page), as before a completion takes the view away.
// Subviews that take no touch (pictures pulsing, a toast) make no view leave.
bool isLeaving(const UIView& view) {
  for (const auto& sub : view.subviews()) {
    if (sub->isHidden() || !sub->isUserInteractionEnabled() || !sub->animationHoldsTouches()) continue;
    if (sub->alpha() < 0.01 || !visibleCentreOnScreen(*sub)) return true;
  }
  return false;
}

// The view on its way out that holds `view` (it or a view above it), or null.
std::shared_ptr<UIView> leavingHolder(const std::shared_ptr<UIView>& view) {
  for (auto v = view; v; v = v->superview())
    if (isLeaving(*v)) return v;
  return nullptr;
}

// A view on its way out in the shown windows that holds a view showing `what` as the screen shows
// it now (a label or a button fading out with it), or null.
std::shared_ptr<UIView> leavingViewShowing(const std::string& what) {
  std::function<bool(const std::shared_ptr<UIView>&)> shows = [&](const std::shared_ptr<UIView>& v) {
    if (v->isHidden()) return false;
    const std::string text = shownText(v);
    if (text == what || (cast<UILabel>(v) && !text.empty() && text.find(what) != std::string::npos)) return true;
    for (const auto& sub : v->subviews())
      if (shows(sub)) return true;
    return false;
  };
  std::shared_ptr<UIView> found;
  std::function<void(const std::shared_ptr<UIView>&)> look = [&](const std::shared_ptr<UIView>& v) {
    if (found || v->isHidden()) return;
    if (isLeaving(*v) && shows(v)) {
      found = v;
      return;
    }
    for (const auto& sub : v->subviews()) look(sub);
  };
  for (const auto& window : UIApplication::sharedApplication()->windows()) look(window);
  return found;
}

// The outermost view from `view` up (the finger's path) that an animation under way holds touches
// from, or null.
std::shared_ptr<UIView> animatedOnPath(const std::shared_ptr<UIView>& view) {
  std::shared_ptr<UIView> animated;
  for (auto v = view; v; v = v->superview())
    if (v->animationHoldsTouches()) animated = v;
  return animated;
}

// The outermost view on a finger's path from `view` up that an animation still holds, in words
// ("SliderUserCenterView is still being animated"), or empty.
std::string stillAnimatedOnPath(const std::shared_ptr<UIView>& view) {
  const auto animated = animatedOnPath(view);
  return animated ? std::string(animated->className()) + " is still being animated" : std::string();
}

// What keeps a finger aimed at `target` (a point "X,Y", else a view named) from landing yet, in
// words, or empty. It aims as the screen will stand once the animations under way have ended: an
// animation still under way on its path (the view hit at the point, or the view named, and every
// view above it) holds it, and so does a view on its way out (isLeaving) that covers the point or
// the target, holds the target (out of sight once it has gone) or shows the text named, until its
// animations and their completions have ended.
std::string fingerHeldAt(const std::string& target) {
  if (auto p = pointIn(target)) {
    const auto hit = hitTestScreenPoint(*p, UIEvent::aimedAtRest());
    if (auto held = stillAnimatedOnPath(hit); !held.empty()) return held;
    if (hit && isLeaving(*hit)) return target + " is covered by " + hit->className() + ", which is still leaving";
    return {};
  }
  const Aim aim = aimAtRest(target);
  if (aim.error.empty()) return stillAnimatedOnPath(aim.view);
  if (aim.cover && isLeaving(*aim.cover))
    return target + " is covered by " + coverName(aim.cover) + ", which is still leaving";
  const auto holder = aim.view ? leavingHolder(aim.view) : leavingViewShowing(target);
  if (holder) return target + " is on " + std::string(holder->className()) + ", which is still leaving";
  return {};
}

// Where the scroll views on the screen stand. Aiming scrolls what holds the target into sight;
// a command that is then refused puts them back, so that it changes nothing.
class ScrollPositions {
 public:
  ScrollPositions() {
    walkShown([&](const std::shared_ptr<UIView>& v) {
      if (auto scroll = cast<UIScrollView>(v)) kept_.push_back({scroll, scroll->contentOffset()});
    });
  }
  void restore() const {
    for (const auto& [weak, offset] : kept_) {
      auto scroll = weak.lock();
      if (!scroll || scroll->contentOffset() == offset) continue;
      scroll->setContentOffset(offset);
      scroll->layoutIfNeeded();
    }
  }

 private:
  std::vector<std::pair<std::weak_ptr<UIScrollView>, CGPoint>> kept_;
};

// Runs a command that aims at a view; when it is refused, the scroll views stand where they stood.
TouchReply unmovedWhenRefused(const std::function<TouchReply()>& command) {
  const ScrollPositions before;
  TouchReply reply = command();
  if (!reply.ok) before.restore();
  return reply;
}

// ---------------------------------------------------------------- the commands

TouchReply tap(const std::vector<std::string>& words, const std::string& rest, const ClockMover& wait) {
  if (words.size() < 2) return {false, "usage: tap TITLE | #TAG | @N | X,Y"};
  if (auto busy = letTransitionsEnd(wait); !busy.empty()) return {false, busy + ": nothing tapped"};
  return unmovedWhenRefused([&]() -> TouchReply {
    if (auto busy = letFingerLand(rest, wait); !busy.empty()) return {false, busy + ": nothing tapped"};
    return tapTouchTarget(rest);
  });
}

std::optional<UISwipeGestureRecognizerDirection> directionNamed(const std::string& word) {
  if (word == "left") return UISwipeGestureRecognizerDirectionLeft;
  if (word == "right") return UISwipeGestureRecognizerDirectionRight;
  if (word == "up") return UISwipeGestureRecognizerDirectionUp;
  if (word == "down") return UISwipeGestureRecognizerDirectionDown;
  return std::nullopt;
}

// The middle of the key window: where a swipe without a target goes.
std::optional<CGPoint> screenMiddle() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  if (!window) return std::nullopt;
  const CGRect b = window->bounds();
  return CGPoint{CGRectGetMidX(b), CGRectGetMidY(b)};
}

std::string targetText(const std::vector<std::string>& words, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < words.size(); ++i) out += (i > from ? " " : "") + words[i];
  return out;
}

// A point, or the view named, aimed at for a gesture.
Aim gestureAim(const std::string& target) {
  if (auto p = pointIn(target)) {
    Aim aim;
    aim.point = *p;
    return aim;
  }
  Aim aim = aimAtRest(target);
  if (!aim.view && withoutMarks(aim.error).rfind("nothing to tap", 0) == 0) aim.error = ownWords("nothing matches ") + quoted(target);
  return aim;
}

// Whether a swipe or a drag did something of its own, once what it moved has settled: a
// recogniser recognised it, the control under the finger answered where it lifted, or the scroll
// view that took it came to rest elsewhere (another page). What timers, answers or animations begun
// before the touch add, move or remove meanwhile is none of its doing.
bool tookEffect(const DragResult& touched) {
  if (touched.recognized || touched.controlAnswered) return true;
  auto scroll = cast<UIScrollView>(touched.view);
  return scroll && touched.startOffset && scroll->contentOffset() != *touched.startOffset;
}

TouchReply swipe(const std::vector<std::string>& words, const std::string&, const ClockMover& wait) {
  const auto direction = words.size() >= 2 ? directionNamed(words[1]) : std::nullopt;
  if (!direction) return {false, "usage: swipe left|right|up|down [TARGET]"};
  if (auto busy = letTransitionsEnd(wait); !busy.empty()) return {false, busy + ": nothing swiped"};
  return unmovedWhenRefused([&]() -> TouchReply {
    const std::string target = words.size() > 2 ? targetText(words, 2) : "";
    const auto middle = screenMiddle();
    if (target.empty() && !middle) return {false, "no window to swipe on"};
    if (auto busy = letFingerLand(target.empty() ? pointText(*middle) : target, wait); !busy.empty())
      return {false, busy + ": nothing swiped"};
    Aim aim;
    if (target.empty()) {
      aim.point = *middle;
    } else {
      aim = gestureAim(target);
      if (!aim.error.empty()) return {false, aim.error};
    }
    const DragResult swiped = swipeAtScreenPoint(aim.point, *direction, wait);
    if (!swiped.view)
      return {false, "nothing at " + pointText(aim.point) + " answers a swipe " + words[1] + landsOnAlert(aim.point)};
    wait(kDecelerationSeconds);
    if (!tookEffect(swiped))
      return {false, ownWords("the swipe " + words[1] + " at " + pointText(aim.point) + " moved nothing")};
    return {true, ownWords("swiped " + words[1] + " at " + pointText(aim.point))};
  });
}

TouchReply drag(const std::vector<std::string>& words, const std::string&, const ClockMover& wait) {
  const char* usage = "usage: drag X1,Y1 X2,Y2 [SECONDS]";
  if (words.size() != 3 && words.size() != 4) return {false, usage};
  auto from = pointIn(words[1]), to = pointIn(words[2]);
  auto seconds = words.size() == 4 ? commandNumber(words[3]) : std::optional<double>(0.5);
  if (!from || !to || !seconds || *seconds <= 0 || *seconds > 60) return {false, usage};
  if (auto busy = letTransitionsEnd(wait); !busy.empty()) return {false, busy + ": nothing dragged"};
  if (auto busy = letFingerLand(pointText(*from), wait); !busy.empty()) return {false, busy + ": nothing dragged"};
  const DragResult dragged = dragOnScreen(*from, *to, *seconds, wait);
  if (!dragged.view) return {false, "nothing at " + words[1] + " takes a touch" + landsOnAlert(*from)};
  wait(kDecelerationSeconds);
  // The raw touches of a view that answers none, a list dragged past its end and back, a page
  // dragged too little to turn: nothing.
  if (!tookEffect(dragged))
    return {false, ownWords("the drag from " + pointText(*from) + " to " + pointText(*to) + " moved nothing (it landed on " +
                            dragged.view->className() + ")")};
  std::string said = "dragged " + std::string(dragged.view->className());
  if (auto scroll = cast<UIScrollView>(dragged.view)) said += " to offset " + pointText(scroll->contentOffset());
  return {true, ownWords(said)};
}

TouchReply scroll(const std::vector<std::string>& words, const std::string&, const ClockMover& wait) {
  const char* usage = "usage: scroll TARGET DX,DY";
  if (words.size() < 3) return {false, usage};
  const auto by = pointIn(words.back());
  if (!by) return {false, usage};
  const std::string target = targetText(std::vector<std::string>(words.begin(), words.end() - 1), 1);
  if (auto busy = letTransitionsEnd(wait); !busy.empty()) return {false, busy + ": nothing scrolled"};
  return unmovedWhenRefused([&]() -> TouchReply {
    if (auto busy = letFingerLand(target, wait); !busy.empty()) return {false, busy + ": nothing scrolled"};
    std::shared_ptr<UIScrollView> area;
    if (auto p = pointIn(target)) {
      if (auto alert = cast<UIModalAlert>(hitTestScreenPoint(*p))) return {false, target + " is covered by " + alertName(*alert)};
      for (auto v = hitTestScreenPoint(*p); v && !area; v = v->superview())
        if (isScrollArea(v)) area = cast<UIScrollView>(v);
    } else {
      Aim aim = aimAtRest(target);
      if (!aim.error.empty())
        return {false, withoutMarks(aim.error).rfind("nothing to tap", 0) == 0 ? ownWords("nothing matches ") + quoted(target)
                                                                               : aim.error};
      for (auto v = aim.view; v && !area; v = v->superview())
        if (auto s = cast<UIScrollView>(v); s && s->isScrollEnabled()) area = s;
    }
    if (!area) return {false, "no scroll area at " + quoted(target)};
    // A finger drags the content by the amount and holds still before it lifts: no glide.
    if (!area->beginDragging()) return {false, std::string(area->className()) + " does not scroll"};
    wait(0.25);
    area->dragBy(*by);  // the content follows the finger
    area->endDraggingWithVelocity(CGPointZero);
    wait(kDecelerationSeconds);
    return {true, ownWords("scrolled " + std::string(area->className()) + " to offset " + pointText(area->contentOffset()))};
  });
}

// The controller on top: the key window's root, then what it presents, all the way up.
std::shared_ptr<UIViewController> topController() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto top = window ? window->rootViewController() : nullptr;
  while (top && top->presentedViewController()) top = top->presentedViewController();
  return top;
}

// The controller on top when a presentation or dismissal that takes it or its presenter is under
// way (the platform refuses to dismiss it meanwhile), else null.
std::shared_ptr<UIViewController> topInPresentationTransition() {
  auto top = topController();
  if (!top) return nullptr;
  if (top->isInPresentationTransition()) return top;
  auto presenter = top->presentingViewController();
  return presenter && presenter->isInPresentationTransition() ? top : nullptr;
}

// A screen on its way in or out, in words ("UINavigationController is still being presented or
// dismissed"), or empty: a presentation or dismissal of the screen on top, else a controller whose
// view is in the window and appearing or disappearing (a push or pop, a window's first screen),
// the one coming in named before the one going out. A controller off the screen holds no touch,
// whatever it was last told.
std::string transitionUnderWay() {
  if (auto top = topInPresentationTransition()) return std::string(top->className()) + " is still being presented or dismissed";
  std::shared_ptr<UIViewController> coming, going;
  for (const auto& controller : UIViewController::livingControllers()) {
    if (!controller->isViewLoaded() || !controller->view()->window()) continue;
    const auto state = controller->appearanceState();
    if (state == UIViewController::Appearance::Appearing && !coming) coming = controller;
    if (state == UIViewController::Appearance::Disappearing && !going) going = controller;
  }
  const auto& moving = coming ? coming : going;
  if (!moving) return {};
  const std::string name = moving->className();
  if (moving->isInPresentationTransition()) return name + " is still being presented or dismissed";
  if (cast<UINavigationController>(moving->parentViewController())) return name + " is still being pushed or popped";
  return name + (coming ? " is still appearing" : " is still disappearing");
}

// How long a touch lets the screens' transitions under way run before it gives up (a few
// transitions one after another), and the steps the clock moves in meanwhile.
constexpr double kTransitionBound = 4 * UIViewController::kTransitionDuration;
constexpr int kTransitionSteps = 28;

std::string secondsText(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", seconds);
  return buf;
}

// Moves the clock in the touches' short steps while `running` names something under way, for the
// touches' bound at most: empty once nothing is, else what still is, with the bound ("... after
// 1.4 s").
std::string letEnd(const std::function<std::string()>& running, const ClockMover& wait) {
  for (int step = 0; step < kTransitionSteps; ++step) {
    if (running().empty()) return {};
    wait(kTransitionBound / kTransitionSteps);
  }
  const std::string busy = running();
  return busy.empty() ? busy : busy + " after " + secondsText(kTransitionBound);
}

// Lets what holds a finger aimed at `target` end (fingerHeldAt), in the same steps and bound: empty
// once nothing does, else what still does, in words.
std::string letFingerLand(const std::string& target, const ClockMover& wait) {
  return letEnd([&] { return fingerHeldAt(target); }, wait);
}

TouchReply back(const std::vector<std::string>& words, const std::string&, const ClockMover& wait) {
  if (words.size() != 1) return {false, "usage: back"};
  if (auto alert = UIModalAlert::topmostAlert()) return {false, "the back button is covered by " + alertName(*alert)};
  // The platform dismisses nothing while a presentation or dismissal runs.
  if (auto busy = letTransitionsEnd(wait); !busy.empty()) return {false, busy + ": nothing to go back from yet"};
  if (auto alert = UIModalAlert::topmostAlert()) return {false, "the back button is covered by " + alertName(*alert)};
  auto top = topController();
  if (!top) return {false, "no screen to go back from"};
  auto nav = cast<UINavigationController>(top);
  if (!nav) nav = top->navigationController();
  if (nav && nav->viewControllers().size() > 1) {
    auto screen = nav->topViewController();
    const std::string name = screen ? screen->className() : "the screen";
    auto item = screen ? screen->navigationItem()->leftBarButtonItem() : nullptr;
    // The finger waits for what moves or fades on its way to the back button.
    const auto button = item && item->customView() ? item->customView() : std::shared_ptr<UIView>(nav->navigationBar());
    if (auto busy = letAnimationsOnViewEnd(button, wait); !busy.empty()) return {false, busy + ": nothing to go back from yet"};
    // Through the screen's back item, so that its own back hooks run.
    bool pressed = false;
    if (item) {
      if (auto custom = item->customView()) {
        if (auto centre = visibleCentreOnScreen(*custom)) {
          if (auto cover = coveringViewAt(custom, *centre, UIEvent::aimedAtRest())) return {false, "the back button is covered by " + coverName(cover)};
          pressed = tapAtScreenPoint(*centre).outcome == TapOutcome::Delivered;
        }
      }
      if (!pressed) pressed = item->tap();
    } else {
      pressed = nav->navigationBar()->tapBackButton();
    }
    if (!pressed) return {false, "the back button of " + name + " does nothing"};
    wait(kDecelerationSeconds);
    return {true, ownWords("back from " + name)};
  }
  if (auto presenter = top->presentingViewController()) {
    const std::string name = top->className();
    auto ended = std::make_shared<bool>(false);
    if (!top->dismissViewControllerAnimatedCompletion(true, [ended] { *ended = true; }))
      return {false, "the platform refused to dismiss " + name + " (presented by " + presenter->className() +
                         (topInPresentationTransition() ? "): a presentation or dismissal runs" : ")")};
    wait(kDecelerationSeconds);
    if (!*ended) return {false, "the dismissal of " + name + " has not ended after " + secondsText(kDecelerationSeconds)};
    return {true, ownWords("dismissed " + name)};
  }
  return {false, ownWords("nothing to go back from: " + std::string(top->className()) + " is the first screen")};
}

// A point of a view whose centre something covers where a tap still reaches it: of a grid over
// what shows of it, the points where the hit test lands on the view or on a view inside it that
// answers no touch, and of those the one nearest their middle (a backdrop beside a drawer, around
// a card). In the view's own coordinates; null where a tap reaches no point of it.
std::optional<CGPoint> reachableElsewhere(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIEvent>& aimed) {
  const auto seen = visibleRectOnScreen(*view);
  if (!seen) return std::nullopt;
  constexpr int kGrid = 12;
  std::vector<CGPoint> reached;
  for (int row = 0; row < kGrid; ++row)
    for (int column = 0; column < kGrid; ++column) {
      const CGPoint p{seen->origin.x + seen->size.width * (column + 0.5) / kGrid,
                      seen->origin.y + seen->size.height * (row + 0.5) / kGrid};
      auto hit = hitTestScreenPoint(p, aimed);
      if (!hit || !hit->isDescendantOfView(view.get())) continue;
      while (hit != view && answersOf(hit).empty()) hit = hit->superview();
      if (hit == view) reached.push_back(p);
    }
  if (reached.empty()) return std::nullopt;
  CGPoint middle{0, 0};
  for (const CGPoint& p : reached) middle = {middle.x + p.x, middle.y + p.y};
  middle = {middle.x / static_cast<CGFloat>(reached.size()), middle.y / static_cast<CGFloat>(reached.size())};
  const CGPoint nearest = *std::min_element(reached.begin(), reached.end(), [&](CGPoint a, CGPoint b) {
    return std::hypot(a.x - middle.x, a.y - middle.y) < std::hypot(b.x - middle.x, b.y - middle.y);
  });
  return view->convertPointFromView(nearest, nullptr);
}

}  // namespace

std::vector<TouchTarget> touchTargets() {
  // While an alert or action sheet is shown, its buttons are all that a finger reaches.
  if (auto alert = UIModalAlert::topmostAlert()) return alertButtons(alert);
  // What covers what, as the screen stands once the animations and transitions under way have
  // ended (a touch waits for them): the screen a transition takes away covers nothing.
  const auto aimed = UIEvent::aimedAtRest(leavesTheScreen);
  std::vector<TouchTarget> out;
  walkScreen([&](const std::shared_ptr<UIView>& view) {
    if (auto bar = cast<UINavigationBar>(view)) addBarParts(bar, aimed, out);
    std::string answers = answersOf(view);
    if (answers.empty()) return;
    // A view a finger can reach now: some of it on the screen and not under another view there
    // (what a scroll view holds out of sight is numbered once it is scrolled in).
    const auto centre = visibleCentreOnScreen(*view);
    if (!centre) return;
    std::optional<CGPoint> reach;
    if (coveringViewAt(view, *centre, aimed)) {
      reach = reachableElsewhere(view, aimed);
      if (!reach) return;
    }
    out.push_back({view, std::move(answers), std::nullopt, {}, reach});
  });
  return out;
}

std::vector<std::string> numberedTouchTargets() {
  std::vector<std::string> lines;
  const auto targets = touchTargets();
  for (std::size_t i = 0; i < targets.size(); ++i)
    lines.push_back("@" + std::to_string(i + 1) + " " + (targets[i].point ? targets[i].part : targets[i].view->description()) +
                    " [" + targets[i].answers + "]");
  return lines;
}

std::string letTransitionsEnd(const ClockMover& wait) { return letEnd(transitionUnderWay, wait); }

// As a person waits for what moves or fades where they aim; animations beside the path (a dial's
// standby pulse) hold nothing.
std::string letAnimationsOnViewEnd(const std::shared_ptr<UIView>& view, const ClockMover& wait) {
  return letEnd([&] { return stillAnimatedOnPath(view); }, wait);
}

bool leavesTheScreen(const UIView& view) {
  const auto controller = view.viewController();
  return controller && controller->appearanceState() == UIViewController::Appearance::Disappearing;
}

TouchReply tapTouchTarget(const std::string& what) {
  if (what.empty()) return {false, "usage: tap TITLE | #TAG | @N | X,Y"};
  if (auto p = pointIn(what)) {
    const auto result = tapAtScreenPoint(*p);
    if (auto alert = cast<UIModalAlert>(result.hit); alert && result.outcome != TapOutcome::Delivered)
      return {false, what + " is covered by " + alertName(*alert)};
    // The point as typed: a point the command read.
    if (result.outcome == TapOutcome::Delivered)
      return {true, ownWords("tapped " + std::string(result.answered->className()) + " at " + what)};
    if (result.outcome == TapOutcome::Disabled)
      return {false, ownWords(std::string(result.answered->className()) + " at " + what + " is disabled")};
    return {false, ownWords("nothing to tap matches " + quoted(what) +
                            (result.hit ? " (the finger lands on " + std::string(result.hit->className()) + ", which answers no tap)" : ""))};
  }
  return unmovedWhenRefused([&]() -> TouchReply {
    const Aim aim = aimAtRest(what);
    if (!aim.error.empty()) return {false, aim.error};
    const auto result = tapAtScreenPoint(aim.point);
    // "@N" and "#TAG" are numbers the command read; a title is the screen's and the line's.
    if (result.outcome == TapOutcome::Delivered)
      return {true, ownWords("tapped ") + (namesANumberedView(what) ? ownWords(what) : what)};
    if (result.outcome == TapOutcome::Disabled) return {false, what + " is disabled"};
    return {false, what + " answers no tap"};
  });
}

std::vector<TouchCommand> touchCommands() {
  return {
      {"tap", "tap TITLE | #TAG | @N | X,Y",
       "a finger on the button, row or label showing TITLE (a button without a title by its picture's name; a link by "
       "its text inside a label; a bar item or an alert's button by its title), the view with that tag, a numbered view, "
       "or whatever is at a point; a view in front refuses it, and an alert shown covers all but its buttons; a screen "
       "on its way in or out, and what an animation brings in where the finger aims, gets there first (1.4 s at most)",
       tap},
      {"swipe", "swipe left|right|up|down [TARGET]",
       "a quick swipe across the middle of the screen, or across TARGET (a title, #TAG, @N or X,Y), once a screen on its "
       "way in or out has got there (1.4 s at most)",
       swipe},
      {"drag", "drag X1,Y1 X2,Y2 [SECONDS]",
       "a finger put down at X1,Y1, moved to X2,Y2 over SECONDS (0.5 by default) on the application's clock, and "
       "lifted; what scrolls glides on and settles; refused where it did nothing itself (no recogniser took it, no "
       "control answered, no scroll view came to rest elsewhere); a screen on its way in or out gets there first "
       "(1.4 s at most)",
       drag},
      {"scroll", "scroll TARGET DX,DY",
       "drags the scroll area holding TARGET so that its content moves by DX,DY, once a screen on its way in or out has "
       "got there (1.4 s at most)",
       scroll},
      {"back", "back",
       "goes back: the top navigation controller's back button (so the screen's back hooks run), or the top presented "
       "screen is dismissed, once a presentation, dismissal, push or pop under way has ended (1.4 s at most); refused "
       "where nothing is presented or pushed, or the dismissal does not happen",
       back},
  };
}

}  // namespace velnoria
