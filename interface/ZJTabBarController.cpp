/*
 * Keeps a list of controllers with their image names and lays its own image views and labels over
 * the platform's tab buttons. Adding and removing change just the lists; refreshView then hands
 * them to the platform and builds the visuals, which selection needs before it has any effect.
 * Selecting a tab updates the images and labels of the new and previous tabs, then calls the
 * platform's selection. Taps are handled apart from that and add fades. The controller, image
 * name, image view and label lists are matched by tab index, and two indexes are shared by all
 * instances.
 */
#include "interface/ZJTabBarController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/NSBundle+X.h"
#include "foundation/UIDevice+X.h"
#include "foundation/UIView+X.h"
#include "interface/ZJInterfaceNibs.h"
#include "platform/home/SharedObject.h"

namespace {
constexpr double kFadeDuration = 0.3;
constexpr const char* kTabBarFade = "TabBarFade";
constexpr const char* kAllFade = "AllFade";

// The slot is made on first use and kept through a static reference, so every later call reaches
// the same one.
auto& tabBarCreationSlot() {
  static auto& slot = platform::SharedValue<std::shared_ptr<ZJTabBarControllerCreateParam>>::make();
  return slot;
}

// The indexes every ZJTabBarController shares.
struct SharedIndexes {
  // Changes only in tabBarDidSelectItem, in the mode that fades single tabs on version 7 and
  // later. It becomes -1 after a tap on an item the bar does not list.
  std::int64_t lastTapped = 0;
  // Written by setSelectedViewController of whichever instance selected last, so it can lie beyond
  // another instance's lists and must be range-checked before use.
  std::int64_t previousSelected = 0;
};
auto& sharedIndexes() {
  static auto& slot = platform::SharedValue<SharedIndexes>::make();
  return slot;
}

std::string nameOrEmpty(const std::optional<std::string>& name) { return name.value_or(std::string()); }

// Answers null for a negative or too large index, which lets callers pass a shared index or -1
// without checking it first.
template <typename T>
std::shared_ptr<T> at(const std::vector<std::shared_ptr<T>>& list, std::int64_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)] : nullptr;
}
}  // namespace

// ---- creation parameter

std::shared_ptr<ZJTabBarControllerCreateParam> ZJTabBarControllerCreateParam::current() { return tabBarCreationSlot().copy(); }

void ZJTabBarControllerCreateParam::setCurrent(std::shared_ptr<ZJTabBarControllerCreateParam> param) {
  tabBarCreationSlot().with([&](auto& p) { p = std::move(param); });
}

// ---- making

std::shared_ptr<ZJTabBarController> ZJTabBarController::createInstanceWithBarHeightBkImage(
    double height, std::shared_ptr<UIImage> bkImage) {
  // The order matters: the nibs must be registered before the load, and the slot filled before it,
  // because the bar's constructor reads the slot while the nib's objects are being made. The slot
  // is emptied straight after, so a bar made later by other means does not pick up this height and
  // image.
  ZJInterfaceNibs::registerNibs();
  auto param = std::make_shared<ZJTabBarControllerCreateParam>();
  param->setBkImage(std::move(bkImage));
  param->setHeight(height);
  ZJTabBarControllerCreateParam::setCurrent(param);
  auto objects = NSBundleUINibLoading::loadNibNamedOwnerOptions(NSBundleX::zjBundle(), "ZJTabBarController", nullptr,
                                                                 nullptr);
  ZJTabBarControllerCreateParam::setCurrent(nullptr);
  return objects.empty() ? nullptr : cast<ZJTabBarController>(objects.front());
}

ZJTabBarController::ZJTabBarController(std::shared_ptr<UITabBar> tabBar)
    : UITabBarController(tabBar), dictIndexAttachedSubviews_(NSMutableDictionary::make()) {
  // A bar of another class is accepted but gets no delegate, so it sends no window notices here.
  if (auto bar = std::dynamic_pointer_cast<ZJTabBar>(tabBar)) bar->setInternalDelegate(this);
}

ZJTabBarController::~ZJTabBarController() {
  // The bar may outlive its controller; it must not reach it afterwards.
  if (auto bar = std::dynamic_pointer_cast<ZJTabBar>(tabBar()); bar && bar->internalDelegate() == this)
    bar->setInternalDelegate(nullptr);
}

