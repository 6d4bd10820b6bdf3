/*
 * Shows one child controller's view at a time with a tab bar below it, and keeps the child list,
 * the bar's items and selected_ in step. Replacing the list rebuilds the items in the children's
 * order, so an index means the same tab in both. A selection swaps views only once the root view
 * is loaded; before that it is just recorded, and loadView adds the view later. The bar is tied to
 * the controller by tabBar(), as the constructor has no shared pointer to itself to give.
 */
#include "platform/ui/UITabBarController.h"

#include <algorithm>

#include "platform/ui/UIScreen.h"

UITabBarController::UITabBarController(std::shared_ptr<UITabBar> tabBar)
    : tabBar_(tabBar ? std::move(tabBar) : std::make_shared<UITabBar>()) {}

std::shared_ptr<UITabBar> UITabBarController::tabBar() {
  adoptTabBar();
  return tabBar_;
}

void UITabBarController::adoptTabBar() {
  if (adopted_) return;
  auto me = selfAs<UITabBarController>();
  if (!me) return;  // not yet shared: adopted at the next call
  adopted_ = true;
  tabBar_->setOwningController(me);
  tabBar_->setDelegate(me);
}

void UITabBarController::setViewControllersAnimated(const std::vector<std::shared_ptr<UIViewController>>& vcs, bool) {
  // selected_ is weak, so this holds the selected controller while the list that may own it is
  // replaced.
  auto old = selectedViewController();
  auto leaving = replaceChildren(vcs);
  const auto& next = childViewControllers();
  for (const auto& l : leaving) {
    if (isViewLoaded() && l->isViewLoaded() && l->view()->superview() == view()) l->view()->removeFromSuperview();
    if (l == old && l->isVisible()) {
      l->beginAppearanceTransition(false, false);
      l->endAppearanceTransition();
    }
    // The parent is cleared first, so the controller already has none when it hears of the move.
    l->setParent(nullptr);
    l->didMoveToParentViewController(nullptr);
  }
  std::vector<std::shared_ptr<UITabBarItem>> items;
  for (const auto& vc : next) items.push_back(vc->tabBarItem());
  tabBar()->setItems(std::move(items));
  // Without this, a controller that stays selected would meet the early return for an unchanged
  // selection, and its view would not be placed again.
  selected_.reset();
  auto keepSelected = std::find(next.begin(), next.end(), old) != next.end() ? old : nullptr;
  if (!keepSelected && !next.empty()) keepSelected = next.front();
  // The platform's own selection, whatever a subclass does with the public one.
  if (keepSelected) UITabBarController::setSelectedViewController(keepSelected);
}

void UITabBarController::setSelectedViewController(const std::shared_ptr<UIViewController>& vc) {
  const auto& c = childViewControllers();
  if (!vc || std::find(c.begin(), c.end(), vc) == c.end()) return;
  auto old = selectedViewController();
  selected_ = vc;
  // Done before the test for a loaded view, so the bar marks the right tab even when there is
  // nothing to show yet.
  tabBar()->setSelectedItem(vc->tabBarItem());
  if (!isViewLoaded() || old == vc) return;
  auto root = view();
  const bool visible = isVisible();
  if (old && old->isViewLoaded() && old->view()->superview() == root) {
    if (visible) old->beginAppearanceTransition(false, false);
    old->view()->removeFromSuperview();
    if (visible) old->endAppearanceTransition();
  }
  auto v = vc->view();
  // The content goes beneath the bar, so a view that reaches too far down cannot cover it.
  if (tabBar_->superview() == root) root->insertSubviewBelowSubview(v, tabBar_);
  else root->addSubview(v);
  // The frame is set before the appearance calls, so the controller appears at its final size.
  layoutContent();
  if (visible) {
    vc->beginAppearanceTransition(true, false);
    vc->endAppearanceTransition();
  }
}

std::size_t UITabBarController::selectedIndex() const {
  const auto& c = childViewControllers();
  auto it = std::find(c.begin(), c.end(), selectedViewController());
  return it == c.end() ? NSNotFound : static_cast<std::size_t>(it - c.begin());
}

void UITabBarController::setSelectedIndex(std::size_t index) {
  const auto& c = childViewControllers();
  if (index < c.size()) setSelectedViewController(c[index]);
}

// Maps the tapped item to the child at the same index, and selects it through the virtual method.
// An item no longer on the bar does nothing.
void UITabBarController::selectTappedItem(const std::shared_ptr<UITabBarItem>& item) {
  const auto& items = tabBar()->items();
  auto it = std::find(items.begin(), items.end(), item);
  const auto& c = childViewControllers();
  auto index = static_cast<std::size_t>(it - items.begin());
  if (it != items.end() && index < c.size()) setSelectedViewController(c[index]);
}

void UITabBarController::loadView() {
  // The root must be set before view() is asked for, since asking for a missing view is what
  // starts loadView.
  setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds()));
  auto root = UIViewController::view();
  if (auto vc = selectedViewController()) root->addSubview(vc->view());
  // Added after the selected view, so that the bar lies on top.
  root->addSubview(tabBar());
  layoutContent();
}

void UITabBarController::viewWillLayoutSubviews() { layoutContent(); }

// The bar takes the height it asks for and the content gets the rest: in a root of 320 by 568 with
// a bar 49 high, the bar starts at 519 and the content is 320 by 519. A selected view that has
// been moved out of the root is left alone.
void UITabBarController::layoutContent() {
  if (!isViewLoaded()) return;
  const CGSize size = view()->bounds().size;
  const CGFloat barHeight = tabBar_->sizeThatFits(size).height;
  tabBar_->setFrame(CGRectMake(0, size.height - barHeight, size.width, barHeight));
  if (auto vc = selectedViewController(); vc && vc->isViewLoaded() && vc->view()->superview() == view())
    vc->view()->setFrame(CGRectMake(0, 0, size.width, size.height - barHeight));
}

std::vector<std::shared_ptr<UIViewController>> UITabBarController::childViewControllersForAppearance() const {
  if (auto vc = selectedViewController()) return {vc};
  return {};
}
