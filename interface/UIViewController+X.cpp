/*
 * Gives view controllers shorthand for modal work and view upkeep. The present and dismiss forms
 * fall through to their fullest version, which hands over to the shared ZJModalViewHelper; the
 * parent and presented lookups ask the same helper, so both see one state. The other functions act
 * on the controller directly: finding the root and top controllers, swapping in a view from a nib,
 * unloading a view and localising it.
 */
#include "interface/UIViewController+X.h"

#include <mutex>

#include "foundation/NSObject+X.h"
#include "interface/ZJModalViewHelper.h"
#include "platform/core/ThreadChecks.h"

namespace UIViewControllerX {

namespace {
// The category's two hooks join the controller's method table once, so that every controller
// answers them.
void addDefaultHooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& cls = UIViewController::staticClass();
    // Wraps a plain function as a method-table entry; a receiver that is not a view controller is
    // ignored.
    auto noop = [](void (*fn)(UIViewController&)) {
      return std::make_shared<const platform::ImpFunction>([fn](NSObject* self, const std::vector<Id>&) -> Id {
        if (auto* vc = dynamic_cast<UIViewController*>(self)) fn(*vc);
        return nullptr;
      });
    };
    cls.addInstanceMethod("xViewWillUnload", noop(&xViewWillUnload));
    cls.addInstanceMethod("xViewDidUnload", noop(&xViewDidUnload));
  });
}
}  // namespace

void presentModalViewController_xAnimatedBeforeActionBeforeAnimationCompletion(
    const std::shared_ptr<UIViewController>& receiver, const std::shared_ptr<UIViewController>& ctrl, bool animated,
    Block beforeAction, Block beforeAnimation, Block completion) {
  // The helper takes the controller to present first and the parent second, the reverse of this
  // function's order. The blocks are moved on, so they must not be used here afterwards.
  ZJModalViewHelper::sharedInstance()->presentModalViewControllerOnParentControllerAnimatedBeforeActionBeforeAnimationCompletion(
      ctrl, receiver, animated, std::move(beforeAction), std::move(beforeAnimation), std::move(completion));
}

void presentModalViewController_xAnimatedCompletion(const std::shared_ptr<UIViewController>& receiver,
                                                    const std::shared_ptr<UIViewController>& ctrl, bool animated,
                                                    Block completion) {
  // The two earlier blocks are passed as empty functions; the helper receives them as such.
  presentModalViewController_xAnimatedBeforeActionBeforeAnimationCompletion(receiver, ctrl, animated, nullptr, nullptr,
                                                                            std::move(completion));
}

void presentModalViewController_xAnimated(const std::shared_ptr<UIViewController>& receiver,
                                          const std::shared_ptr<UIViewController>& ctrl, bool animated) {
  presentModalViewController_xAnimatedCompletion(receiver, ctrl, animated, nullptr);
}

void dismissModalViewControllerAnimated_xBeforeActionBeforeAnimationCompletion(
    const std::shared_ptr<UIViewController>& receiver, bool animated, Block beforeAction, Block beforeAnimation,
    Block completion) {
  // Here the receiver is the parent whose modal controller goes, not the controller being
  // dismissed.
  ZJModalViewHelper::sharedInstance()->dismissModalViewControllerOnParentControllerAnimatedBeforeActionBeforeAnimationCompletion(
      receiver, animated, std::move(beforeAction), std::move(beforeAnimation), std::move(completion));
}

void dismissModalViewControllerAnimated_xCompletion(const std::shared_ptr<UIViewController>& receiver, bool animated,
                                                    Block completion) {
  dismissModalViewControllerAnimated_xBeforeActionBeforeAnimationCompletion(receiver, animated, nullptr, nullptr,
                                                                            std::move(completion));
}

void dismissModalViewControllerAnimated_x(const std::shared_ptr<UIViewController>& receiver, bool animated) {
  dismissModalViewControllerAnimated_xCompletion(receiver, animated, nullptr);
}

void presentFormsheetForController_xFormSizeCenterOffsetFormAutoResizingMaskAnimatedCompletion(
    const std::shared_ptr<UIViewController>& receiver, const std::shared_ptr<UIViewController>& ctrl, CGSize formSize,
    CGSize centerOffset, std::uint64_t formAutoResizingMask, bool animated, Block completion) {
  // Size, offset and resizing mask go to the helper as given; nothing is checked or adjusted on
  // the way.
  ZJModalViewHelper::sharedInstance()
      ->presentFormsheetForControllerOnParentControllerFormSizeCenterOffsetFormAutoResizingMaskAnimatedCompletion(
          ctrl, receiver, formSize, centerOffset, formAutoResizingMask, animated, std::move(completion));
}