// ---- the list

std::size_t ZJTabBarController::indexOfController(const std::shared_ptr<UIViewController>& vc) const {
  // Controllers are compared by identity, not by title or content. The list holds no controller
  // twice, because adding looks here first.
  auto it = std::find(marCtrls_.begin(), marCtrls_.end(), vc);
  return it == marCtrls_.end() ? NSNotFound : static_cast<std::size_t>(it - marCtrls_.begin());
}

std::int64_t ZJTabBarController::addViewControllerImgUnselectedImgSelected(const std::shared_ptr<UIViewController>& vc,
                                                                            const std::optional<std::string>& unselected,
                                                                            const std::optional<std::string>& selected) {
  if (!vc) return -1;
  const std::size_t index = indexOfController(vc);
  if (index != NSNotFound) {
    setViewControllerImgUnselectedImgSelected(vc, unselected, selected);
    return static_cast<std::int64_t>(index);
  }
  // The three lists grow together, so one index finds a controller and both its image names. The
  // visuals do not follow until refreshView runs.
  marCtrls_.push_back(vc);
  marUnselImages_.push_back(nameOrEmpty(unselected));
  marSelImages_.push_back(nameOrEmpty(selected));
  return static_cast<std::int64_t>(marCtrls_.size() - 1);
}

void ZJTabBarController::setViewControllerImgUnselectedImgSelected(const std::shared_ptr<UIViewController>& vc,
                                                                   const std::optional<std::string>& unselected,
                                                                   const std::optional<std::string>& selected) {
  const std::size_t index = indexOfController(vc);
  if (index == NSNotFound) return;
  marUnselImages_[index] = nameOrEmpty(unselected);
  marSelImages_[index] = nameOrEmpty(selected);
}

void ZJTabBarController::removeViewController(const std::shared_ptr<UIViewController>& vc) {
  const std::size_t index = indexOfController(vc);
  if (index == NSNotFound) return;
  const auto offset = static_cast<std::ptrdiff_t>(index);
  // Later controllers move down by one: removing index 1 of three turns index 2 into 1. All three
  // lists must be cut at the same offset, or the remaining controllers would be paired with the
  // wrong image names.
  marCtrls_.erase(marCtrls_.begin() + offset);
  marUnselImages_.erase(marUnselImages_.begin() + offset);
  marSelImages_.erase(marSelImages_.begin() + offset);
}

std::shared_ptr<UIViewController> ZJTabBarController::viewControllerAtIndex(std::int64_t index) const {
  return at(marCtrls_, index);
}

std::shared_ptr<UIImageView> ZJTabBarController::getItemView(std::int64_t index) const {
  return at(marCustomViews_, index);
}

std::shared_ptr<UIView> ZJTabBarController::attachedViewAt(std::int64_t index) const {
  return cast<UIView>(dictIndexAttachedSubviews_->objectForKey(std::to_string(index)));
}

double ZJTabBarController::slotWidth() {
  // Guards the division below. Rounding down keeps the slots within the bar: a width of 320 with
  // three controllers gives 106 each, 318 in all.
  if (marCtrls_.empty()) return 0;
  return std::floor(tabBar()->frame().size.width / static_cast<double>(marCtrls_.size()));
}

// ---- the visuals

