/*
 * Gives a screen's controller its working life: its view is loaded on first use, it is linked to
 * parents and children, and it is presented, dismissed and told when it appears or goes.
 * Presentations belong to the topmost ancestor, so a request made on a child is first carried up
 * to it. Present and dismiss change the links and views at once and leave the rest to a finishing
 * step on the main queue. Appearance runs as numbered moves, begun and later ended by number, so a
 * newer move makes the end of an older one harmless. Bar button items and navigation items hold
 * what a bar shows and tell that bar of changes.
 */
#include "platform/ui/UIViewController.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <mutex>

#include "platform/core/ThreadChecks.h"
#include "platform/device/UIDevice.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIStoryboard.h"
#include "platform/ui/UITabBar.h"
#include "platform/ui/UIWindow.h"

namespace {
// The platform's private container of a form sheet on a pad. Its "setFrame:" is an operation of
// its class's method table, and the member sends it by name, so an exchange reaches every caller.
class UIDropShadowView : public UIView {
  VELNORIA_OBJECT(UIDropShadowView, UIView)
 public:
  // The sheet's fixed size, centred in the window at presentation: in a window of 1024 by 768 its
  // origin is (242, 74), from (1024 - 540) / 2 and (768 - 620) / 2.
  static constexpr CGFloat kWidth = 540;
  static constexpr CGFloat kHeight = 620;
  using UIView::UIView;
  // The frame travels boxed in an NSValue because it goes through the method table; the entry
  // registered below unpacks it again.
  void setFrame(const CGRect& frame) override { performSelector("setFrame:", {NSValue::valueWithCGRect(frame)}); }
  static void registerMethods(platform::MethodTable<UIDropShadowView>& t) {
    t.method("setFrame:", &UIDropShadowView::platformSetFrame);
  }

 private:
  // Names UIView::setFrame outright: a plain setFrame here would send "setFrame:" again and
  // recurse without end. A null value sets the zero rectangle.
  void platformSetFrame(std::shared_ptr<NSValue> frame) { UIView::setFrame(frame ? frame->CGRectValue() : CGRectZero); }
};

// Read at each presentation; a form sheet on any other device is shown full screen like the rest.
bool isPad() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad; }

// The controllers alive, oldest first.
struct Living {
  // Guards the list. The pointers in it own nothing, so a controller has to be taken out before
  // its memory goes.
  std::mutex m;
  std::vector<UIViewController*> controllers;
};
// Allocated once and not freed, so a controller destroyed while the program exits still finds the
// mutex and the list.
Living& living() {
  static auto* l = new Living();
  return *l;
}
}  // namespace

// Ties the listing to the lifetime of this object: the constructor adds the controller at the end,
// which keeps the list oldest first, and the destructor takes it out.
UIViewController::LivingRegistration::LivingRegistration(UIViewController* c) : vc(c) {
  std::lock_guard<std::mutex> g(living().m);
  living().controllers.push_back(c);
}

UIViewController::LivingRegistration::~LivingRegistration() {
  std::lock_guard<std::mutex> g(living().m);
  auto& v = living().controllers;
  if (auto it = std::find(v.begin(), v.end(), vc); it != v.end()) v.erase(it);
}

// Returns owning pointers, so the controllers stay alive while the caller walks the result, even
// after the lock is released. A controller that no shared pointer holds is passed over, because
// its weak pointer locks to null.
std::vector<std::shared_ptr<UIViewController>> UIViewController::livingControllers() {
  std::vector<std::shared_ptr<UIViewController>> out;
  std::lock_guard<std::mutex> g(living().m);
  // A controller on its way out is still listed until its members go; it is no longer shared.
  for (UIViewController* vc : living().controllers)
    if (auto held = vc->weak_from_this().lock()) out.push_back(std::static_pointer_cast<UIViewController>(held));
  return out;
}

