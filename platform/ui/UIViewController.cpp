#include "platform/ui/UIViewController.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITabBar.h"
#include "platform/ui/UIWindow.h"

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
  static const char* const kTitles[] = {"Done", "Cancel", "Edit", "Save", "+"};
  auto item = initWithTitleStyleTargetAction("", UIBarButtonItemStylePlain, target, action);
  item->systemItem_ = systemItem;
  if (systemItem >= 0 && systemItem < 5) item->title_ = kTitles[systemItem];
  if (systemItem == UIBarButtonSystemItemDone) item->style_ = UIBarButtonItemStyleDone;
  return item;
}

void UIBarButtonItem::setEnabled(bool e) {
  enabled_ = e;
  if (auto c = std::dynamic_pointer_cast<UIControl>(customView_)) c->setEnabled(e);
}

bool UIBarButtonItem::tap() {
  if (!enabled_) return false;
  if (auto c = std::dynamic_pointer_cast<UIControl>(customView_)) return c->simulateTap();
  Id target = target_.lock();
  if (!target || action_.empty()) return false;
  auto keep = self();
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
  if (auto bar = bar_.lock()) bar->itemDidChange(this);
}

void UINavigationItem::setTitle(std::string t) {
  std::string old = std::exchange(title_, std::move(t));
  changed();
  // "title" is observable.
  if (hasKeyValueObservers()) didChangeValueForKey("title", NSString::make(std::move(old)), NSString::make(title_));
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> v) {
  titleView_ = std::move(v);
  changed();
}

void UINavigationItem::registerMethods(platform::MethodTable<UINavigationItem>& t) {
  t.method("leftBarButtonItems", &UINavigationItem::platformLeftBarButtonItems);
  t.method("setLeftBarButtonItems:", &UINavigationItem::platformSetLeftBarButtonItems);
  t.method("rightBarButtonItems", &UINavigationItem::platformRightBarButtonItems);
  t.method("setRightBarButtonItems:", &UINavigationItem::platformSetRightBarButtonItems);
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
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

void UINavigationItem::store(std::vector<std::shared_ptr<UIBarButtonItem>>& side, const std::shared_ptr<NSArray>& items) {
  side.clear();
  if (items)
    for (const auto& v : *items)
      if (auto item = cast<UIBarButtonItem>(v)) side.push_back(item);
  changed();
}

std::shared_ptr<NSArray> UINavigationItem::arrayOf(const std::vector<std::shared_ptr<UIBarButtonItem>>& side) {
  if (side.empty()) return nullptr;
  return NSArray::make(std::vector<Id>(side.begin(), side.end()));
}

void UINavigationItem::setHidesBackButton(bool h) {
  hidesBackButton_ = h;
  changed();
}

// ---- view controller

UIViewController::~UIViewController() = default;

std::shared_ptr<UIView> UIViewController::view() {
  if (!view_ && !loadingView_) {
    auto keep = self();
    loadingView_ = true;
    loadView();
    if (!view_) view_ = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    loadingView_ = false;
    view_->setViewController(std::static_pointer_cast<UIViewController>(keep));
    viewDidLoad();
  }
  return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
  if (view_) view_->setViewController(nullptr);
  view_ = std::move(view);
  if (view_) view_->setViewController(std::static_pointer_cast<UIViewController>(self()));
}

void UIViewController::loadView() { view_ = std::make_shared<UIView>(UIScreen::mainScreen()->bounds()); }

void UIViewController::setTitle(std::string title) {
  title_ = title;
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

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
  if (!child || child.get() == this) return;
  auto me = std::static_pointer_cast<UIViewController>(self());
  if (child->parentViewController() == me) return;
  child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = me;
}

void UIViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  auto keep = self();
  auto& c = parent->children_;
  auto it = std::find_if(c.begin(), c.end(), [&](const auto& v) { return v.get() == this; });
  if (it != c.end()) c.erase(it);
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

std::vector<std::shared_ptr<UIViewController>> UIViewController::replaceChildren(
    const std::vector<std::shared_ptr<UIViewController>>& vcs) {
  auto me = std::static_pointer_cast<UIViewController>(self());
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

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(p)) return nav;
  return nullptr;
}