void ZJTabBarController::refreshView() {
  if (!view()) return;
  // Holds a reference to the controller until the method returns, whatever the calls below
  // release.
  auto keep = self();
  // The platform gets the list first, so that the buttons searched for below belong to the current
  // controllers.
  UITabBarController::setViewControllersAnimated(marCtrls_, false);
  for (auto& v : marCustomViews_) v->removeFromSuperview();
  marCustomViews_.clear();
  marLabels_.clear();
  // Without controllers there is nothing to lay out (and no slot to divide the bar into).
  if (marCtrls_.empty()) return;
  auto bar = tabBar();
  const double slotW = slotWidth();
  const double slotH = std::floor(bar->frame().size.height);
  auto current = selectedViewController();
  std::size_t i = 0;
  // Walks a copy, so a change to the bar's subviews on the way cannot invalidate the loop.
  for (const auto& sub : std::vector<std::shared_ptr<UIView>>(bar->subviews())) {
    // Buttons are recognised by their class name, and other subviews are passed over without
    // advancing i. The n-th button in subview order is therefore paired with the n-th controller.
    if (std::strcmp(sub->className(), "UITabBarButton") != 0) continue;
    if (i >= marCtrls_.size()) break;
    const auto& ctrl = marCtrls_[i];
    const CGRect b = sub->bounds();
    // Centres the slot on the button's width and lines up their bottom edges. For a button with
    // bounds (0, 0, 100, 48), slotW 106 and slotH 49, x is 0 - (106 - 100) / 2 = -3 and y is 0 -
    // (49 - 48) = -1, so the slot ends at y = 48 like the button.
    const CGRect slot =
        CGRectMake(b.origin.x - (slotW - b.size.width) / 2, b.origin.y - (slotH - b.size.height), slotW, slotH);
    auto imageView = std::make_shared<UIImageView>(slot);
    marCustomViews_.push_back(imageView);
    // With no selection yet, the first tab is drawn as the selected one.
    const bool selected = ctrl == current || (i == 0 && !current);
    if (selected) {
      if (imgSelectedBK_) {
        // One background view serves all tabs. Adding it to a button takes it off the previous
        // one, and adding it before the tab's image view keeps it behind that image.
        if (!selectedImageView_) {
          selectedImageView_ = std::make_shared<UIImageView>(slot);
          selectedImageView_->setImage(imgSelectedBK_);
        }
        sub->addSubview(selectedImageView_);
      }
      imageView->setImage(UIImage::imageNamed(marSelImages_[i]));
    } else {
      imageView->setImage(UIImage::imageNamed(marUnselImages_[i]));
    }
    sub->addSubview(imageView);
    if (customLabelConfigProc_) {
      auto label = std::make_shared<UILabel>();
      label->setBackgroundColor(UIColor::clearColor());
      label->setTextAlignment(NSTextAlignmentCenter);
      std::string text = ctrl->title();
      // An untitled navigation controller lends its tab the title of its root controller.
      if (text.empty())
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(ctrl); nav && !nav->viewControllers().empty())
          text = nav->viewControllers().front()->title();
      label->setText(text);
      applyStyleOnLabelSelected(label, selected);
      marLabels_.push_back(label);
      sub->addSubview(label);
    }
    // Added last, so the attached view lies over the image and the label.
    if (auto attached = attachedViewAt(static_cast<std::int64_t>(i))) sub->addSubview(attached);
    ++i;
  }
}

void ZJTabBarController::setSelectedViewController(const std::shared_ptr<UIViewController>& vc) {
  const std::size_t found = indexOfController(vc);
  if (found == NSNotFound || marCustomViews_.empty()) return;
  const auto k = static_cast<std::int64_t>(found);
  // Read before the new index is stored further down, since it names the tab that has to lose its
  // selected look.
  const std::int64_t p = sharedIndexes().copy().previousSelected;
  // The lists may be shorter than the controller list (controllers added since the last
  // refresh), and the shared index may come from another controller: only what exists is touched.
  auto imageK = at(marCustomViews_, k);
  if (imageK) imageK->setImage(UIImage::imageNamed(marSelImages_[found]));
  if (customLabelConfigProc_)
    if (auto label = at(marLabels_, k)) applyStyleOnLabelSelected(label, true);
  if (selectedImageView_ && imageK) {
    if (auto button = imageK->superview()) {
      // Moving the background view puts it on top of the button's subviews, so the image and then
      // the label are raised over it again.
      button->addSubview(selectedImageView_);
      button->bringSubviewToFront(imageK);
      if (customLabelConfigProc_)
        if (auto label = at(marLabels_, k)) button->bringSubviewToFront(label);
    }
  }
  // Going from tab 0 to tab 2 gives p = 0 and k = 2, and tab 0 returns to its unselected image.
  // When the same tab is selected again this must be skipped, or it would undo the selected look
  // just applied.
  if (p != k) {
    if (auto imageP = at(marCustomViews_, p); imageP && static_cast<std::size_t>(p) < marUnselImages_.size())
      imageP->setImage(UIImage::imageNamed(marUnselImages_[static_cast<std::size_t>(p)]));
    if (customLabelConfigProc_)
      if (auto label = at(marLabels_, p)) applyStyleOnLabelSelected(label, false);
  }
  sharedIndexes().with([k](SharedIndexes& s) { s.previousSelected = k; });
  // Runs after the image and label were raised, so the attached view ends up in front of them.
  if (auto attached = attachedViewAt(k); attached && imageK)
    if (auto button = imageK->superview()) button->bringSubviewToFront(attached);
  // Names the base class explicitly, as an unqualified call would enter this override again.
  UITabBarController::setSelectedViewController(vc);
}