// ---- bar button item

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithTitleStyleTargetAction(const std::string& title,
                                                                                UIBarButtonItemStyle style,
                                                                                const Id& target,
                                                                                const std::string& action) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->title_ = title;
  item->style_ = style;
  item->target_ = target;
  item->action_ = action;
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithImageStyleTargetAction(const std::shared_ptr<UIImage>& image,
                                                                                UIBarButtonItemStyle style,
                                                                                const Id& target,
                                                                                const std::string& action) {
  // The title stays empty, which lets description() fall through to the image.
  auto item = initWithTitleStyleTargetAction("", style, target, action);
  item->image_ = image;
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithCustomView(const std::shared_ptr<UIView>& view) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->customView_ = view;
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem systemItem,
                                                                                        const Id& target,
                                                                                        const std::string& action) {
  // Indexed by the system item's value, so the order must match the enum. A value outside 0 to 4
  // leaves the title empty; 4 gives "+".
  static const char* const kTitles[] = {"Done", "Cancel", "Edit", "Save", "+"};
  auto item = initWithTitleStyleTargetAction("", UIBarButtonItemStylePlain, target, action);
  item->systemItem_ = systemItem;
  if (systemItem >= 0 && systemItem < 5) item->title_ = kTitles[systemItem];
  if (systemItem == UIBarButtonSystemItemDone) item->style_ = UIBarButtonItemStyleDone;
  return item;
}

void UIBarButtonItem::setEnabled(bool e) {
  enabled_ = e;
  // A custom view that is a control follows the item's state; any other custom view is left alone
  // and just the item's own flag changes.
  if (auto c = std::dynamic_pointer_cast<UIControl>(customView_)) c->setEnabled(e);
}

// Acts as a user's tap and answers whether anything was sent. A custom view that is a control
// handles the tap itself, and the item's own target and action are then not used. A disabled item,
// a target that has gone or an empty action gives false.
bool UIBarButtonItem::tap() {
  if (!enabled_) return false;
  if (auto c = std::dynamic_pointer_cast<UIControl>(customView_)) return c->simulateTap();
  Id target = target_.lock();
  if (!target || action_.empty()) return false;
  // Holds the item through the call, since the action may replace the bar's items and drop the
  // last other reference.
  auto keep = self();
  // The trailing colon decides the arguments: "save:" receives this item, "save" receives nothing.
  if (action_.back() == ':') target->performSelector(action_, {keep});
  else target->performSelector(action_, {});
  return true;
}

std::string UIBarButtonItem::description() const {
  std::string out = "<UIBarButtonItem";
  if (!title_.empty()) out += ": " + UIDescriptionQuote(title_);
  else if (customView_) out += ": " + customView_->description();
  else if (image_) out += ": " + image_->description();
  if (!enabled_) out += " disabled";
  return out + ">";
}

// ---- navigation item

void UINavigationItem::changed() {
  // The item refers to its bar weakly; without a bar the change is just stored.
  if (auto bar = bar_.lock()) bar->itemDidChange(this);
}

void UINavigationItem::setTitle(std::string t) {
  // Keeps the old text for the observers, who are told after the bar and get both values.
  std::string old = std::exchange(title_, std::move(t));
  changed();
  // "title" is observable.
  if (hasKeyValueObservers()) didChangeValueForKey("title", NSString::make(std::move(old)), NSString::make(title_));
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> v) {
  titleView_ = std::move(v);
  changed();
}

// The list accessors go by name, so an exchange of these entries reaches callers of the C++
// members too. The single-item setters below write the vectors directly and do not pass through
// the table.
void UINavigationItem::registerMethods(platform::MethodTable<UINavigationItem>& t) {
  t.method("leftBarButtonItems", &UINavigationItem::platformLeftBarButtonItems);
  t.method("setLeftBarButtonItems:", &UINavigationItem::platformSetLeftBarButtonItems);
  t.method("rightBarButtonItems", &UINavigationItem::platformRightBarButtonItems);
  t.method("setRightBarButtonItems:", &UINavigationItem::platformSetRightBarButtonItems);
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
  // Replaces the whole side, not just its first item; null leaves the side empty.
  left_.clear();
  if (item) left_.push_back(std::move(item));
  changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
  right_.clear();
  if (item) right_.push_back(std::move(item));
  changed();
}

std::shared_ptr<NSArray> UINavigationItem::leftBarButtonItems() const {
  return cast<NSArray>(const_cast<UINavigationItem*>(this)->performSelector("leftBarButtonItems"));
}

