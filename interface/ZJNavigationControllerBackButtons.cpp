// ZJNavigationController: back buttons (made by a factory of the screen's or the default
// settings, tagged kBackButtonTag) and their slides on animated pushes and pops.
#include "foundation/UIBarButtonItem+X.h"
#include "foundation/UIImage+X.h"
#include "interface/ZJNavigationController.h"

namespace msg = ZJNavigationControllerMessages;

namespace {
constexpr double kSlideDuration = 0.3;
constexpr const char* kDefaultBackTitle = "返回";

// Null for a missing item, an item without a custom view, or a view with another tag, so a
// screen's own left view takes no part in the slides.
std::shared_ptr<UIView> taggedCustomViewOf(const std::shared_ptr<UIBarButtonItem>& item) {
  auto view = item ? item->customView() : nullptr;
  return view && view->tag() == ZJNavigationController::kBackButtonTag ? view : nullptr;
}

std::shared_ptr<UIImageView> snapshotView(const std::shared_ptr<UIImage>& image, const CGRect& frame) {
  auto view = std::make_shared<UIImageView>(image);
  view->setFrame(frame);
  return view;
}
}  // namespace

// The answer depends on the bar's back item at the time of the call; with none, or one with an
// empty title, the default is used.
std::string ZJNavigationController::backTitle() {
  auto back = navigationBar()->backItem();
  if (!back || back->title().empty()) return kDefaultBackTitle;
  return back->title();
}

// Must run while the outgoing screen is still on top, since it reads topViewController().
// oldBackView and oldSnapshot are filled together or not at all; slideInBackButton relies on that,
// testing oldSnapshot and then using oldBackView unchecked.
ZJNavigationController::BackSnapshot ZJNavigationController::takeBackButtonSnapshot() {
  BackSnapshot old;
  auto top = topViewController();
  auto view = top ? taggedCustomViewOf(top->navigationItem()->leftBarButtonItem()) : nullptr;
  if (!view) return old;
  old.oldBackView = view;
  customBackButtonImage_ = UIImageX::imageWithView(*view);
  old.oldSnapshot = snapshotView(customBackButtonImage_, view->frame());
  return old;
}

void ZJNavigationController::setUpBackButtonAfterPush(const std::shared_ptr<UIViewController>& vc, bool animated,
                                                      const BackSnapshot& old) {
  auto item = vc->navigationItem();
  if (auto left = item->leftBarButtonItem()) {
    // A screen's own left item stays; only a back button among such items takes the title.
    const std::string title = backTitle();
    if (defaultExtraItem_->backBtnCreateProc() && enableBackButtonAutoTitle_) {
      auto button = UIBarButtonItemX::customViewButton(*left);
      if (button && button->tag() == kBackButtonTag) button->setTitleForState(title, UIControlStateNormal);
    }
    return;
  }
  // The root screen has nothing to go back to.
  if (viewControllers().size() < 2) return;
  const std::string title = backTitle();
  auto settings = extraItemForViewController(vc);
  // The screen's own factory wins over the default one; with neither, or when the factory returns
  // null, the screen gets no button.
  const auto& proc = settings->backBtnCreateProc() ? settings->backBtnCreateProc() : defaultExtraItem_->backBtnCreateProc();
  if (!proc) return;
  auto button = proc();
  if (!button) return;
  // taggedCustomViewOf finds the button by this tag on later pushes and pops; without it the
  // button would not slide.
  button->setTag(kBackButtonTag);
  button->addTargetActionForControlEvents(self(), "backBtnPressed:", UIControlEventTouchUpInside);
  if (auto back = navigationBar()->backItem()) back->setBackBarButtonItem(UIBarButtonItem::initWithCustomView(button));
  if (enableBackButtonAutoTitle_) button->setTitleForState(title, UIControlStateNormal);
  item->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(button));
  // Comes after setLeftBarButtonItem, because the slide needs the button's superview and its place
  // on the bar.
  if (animated) slideInBackButton(button, old);
}