void ZJTabBarController::setSelectedIndex(std::size_t index) {
  // The index is unsigned, so this one test also turns away NSNotFound.
  if (index >= marCtrls_.size()) return;
  setSelectedViewController(marCtrls_[index]);
}

void ZJTabBarController::tabBarDidSelectItem(UITabBar& tabBar, const std::shared_ptr<UITabBarItem>& item) {
  if (animationType_ == kAnimationFadeAll) {
    UIViewX::applyFadeAnimationWithKeyDuration(*view(), kAllFade, kFadeDuration);
  } else if (animationType_ == kAnimationFadeTabs) {
    if (UIDeviceX::iosVersion() < 7) {
      // Here the whole bar fades as one, and the shared tapped index stays as it was.
      UIViewX::applyFadeAnimationWithKeyDuration(tabBar, kTabBarFade, kFadeDuration);
      return;
    }
    const auto& items = tabBar.items();
    auto it = std::find(items.begin(), items.end(), item);
    const std::int64_t t = it == items.end() ? -1 : static_cast<std::int64_t>(it - items.begin());
    const std::int64_t last = sharedIndexes().copy().lastTapped;
    // With last = 0 and a tap on tab 2, both tabs fade and 2 is stored; tapping tab 2 again fades
    // nothing. An item not found gives t = -1, for which no view exists, so just the last tab
    // fades.
    if (t != last) {
      doAnimationOnItemOfIndex(t);
      doAnimationOnItemOfIndex(last);
    }
    sharedIndexes().with([t](SharedIndexes& s) { s.lastTapped = t; });
  }
}

void ZJTabBarController::doAnimationOnItemOfIndex(std::int64_t index) {
  if (auto v = at(marCustomViews_, index)) UIViewX::applyFadeAnimationWithKeyDuration(*v, kTabBarFade, kFadeDuration);
  if (auto l = at(marLabels_, index)) UIViewX::applyFadeAnimationWithKeyDuration(*l, kTabBarFade, kFadeDuration);
}

void ZJTabBarController::applyStyleOnLabelSelected(const std::shared_ptr<UILabel>& label, bool selected) {
  if (!customLabelConfigProc_ || !label) return;
  // The procedure runs first and may set the whole frame; its position and height stay, but its
  // width is replaced by the slot's. A bar 320 wide with four controllers gives 80.
  customLabelConfigProc_(label, selected);
  CGRect f = label->frame();
  f.size.width = slotWidth();
  label->setFrame(f);
}

void ZJTabBarController::onTabbarWillShow(const Id&) {
  // Below version 5, a selected controller whose view is not loaded is deselected and selected
  // again. This needs a second controller to switch to, hence the size check.
  if (UIDeviceX::iosVersion() >= 5) return;
  const auto& ctrls = viewControllers();
  auto current = selectedViewController();
  if (!current || current->isViewLoaded() || ctrls.size() < 2) return;
  // Picks an end of the list that is not the current controller: of three, index 2 switches to 0,
  // and index 0 or 1 switches to 2.
  auto other = current == ctrls.back() ? ctrls.front() : ctrls.back();
  // Both calls go to the base class, so the tab visuals and the shared previous index are not
  // touched by the detour.
  UITabBarController::setSelectedViewController(other);
  UITabBarController::setSelectedViewController(current);
}

void ZJTabBarController::setImgSelectedBK(std::shared_ptr<UIImage> image) {
  imgSelectedBK_ = std::move(image);
  // The view itself is made in refreshView, so a first image set after a refresh appears at the
  // next one.
  if (selectedImageView_) selectedImageView_->setImage(imgSelectedBK_);
}