void UINavigationItem::setLeftBarButtonItems(const std::shared_ptr<NSArray>& items) {
  performSelector("setLeftBarButtonItems:", {items});
}

std::shared_ptr<NSArray> UINavigationItem::rightBarButtonItems() const {
  return cast<NSArray>(const_cast<UINavigationItem*>(this)->performSelector("rightBarButtonItems"));
}

void UINavigationItem::setRightBarButtonItems(const std::shared_ptr<NSArray>& items) {
  performSelector("setRightBarButtonItems:", {items});
}

// Replaces one side with the array's bar button items, in order. Elements of another type are
// skipped, a null array empties the side, and the bar is told once, after the list is complete.
void UINavigationItem::store(std::vector<std::shared_ptr<UIBarButtonItem>>& side, const std::shared_ptr<NSArray>& items) {
  side.clear();
  if (items)
    for (const auto& v : *items)
      if (auto item = cast<UIBarButtonItem>(v)) side.push_back(item);
  changed();
}

std::shared_ptr<NSArray> UINavigationItem::arrayOf(const std::vector<std::shared_ptr<UIBarButtonItem>>& side) {
  // An empty side is reported as null, not as an empty array, so callers have to test for null
  // before they walk it.
  if (side.empty()) return nullptr;
  return NSArray::make(std::vector<Id>(side.begin(), side.end()));
}

void UINavigationItem::setHidesBackButton(bool h) {
  hidesBackButton_ = h;
  changed();
}

// ---- view controller

UIViewController::UIViewController(std::string nibName, std::shared_ptr<NSBundle> nibBundle)
    : nibName_(std::move(nibName)), nibBundle_(std::move(nibBundle)) {}

UIViewController::~UIViewController() = default;

void UIViewController::registerMethods(platform::MethodTable<UIViewController>& t) {
  // performSegueWithIdentifierSender sends this name, so a replaced entry is used there; the
  // standard entry hands over to the C++ member prepareForSegueSender.
  t.method("prepareForSegue:sender:", &UIViewController::prepareForSegueMessage);
}

void UIViewController::prepareForSegueMessage(std::shared_ptr<UIStoryboardSegue> segue, Id sender) {
  prepareForSegueSender(segue, sender);
}

// Takes effect if called before the view is loaded, since loadView is what reads the two values.
void UIViewController::setNibNameBundle(std::string nibName, std::shared_ptr<NSBundle> nibBundle) {
  nibName_ = std::move(nibName);
  nibBundle_ = std::move(nibBundle);
}

// Identifiers stay unique: a template with a known identifier takes the old one's place in the
// list, so the lookup in performSegueWithIdentifierSender has one match at most.
void UIViewController::addSegueTemplate(UIStoryboardSegueTemplate segue) {
  for (auto& t : segueTemplates_)
    if (t.identifier == segue.identifier) {
      t = std::move(segue);
      return;
    }
  segueTemplates_.push_back(std::move(segue));
}

// Looks up the template, makes the segue by class name, makes the destination, lets this
// controller prepare and then performs. An unknown identifier or segue class is reported on stderr
// and nothing else happens.
void UIViewController::performSegueWithIdentifierSender(const std::string& identifier, const Id& sender) {
  platform::assertMainThread();
  auto found = std::find_if(segueTemplates_.begin(), segueTemplates_.end(),
                            [&](const UIStoryboardSegueTemplate& t) { return t.identifier == identifier; });
  if (found == segueTemplates_.end()) {
    std::fprintf(stderr, "UIViewController: %s has no segue with identifier '%s'\n", className(), identifier.c_str());
    return;
  }
  const UIStoryboardSegueTemplate t = *found;  // the segue may change the list
  auto segue = cast<UIStoryboardSegue>(platform::Runtime::createInstanceOfClassNamed(t.segueClassName));
  if (!segue) {
    std::fprintf(stderr, "UIViewController: no segue class '%s'\n", t.segueClassName.c_str());
    return;
  }
  auto me = selfAs<UIViewController>();
  std::shared_ptr<UIViewController> destination = t.destination ? t.destination() : nullptr;
  // The destination is awakened before "prepareForSegue:sender:" hands it to the source. A
  // template without a destination maker still runs its segue, with a null destination.
  if (destination) UINibAwakeObject(destination);
  segue->initWithIdentifierSourceDestination(identifier, me, destination);
  performSelector("prepareForSegue:sender:", {segue, sender});
  segue->perform();
}