std::shared_ptr<UIViewController> UIViewController::rootAncestor() {
  auto v = std::static_pointer_cast<UIViewController>(self());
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

std::shared_ptr<platform::Cancelable> UIViewController::afterTransition(bool animated, std::function<void()> step) {
  if (animated) return platform::DispatchQueue::main().afterCancelable(kTransitionDuration, std::move(step));
  // Not animated: on the next turn of the main queue.
  auto cancel = std::make_shared<platform::Cancelable>();
  platform::DispatchQueue::main().async([cancel, step = std::move(step)] {
    if (!cancel->isCancelled()) step();
  });
  return cancel;
}

void UIViewController::presentViewControllerAnimatedCompletion(const std::shared_ptr<UIViewController>& vc,
                                                               bool animated, std::function<void()> completion) {
  platform::assertMainThread();
  auto host = rootAncestor();
  if (!host || !vc || vc == host || host->presented_ || vc->presenting_.lock() || vc->parentViewController() ||
      host->transitioning_) {
    std::fprintf(stderr, "UIViewController: cannot present %s on %s\n", vc ? vc->className() : "nil",
                 host ? host->className() : "nil");
    return;
  }
  host->presented_ = vc;
  vc->presenting_ = host;
  host->transitioning_ = vc->transitioning_ = true;
  auto window = host->view()->window();
  auto v = vc->view();
  if (window) {
    v->setFrame(window->bounds());
    window->addSubview(v);
  }
  const bool visible = host->isVisible();
  if (visible) {
    host->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
  }
  afterTransition(animated, [host, vc, visible, completion = std::move(completion)] {
    host->transitioning_ = vc->transitioning_ = false;
    // A full-screen presentation takes the presenter's view off the screen.
    if (host->isViewLoaded() && vc->isViewLoaded() && host->view()->superview() &&
        host->view()->superview() == vc->view()->superview())
      host->view()->removeFromSuperview();
    if (visible) {
      host->endAppearanceTransition();
      vc->endAppearanceTransition();
    }
    if (completion) completion();
  });
}

void UIViewController::dismissViewControllerAnimatedCompletion(bool animated, std::function<void()> completion) {
  platform::assertMainThread();
  auto host = rootAncestor();
  if (host->presented_) {
    host->dismissPresented(animated, std::move(completion));
  } else if (auto presenter = host->presenting_.lock()) {
    presenter->dismissPresented(animated, std::move(completion));
  }
}

void UIViewController::dismissPresented(bool animated, std::function<void()> completion) {
  auto vc = presented_;
  if (!vc || transitioning_) return;
  auto me = std::static_pointer_cast<UIViewController>(self());
  // What the presented controller itself presents goes at once, underneath.
  if (auto inner = vc->presented_) {
    inner->dismissPresented(false, nullptr);
    if (inner->isVisible()) {
      inner->beginAppearanceTransition(false, false);
      inner->endAppearanceTransition();
    }
    if (inner->isViewLoaded()) inner->view()->removeFromSuperview();
    vc->presented_.reset();
    inner->presenting_.reset();
  }
  transitioning_ = vc->transitioning_ = true;
  auto v = vc->view();
  if (auto container = v->superview(); container && isViewLoaded() && !view()->superview()) {
    view()->setFrame(container->bounds());
    container->insertSubviewBelowSubview(view(), v);
  }
  const bool visible = vc->isVisible();
  if (visible) {
    vc->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);
  }
  afterTransition(animated, [me, vc, visible, completion = std::move(completion)] {
    me->transitioning_ = vc->transitioning_ = false;
    if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
    me->presented_.reset();
    vc->presenting_.reset();
    if (visible) {
      vc->endAppearanceTransition();
      me->endAppearanceTransition();
    }
    if (completion) completion();
  });
}

void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  auto keep = self();
  if (isAppearing) {
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    view();
    appearance_ = Appearance::Appearing;
    appearanceAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    appearance_ = Appearance::Disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  for (auto& c : childViewControllersForAppearance()) c->beginAppearanceTransition(isAppearing, animated);
}

void UIViewController::endAppearanceTransition() {
  auto keep = self();
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    return;
  }
  for (auto& c : childViewControllersForAppearance()) c->endAppearanceTransition();
}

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