std::shared_ptr<UIViewController> parentViewController_x(const std::shared_ptr<UIViewController>& receiver) {
  return ZJModalViewHelper::sharedInstance()->parentViewControllerOfController(receiver);
}

std::shared_ptr<UIViewController> presentedViewController_x(const std::shared_ptr<UIViewController>& receiver) {
  return ZJModalViewHelper::sharedInstance()->presentedViewControllerOfController(receiver);
}

std::shared_ptr<UIViewController> rootViewController_x() {
  Id delegate = UIApplication::sharedApplication()->delegate();
  if (!delegate) return nullptr;
  // The window is asked for by message name, so the cast also covers a delegate whose answer is
  // null or not a window.
  auto window = cast<UIWindow>(delegate->performSelector("window"));
  return window ? window->rootViewController() : nullptr;
}

std::shared_ptr<UIViewController> topPresentedViewController_x() {
  // The walk stops at the first controller that presents nothing: when the root presents A and A
  // presents B, the answer is B. It follows the helper's view of what is presented, and ends only
  // if that chain has no loop.
  auto top = rootViewController_x();
  if (!top) return nullptr;
  while (auto next = presentedViewController_x(top)) top = next;
  return top;
}

bool isViewAttachToSuperview(const UIViewController& receiver) {
  // The loaded test must come first, because view() loads a missing view and a mere question would
  // then create it. The cast is needed since view() is not const.
  return receiver.isViewLoaded() && const_cast<UIViewController&>(receiver).view()->superview() != nullptr;
}

bool isViewAttachToWindow(const UIViewController& receiver) {
  // Stricter than having a superview: a view can sit in a parent that is itself in no window.
  return receiver.isViewLoaded() && const_cast<UIViewController&>(receiver).view()->window() != nullptr;
}

void reloadViewForNib(const std::shared_ptr<UIViewController>& receiver, const std::string& nibName) {
  platform::assertMainThread();
  if (!receiver) return;
  auto objects = NSBundleUINibLoading::loadNibNamedOwnerOptions(NSBundle::mainBundle(), nibName, receiver, nullptr);
  // Only the first top-level object is looked at. If it is not a view, the function returns before
  // the old view is touched.
  auto view = objects.empty() ? nullptr : cast<UIView>(objects.front());
  if (!view) return;
  // Without this test, view() would load the very view that is about to be replaced.
  if (receiver->isViewLoaded()) {
    auto old = receiver->view();
    // Only the centre is carried over; the size stays the one from the nib.
    view->setCenter(old->center());
    if (auto superview = old->superview()) {
      const auto& siblings = superview->subviews();
      // The index is taken while the old view is still among its siblings. In [A, old, B] it is 1;
      // removing old leaves [A, B], and inserting at 1 gives [A, new, B], so the stacking order is
      // kept.
      const auto index = std::find(siblings.begin(), siblings.end(), old) - siblings.begin();
      old->removeFromSuperview();
      superview->insertSubviewAtIndex(view, index);
    }
  }
  // Done last, since the old view had to be read from the receiver above.
  receiver->setView(view);
}

bool xUnloadView(const std::shared_ptr<UIViewController>& receiver) {
  platform::assertMainThread();
  // The hooks have to be in the method table before the sends below, so that a controller without
  // its own still answers them.
  addDefaultHooks();
  // The order matters: null is ruled out before the receiver is used, and an unloaded view before
  // view() is called, which would otherwise load it.
  if (!receiver || !receiver->isViewLoaded() || receiver->view()->window()) return false;
  // Sent while the view is still there, so a controller can save what it needs from it; the second
  // message comes when it is gone.
  receiver->performSelector("xViewWillUnload");
  // From here the view counts as not loaded, so a second call answers false until something asks
  // for the view again.
  receiver->setView(nullptr);
  receiver->performSelector("xViewDidUnload");
  return true;
}

// Empty on purpose as the fallback entries; a controller that wants the messages supplies its own
// under the same names.
void xViewWillUnload(UIViewController&) {}
void xViewDidUnload(UIViewController&) {}

void localizeMyViewWithAdjustedLabelSkipViews(const std::shared_ptr<UIViewController>& receiver, bool adjustLabel,
                                              const std::shared_ptr<NSArray>& skipViews) {
  if (!receiver) return;
  // Calling view() loads the view if it is not loaded yet, so localising a controller early also
  // creates its screen.
  NSObjectX::localizeOnViewFromStringTableAdjustLabelSkipViews(receiver.get(), receiver->view(), receiver->className(),
                                                               adjustLabel, skipViews);
}

}  // namespace UIViewControllerX