namespace {
// Tells whoever watches the screen that a presentation began or ended.
void tellPresentationChanged(const std::shared_ptr<UIViewController>& presented) {
  platform::ui::tellScreenChange(platform::ui::ScreenChangeKind::Presentation,
                                 presented && presented->isViewLoaded() ? presented->view() : nullptr);
}
}  // namespace

// The step sits in a shared function object so that two parties can reach it: the queued task,
// which owns it, and pendingFinish_, which watches it weakly.
void UIViewController::scheduleTransitionEnd(bool animated, const std::shared_ptr<std::function<void()>>& finish) {
  // The step runs once: at the transition's end, or earlier through finishPendingTransition.
  afterTransition(animated, [finish] {
    // Taken out and cleared before the call, so a step that leads back into
    // finishPendingTransition finds nothing left to run.
    auto step = std::move(*finish);
    *finish = nullptr;
    if (step) step();
  });
}

// Runs the end of an unanimated transition now instead of on the next turn of the queue. A present
// followed directly by a dismiss therefore finds the first one complete and is not refused.
// Animated transitions are not recorded in pendingFinish_ and keep their full time.
void UIViewController::finishPendingTransition() {
  auto finish = pendingFinish_.lock();
  if (!finish || !*finish) return;
  auto step = std::move(*finish);
  *finish = nullptr;
  step();
}

// Loads the view on first use. While loadView runs, loadingView_ makes a nested view() return what
// there is, possibly null, instead of loading again.
std::shared_ptr<UIView> UIViewController::view() {
  if (!view_ && !loadingView_) {
    auto keep = self();
    loadingView_ = true;
    loadView();
    // Covers a loadView that leaves no view behind, so callers get a view once loading is over.
    if (!view_) view_ = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    loadingView_ = false;
    // The link back to the controller is made before viewDidLoad, which can already use the
    // responder chain and call view() freely.
    view_->setViewController(std::static_pointer_cast<UIViewController>(keep));
    viewDidLoad();
  }
  return view_;
}

// The old view loses its link to this controller before the new one gets it. A view set before the
// first view() call counts as loaded: view() then runs neither loadView nor viewDidLoad.
void UIViewController::setView(std::shared_ptr<UIView> view) {
  if (view_) view_->setViewController(nullptr);
  view_ = std::move(view);
  if (view_) view_->setViewController(selfAs<UIViewController>());
}

void UIViewController::loadView() {
  if (!nibName_.empty()) {
    // This controller is the nib's owner, so loading may already set its view; otherwise the first
    // view among the nib's objects is taken.
    auto objects = NSBundleUINibLoading::loadNibNamedOwnerOptions(nibBundle_, nibName_, self(), nullptr);
    if (!view_)
      for (const auto& object : objects)
        if (auto v = cast<UIView>(object)) {
          setView(v);
          break;
        }
    if (view_) return;
    std::fprintf(stderr, "UIViewController: the nib '%s' gives %s no view\n", nibName_.c_str(), className());
  }
  // Assigned without the link to the controller, which view() adds after loadView returns.
  view_ = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
}

void UIViewController::setTitle(std::string title) {
  title_ = title;
  // A tab bar item not yet made needs no update: tabBarItem() creates it from title_, which is
  // already the new one.
  if (tabBarItem_) tabBarItem_->setTitle(title);
  navigationItem()->setTitle(std::move(title));
}

std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
  if (!tabBarItem_) tabBarItem_ = std::make_shared<UITabBarItem>(title_, nullptr, 0);
  return tabBarItem_;
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = std::make_shared<UINavigationItem>(title_);
  return navigationItem_;
}