// Slides pictures in place of the buttons; the real ones are hidden until the animation ends. In a
// view 390 wide the shift is 130, so a button at x 8 comes in from 138 while an old one at 8
// leaves for -122.
void ZJNavigationController::slideInBackButton(const std::shared_ptr<UIButton>& button, const BackSnapshot& old) {
  const double w = view()->bounds().size.width;
  auto container = button->superview();
  // The bar places its items when it lays out: the frames are read once it has.
  if (container) container->layoutIfNeeded();
  const CGRect buttonFrame = button->frame();
  customBackButtonImage_ = UIImageX::imageWithView(*button);
  auto newSnapshot = snapshotView(customBackButtonImage_, CGRectOffset(buttonFrame, w / 3, 0));
  newSnapshot->setAlpha(0);
  button->setHidden(true);
  if (container) container->addSubview(newSnapshot);
  CGRect oldTarget = CGRectZero;
  if (old.oldSnapshot) {
    if (container) container->addSubview(old.oldSnapshot);
    old.oldBackView->setHidden(true);
    old.oldSnapshot->setAlpha(1);
    oldTarget = CGRectOffset(old.oldSnapshot->frame(), -w / 3, 0);
  }
  // The animations block runs before this call returns, so it can capture locals by reference. The
  // completion can run later and copies its pointers, which keeps the views alive until then.
  UIView::animateWithDurationAnimationsCompletion(
      kSlideDuration,
      [&] {
        newSnapshot->setFrame(buttonFrame);
        newSnapshot->setAlpha(1);
        if (old.oldSnapshot) {
          old.oldSnapshot->setFrame(oldTarget);
          old.oldSnapshot->setAlpha(0);
        }
      },
      [old, newSnapshot, button](bool) {
        // Runs whether or not the animation finished; if it heeded the flag, an interrupted slide
        // would leave the buttons hidden.
        if (old.oldSnapshot) {
          old.oldSnapshot->removeFromSuperview();
          old.oldBackView->setHidden(false);
        }
        newSnapshot->removeFromSuperview();
        button->setHidden(false);
      });
}

// The mirror of slideInBackButton. The stack must have changed already: topViewController() is
// taken as the screen coming back, and the popped screen's view is passed in. With a shift of 130,
// the old picture goes from x 8 to 138 and the new one from -122 to 8.
void ZJNavigationController::checkDidPopAnimationCustomViewBeforePop(bool animated, const std::shared_ptr<UIView>& oldBackView) {
  if (!animated || !oldBackView || !defaultExtraItem_->backBtnCreateProc() || oldBackView->tag() != kBackButtonTag) return;
  const double w = view()->bounds().size.width;
  auto top = topViewController();
  auto newBackView = top ? taggedCustomViewOf(top->navigationItem()->leftBarButtonItem()) : nullptr;
  std::shared_ptr<UIImageView> newSnapshot;
  if (newBackView) newSnapshot = snapshotView(customBackButtonImage_, newBackView->frame());
  auto oldSnapshot = snapshotView(customBackButtonImage_, oldBackView->frame());
  oldSnapshot->setAlpha(1);
  oldBackView->setHidden(true);
  // The bar shows the new top's items at once, so the popped back view may have left it: its
  // snapshot then slides on the bar.
  auto oldContainer = oldBackView->superview() ? oldBackView->superview() : std::shared_ptr<UIView>(navigationBar());
  oldContainer->addSubview(oldSnapshot);
  const CGRect oldTarget = CGRectOffset(oldSnapshot->frame(), w / 3, 0);
  CGRect newTarget = CGRectZero;
  if (newSnapshot) {
    // Layout may move the view, so its frame is read again here and replaces the one the snapshot
    // was made with.
    if (auto container = newBackView->superview()) container->layoutIfNeeded();
    newTarget = newBackView->frame();
    newSnapshot->setFrame(CGRectOffset(newTarget, -w / 3, 0));
    auto newContainer = newBackView->superview() ? newBackView->superview() : std::shared_ptr<UIView>(navigationBar());
    newContainer->addSubview(newSnapshot);
    newBackView->setHidden(true);
    newSnapshot->setAlpha(0);
  }
  UIView::animateWithDurationAnimationsCompletion(
      kSlideDuration,
      [&] {
        oldSnapshot->setFrame(oldTarget);
        oldSnapshot->setAlpha(0);
        if (newSnapshot) {
          newSnapshot->setFrame(newTarget);
          newSnapshot->setAlpha(1);
        }
      },
      [oldSnapshot, oldBackView, newSnapshot, newBackView](bool) {
        if (newSnapshot) {
          newSnapshot->removeFromSuperview();
          newBackView->setHidden(false);
        }
        oldSnapshot->removeFromSuperview();
        oldBackView->setHidden(false);
      });
}

// The delegate is asked first, and its yes pops at once. Its no is not final: a top screen that
// handles the message decides next, and if it does not handle it, the press pops.
void ZJNavigationController::backBtnPressed(const Id&) {
  // Holds the controller for the whole call, as a handler may drop the last other reference to it.
  auto keep = self();
  Id answer;
  auto d = delegate();
  if (d && d->respondsToSelector(msg::kBackPressed)) {
    answer = d->performSelector(msg::kBackPressed, {keep});
    if (platform::boolValue(answer)) {
      popViewControllerAnimated(true);
      return;
    }
  }
  auto top = topViewController();
  if (top && top->respondsToSelector(msg::kBackPressed)) {
    if (platform::boolValue(top->performSelector(msg::kBackPressed, {keep}))) popViewControllerAnimated(true);
    return;
  }
  popViewControllerAnimated(true);
}