// Does nothing for null, for itself or for a child already here. The child leaves its old parent
// first, so it is not listed under two at once, and willMove runs before the new link is set.
// didMove is not sent from here.
void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
  if (!child || child.get() == this) return;
  auto me = selfAs<UIViewController>();
  if (child->parentViewController() == me) return;
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = me;
}

void UIViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  // The parent's list may hold the last reference, and erasing the entry would destroy this
  // controller in the middle of the call.
  auto keep = self();
  auto& c = parent->children_;
  auto it = std::find_if(c.begin(), c.end(), [&](const auto& v) { return v.get() == this; });
  if (it != c.end()) c.erase(it);
  // Cleared before the hook, which therefore sees a controller without a parent.
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

// Sets the children to the given list and returns those that dropped out. Null, this controller
// itself, repeats and children of another parent are skipped. With children A, B and the list B,
// C, C, the children become B, C, C alone gets willMove, and A is returned. A still names this
// controller as its parent until removeFromParentViewController is called on it.
std::vector<std::shared_ptr<UIViewController>> UIViewController::replaceChildren(
    const std::vector<std::shared_ptr<UIViewController>>& vcs) {
  auto me = selfAs<UIViewController>();
  std::vector<std::shared_ptr<UIViewController>> next;
  for (const auto& vc : vcs) {
    if (!vc || vc.get() == this || std::find(next.begin(), next.end(), vc) != next.end()) continue;
    auto parent = vc->parentViewController();
    if (parent && parent != me) continue;
    next.push_back(vc);
  }
  std::vector<std::shared_ptr<UIViewController>> leaving;
  for (const auto& old : children_)
    if (std::find(next.begin(), next.end(), old) == next.end()) leaving.push_back(old);
  for (const auto& vc : next)
    if (!vc->parentViewController()) {
      vc->willMoveToParentViewController(this);
      vc->parent_ = me;
    }
  children_ = std::move(next);
  return leaving;
}

// Starts at the parent, so a navigation controller does not answer with itself; the nearest one
// wins.
std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(p)) return nav;
  return nullptr;
}

// Presentation links made by presentViewControllerAnimatedCompletion sit on this topmost
// controller, which is why the presentation queries below climb the parents.
std::shared_ptr<UIViewController> UIViewController::rootAncestor() {
  auto v = selfAs<UIViewController>();
  while (v && v->parent_.lock()) v = v->parent_.lock();
  return v;
}

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
  for (const UIViewController* v = this; v; v = v->parent_.lock().get())
    if (v->presented_) return v->presented_;
  return nullptr;
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
  for (const UIViewController* v = this; v; v = v->parent_.lock().get())
    if (auto p = v->presenting_.lock()) return p;
  return nullptr;
}

// Both sides of a presentation carry the step, so the answer is true for the presenter, the
// presented controller and their descendants.
bool UIViewController::isInPresentationTransition() const {
  for (const UIViewController* v = this; v; v = v->parent_.lock().get())
    if (v->modalStep_ != ModalStep::None) return true;
  return false;
}

// Even an unanimated step waits for a later turn of the queue, so the caller's code after present
// or dismiss normally runs before the completion. Both paths return a handle that can cancel the
// step.
std::shared_ptr<platform::Cancelable> UIViewController::afterTransition(bool animated, std::function<void()> step) {
  if (animated) return platform::DispatchQueue::main().afterCancelable(kTransitionDuration, std::move(step));
  // Not animated: on the next turn of the main queue.
  auto cancel = std::make_shared<platform::Cancelable>();
  platform::DispatchQueue::main().async([cancel, step = std::move(step)] {
    if (!cancel->isCancelled()) step();
  });
  return cancel;
}

// Answers false, and tells the reason as a refusal, when the presentation cannot start; the
// completion is then dropped. Otherwise links and views change at once, and the appearance ends
// and the completion follow in the finishing step.
bool UIViewController::presentViewControllerAnimatedCompletion(const std::shared_ptr<UIViewController>& vc,
                                                               bool animated, std::function<void()> completion) {
  platform::assertMainThread();
  auto host = rootAncestor();
  host->finishPendingTransition();
  // What stands in the way, in words, or empty.
  std::string why;
  if (!vc) why = "nothing to present";
  else if (vc == host) why = "it would present itself";
  else if (host->modalStep_ != ModalStep::None)
    why = host->modalStep_ == ModalStep::Dismissing ? "a dismissal is under way" : "a presentation is under way";
  else if (host->presented_) why = "it already presents " + std::string(host->presented_->className());
  else if (vc->presenting_.lock()) why = std::string(vc->className()) + " is presented already";
  else if (auto parent = vc->parentViewController()) why = std::string(vc->className()) + " is a child of " + parent->className();
  if (!why.empty()) {
    platform::ui::tellRefusal("UIViewController", std::string("present ") + (vc ? vc->className() : "nil") + " on " +
                                                     host->className() + " (" + why + ")");
    return false;
  }
  // Links and steps are set before any view is touched, so code run by view() or the appearance
  // hooks sees a presentation under way and a second one is refused.
  host->presented_ = vc;
  vc->presenting_ = host;
  host->modalStep_ = vc->modalStep_ = ModalStep::Presenting;
  // Without a window no view is placed, but the links, the finishing step and the completion go
  // ahead all the same.
  auto window = host->view()->window();
  auto v = vc->view();
  // A form sheet on a pad leaves the presenter on screen.
  const bool sheet = vc->modalPresentationStyle_ == UIModalPresentationFormSheet && isPad();
  if (window && sheet) {
    auto container = std::make_shared<UIDropShadowView>();
    vc->formSheetContainer_ = container;
    container->addSubview(v);
    window->addSubview(container);
    const CGRect b = window->bounds();
    container->setFrame(CGRectMake((b.size.width - UIDropShadowView::kWidth) / 2,
                                   (b.size.height - UIDropShadowView::kHeight) / 2, UIDropShadowView::kWidth,
                                   UIDropShadowView::kHeight));
    // The container's setFrame goes through the method table, where a replacement may have moved
    // the view elsewhere; it is sized to the sheet only if it is still inside.
    if (v->superview() == container) v->setFrame(container->bounds());
  } else if (window) {
    v->setFrame(window->bounds());
    window->addSubview(v);
  }
  // The presenter leaves (unless a form sheet leaves it on screen) and the presented screen comes,
  // when the presenter is shown; each ends the move begun here.
  AppearanceMove hostMove = 0, vcMove = 0;
  // When the presenter is not visible both moves stay 0, which endAppearance ignores, so no
  // appearance hooks run.
  if (host->isVisible()) {
    if (!sheet) hostMove = host->beginAppearance(false, animated);
    vcMove = vc->beginAppearance(true, animated);
  }
  // Holds both controllers until the end. In a form sheet the presented view's superview is the
  // container and not the window, so the test for a shared superview fails and the presenter's
  // view stays.
  auto finish = std::make_shared<std::function<void()>>([host, vc, hostMove, vcMove,
                                                         completion = std::move(completion)] {
    // The steps are cleared first, so the hooks and the completion can start another presentation
    // or dismissal.
    host->modalStep_ = vc->modalStep_ = ModalStep::None;
    // A full-screen presentation takes the presenter's view off the screen.
    if (host->isViewLoaded() && vc->isViewLoaded() && host->view()->superview() &&
        host->view()->superview() == vc->view()->superview())
      host->view()->removeFromSuperview();
    host->endAppearance(hostMove);
    vc->endAppearance(vcMove);
    tellPresentationChanged(vc);
    if (completion) completion();
  });
  if (!animated) host->pendingFinish_ = finish;
  scheduleTransitionEnd(animated, finish);
  tellPresentationChanged(vc);
  return true;
}

// Dismisses what the topmost ancestor presents or, if it presents nothing, that ancestor itself
// through its presenter. With A presenting B and B presenting C, a call on B or on C removes C,
// and a call on A removes B. False when there is nothing to dismiss.
bool UIViewController::dismissViewControllerAnimatedCompletion(bool animated, std::function<void()> completion) {
  platform::assertMainThread();
  auto host = rootAncestor();
  host->finishPendingTransition();
  // If this controller was itself just presented, the waiting step is recorded on its presenter,
  // so that one is finished too.
  if (auto presenter = host->presenting_.lock()) presenter->finishPendingTransition();
  if (host->presented_) return host->dismissPresented(animated, std::move(completion));
  if (auto presenter = host->presenting_.lock()) return presenter->dismissPresented(animated, std::move(completion));
  return false;
}

bool UIViewController::dismissPresented(bool animated, std::function<void()> completion) {
  finishPendingTransition();
  auto vc = presented_;
  if (!vc) return false;
  // An unanimated transition was completed above, so what is refused here is one still running its
  // animated time.
  if (modalStep_ != ModalStep::None) {
    platform::ui::tellRefusal("UIViewController", std::string("dismiss ") + vc->className() + " (" +
                                                     (modalStep_ == ModalStep::Dismissing ? "its dismissal" : "its presentation") +
                                                     " is under way)");
    return false;
  }
  auto me = selfAs<UIViewController>();
  // What the presented controller itself presents goes at once, underneath.
  if (auto inner = vc->presented_) {
    // Goes down the chain first: when B is dismissed while it presents C and C presents D, C is
    // asked to drop D before C itself is removed. The finishing call completes that at once rather
    // than on the next turn.
    inner->dismissPresented(false, nullptr);
    inner->finishPendingTransition();
    // Begin and end follow directly, so a visible inner controller gets both its will and did
    // disappear calls here.
    if (inner->isVisible()) {
      inner->beginAppearanceTransition(false, false);
      inner->endAppearanceTransition();
    }
    if (inner->isViewLoaded()) inner->view()->removeFromSuperview();
    if (inner->formSheetContainer_) inner->formSheetContainer_->removeFromSuperview();
    inner->formSheetContainer_.reset();
    vc->presented_.reset();
    inner->presenting_.reset();
  }
  modalStep_ = vc->modalStep_ = ModalStep::Dismissing;
  // The presenter stands from the dismissal's first frame, as the screen below does in a pop: its
  // view comes back just in front of the leaving screen (a presenter left on the screen by a
  // form sheet stays where it is and the sheet goes under it), and the leaving screen stays under
  // it until the end.
  const std::shared_ptr<UIView> leaving = vc->formSheetContainer_ ? vc->formSheetContainer_ : vc->view();
  if (auto container = leaving->superview(); container && isViewLoaded()) {
    // The presenter may itself be a form sheet, and then its container is what has to be placed.
    const std::shared_ptr<UIView> mine = formSheetContainer_ ? formSheetContainer_ : view();
    if (!mine->superview()) {
      mine->setFrame(container->bounds());
      container->insertSubviewAboveSubview(mine, leaving);
    } else if (mine->superview() == container) {
      container->insertSubviewBelowSubview(leaving, mine);
    }
  }
  AppearanceMove vcMove = 0, myMove = 0;
  if (vc->isVisible()) {
    vcMove = vc->beginAppearance(false, animated);
    myMove = beginAppearance(true, animated);
  }
  // Both links are cut before the did hooks and the completion, so either may present anew. The
  // captured pointer keeps the dismissed controller alive past presented_.reset(), and its
  // disappearance ends before the presenter's appearance does.
  auto finish = std::make_shared<std::function<void()>>([me, vc, vcMove, myMove, completion = std::move(completion)] {
    me->modalStep_ = vc->modalStep_ = ModalStep::None;
    if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
    if (vc->formSheetContainer_) vc->formSheetContainer_->removeFromSuperview();
    vc->formSheetContainer_.reset();
    me->presented_.reset();
    vc->presenting_.reset();
    vc->endAppearance(vcMove);
    me->endAppearance(myMove);
    tellPresentationChanged(vc);
    if (completion) completion();
  });
  if (!animated) pendingFinish_ = finish;
  scheduleTransitionEnd(animated, finish);
  tellPresentationChanged(vc);
  return true;
}

// Lists the root and what is presented on top of it, in order; `seen` stops the walk if the links
// form a ring. With `standing`, leaving and covered controllers are dropped: if A presents B full
// screen and B shows C in a sheet container, the result is B, C. While B alone is being dismissed
// from A, it is A.
std::vector<std::shared_ptr<UIViewController>> UIViewController::presentationChain(
    const std::shared_ptr<UIViewController>& root, bool standing) {
  std::vector<std::shared_ptr<UIViewController>> chain, seen;
  for (auto c = root; c && std::find(seen.begin(), seen.end(), c) == seen.end(); c = c->presentedViewController()) {
    seen.push_back(c);
    const auto over = c->presentedViewController();
    // Being dismissed, it leaves; under a presentation that stays and covers the screen, it is
    // covered.
    const bool leaves = c->presenting_.lock() && c->modalStep_ == ModalStep::Dismissing;
    const bool covered = over && over->modalStep_ != ModalStep::Dismissing && !over->formSheetContainer_;
    if (!standing || (!leaves && !covered)) chain.push_back(c);
  }
  return chain;
}

void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  // A 0 for a move that did not start is queued too, so each public begin keeps its own matching
  // end, first in, first out.
  publicMoves_.push_back(beginAppearance(isAppearing, animated));
}

void UIViewController::endAppearanceTransition() {
  if (publicMoves_.empty()) return;
  const AppearanceMove move = publicMoves_.front();
  publicMoves_.pop_front();
  endAppearance(move);
}

// Moves this controller and its shown children towards appearing or disappearing and returns the
// move's number. 0 means it was already there or on its way, so no hook runs. The counter is
// shared by all controllers and starts at 1, so numbers are not confused with 0 or with another
// controller's.
UIViewController::AppearanceMove UIViewController::beginAppearance(bool isAppearing, bool animated) {
  platform::assertMainThread();
  static AppearanceMove lastMove = 0;
  auto keep = self();
  if (isAppearing) {
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return 0;
    // Loads the view first, so viewDidLoad comes before viewWillAppear.
    view();
    appearance_ = Appearance::Appearing;
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return 0;
    appearance_ = Appearance::Disappearing;
  }
  // Overwrites an unfinished move: if 7 was appearing and 8 now starts disappearing, a later
  // endAppearance(7) no longer matches and 8 alone completes.
  const AppearanceMove move = appearanceMove_ = ++lastMove;
  appearanceAnimated_ = animated;
  if (isAppearing) viewWillAppear(animated);
  else viewWillDisappear(animated);
  // The children shown now follow; a child that an earlier move of this one reached and that
  // is no longer shown keeps that move, to end with this one.
  auto earlier = std::move(childMoves_);
  childMoves_.clear();
  for (auto& c : childViewControllersForAppearance())
    if (const AppearanceMove m = c->beginAppearance(isAppearing, animated)) childMoves_.emplace_back(c, m);
  for (auto& [weak, m] : earlier) {
    auto c = weak.lock();
    // A child that has gone, or has since begun another move, is no longer tied to the earlier
    // number.
    if (!c || c->appearanceMove_ != m) continue;
    const bool reached = std::any_of(childMoves_.begin(), childMoves_.end(),
                                     [&](const auto& entry) { return entry.first.lock() == c; });
    if (!reached) childMoves_.emplace_back(c, m);
  }
  return move;
}

// Ending a move twice is harmless: the number still matches, but finishAppearance returns when the
// state is already settled.
void UIViewController::endAppearance(AppearanceMove move) {
  if (move != 0 && appearanceMove_ == move) finishAppearance();
}

void UIViewController::finishAppearance() {
  auto keep = self();
  if (appearance_ == Appearance::Appearing) {
    // The state settles before the hook runs, and this controller's hook comes before those of its
    // children.
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    return;
  }
  // The list is taken out before the walk, so a child's hook that starts a new move on this
  // controller does not alter the list being walked.
  auto reached = std::move(childMoves_);
  childMoves_.clear();
  for (auto& [weak, move] : reached)
    if (auto c = weak.lock()) c->endAppearance(move);
}

// Reads view_ directly, so asking for the chain does not load a view. A view with no superview
// passes the chain on to the parent controller.
std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
  if (view_)
    if (auto s = view_->superview()) return s;
  return parent_.lock();
}

std::string UIViewController::description() const {
  std::string out = std::string("<") + className();
  if (!title_.empty()) out += ": " + UIDescriptionQuote(title_);
  return out + ">";
}
