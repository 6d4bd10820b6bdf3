/*
 * Ties windows to the application that lists them and to the screens they show. A window joins the
 * application's list when it is shown, made key or given a new root controller; the list and the
 * key window are weak references, so neither keeps a window alive. Showing, hiding and changing
 * the root begin appearance transitions at once and end them in a block put on the main queue.
 * Drawing and the text description take the visible windows in the order they joined, then the
 * alerts, which therefore lie on top.
 */
#include "platform/ui/UIWindow.h"

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/StandInJournal.h"
#include "platform/core/ThreadChecks.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"

// ---- window

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen()->bounds()) {}

// Calls the base setter directly, so construction runs none of the joining or transitions of
// UIWindow::setHidden.
UIWindow::UIWindow(const CGRect& frame) : UIView(frame) { UIView::setHidden(true); }

bool UIWindow::simulateTouchFromTo(CGPoint from, CGPoint to) {
  platform::assertMainThread();
  auto event = std::make_shared<UIEvent>();
  auto view = hitTestWithEvent(from, event);
  if (!view) return false;
  // One touch and one event serve all three phases. The touch is moved before each later call, so
  // the view reads the new place and phase from the object it already got.
  auto touch = std::make_shared<UITouch>(view, view->convertPointFromView(from, this), UITouchPhaseBegan);
  view->touchesBeganWithEvent({touch}, event);
  touch->moveTo(view->convertPointFromView(to, this), UITouchPhaseMoved);
  view->touchesMovedWithEvent({touch}, event);
  touch->moveTo(view->convertPointFromView(to, this), UITouchPhaseEnded);
  view->touchesEndedWithEvent({touch}, event);
  return true;
}

void UIWindow::joinApplication() {
  if (auto me = selfAs<UIWindow>()) UIApplication::sharedApplication()->addWindow(me);
}

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& vc) {
  if (vc == rootViewController_) return;
  joinApplication();
  auto old = rootViewController_;
  const bool visible = !isHidden();
  // The old root hears that it will disappear while its view is still in the window.
  if (old && visible) old->beginAppearanceTransition(false, false);
  // Asking isViewLoaded first avoids loading a view only to remove it; a view that has since moved
  // to another parent stays there.
  if (old && old->isViewLoaded() && isDirectSubview(old->view())) old->view()->removeFromSuperview();
  rootViewController_ = vc;
  if (vc) {
    auto v = vc->view();
    v->setFrame(bounds());
    // Index 0 puts the root's view behind subviews added to the window directly.
    insertSubviewAtIndex(v, 0);
    if (visible) vc->beginAppearanceTransition(true, false);
  }
  if (visible) {
    // The platform ends these transitions on the next turn of the run loop.
    platform::DispatchQueue::main().async([old, vc] {
      if (old) old->endAppearanceTransition();
      if (vc) vc->endAppearanceTransition();
    });
  }
}

void UIWindow::makeKeyWindow() {
  joinApplication();
  if (auto me = selfAs<UIWindow>()) UIApplication::sharedApplication()->setKeyWindow(me);
}

void UIWindow::makeKeyAndVisible() {
  platform::noteStandInCall("UIWindow makeKeyAndVisible");
  // Key comes before visible, so the root's appearance callbacks already find this window as the
  // key window.
  makeKeyWindow();
  setHidden(false);
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow().get() == this; }

void UIWindow::setHidden(bool hidden) {
  // Without this return, showing a visible window again would begin a second appearance
  // transition.
  if (hidden == isHidden()) return;
  if (!hidden) joinApplication();
  UIView::setHidden(hidden);
  if (!rootViewController_) return;
  // Hidden, the window takes away every screen it shows, the root and what it presents; shown,
  // it brings those that stand there. The platform ends these transitions on the next turn of
  // the run loop.
  auto screens = UIViewController::presentationChain(rootViewController_, !hidden);
  // The block below holds this same list, so each controller begun here is ended even if the chain
  // changes before it runs.
  for (const auto& vc : screens) vc->beginAppearanceTransition(!hidden, false);
  platform::DispatchQueue::main().async([screens] {
    for (const auto& vc : screens) vc->endAppearanceTransition();
  });
}

// ---- application

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
  static auto& slot = platform::SharedObject<UIApplication>::make();
  return slot.get();
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return keyWindow_.lock(); }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
  std::vector<std::shared_ptr<UIWindow>> out;
  for (const auto& w : windows_)
    if (auto v = w.lock()) out.push_back(v);
  return out;
}

void UIApplication::addWindow(const std::shared_ptr<UIWindow>& window) {
  platform::assertMainThread();
  if (!window) return;
  for (const auto& w : windows_)
    if (w.lock() == window) return;
  // Drop the entries of windows that are gone.
  std::erase_if(windows_, [](const auto& w) { return w.expired(); });
  windows_.push_back(window);
}

void UIApplication::setKeyWindow(const std::shared_ptr<UIWindow>& window) {
  platform::assertMainThread();
  // Puts the key window in the list too. Null adds nothing, and the next line then clears the key
  // window.
  addWindow(window);
  keyWindow_ = window;
}

CGRect UIApplication::statusBarFrame() const {
  if (statusBarHidden_) return CGRectZero;
  const CGRect screen = UIScreen::mainScreen()->bounds();
  const CGFloat w = screen.size.width, h = screen.size.height, s = kStatusBarHeight;
  // The frame stays in the screen's own coordinates, so a rotated bar is a strip along a side: on
  // a 320 by 480 screen with a bar of 20, landscape left gives (300, 0, 20, 480).
  switch (statusBarOrientation_) {
    case UIInterfaceOrientationPortraitUpsideDown: return CGRectMake(0, h - s, w, s);
    case UIInterfaceOrientationLandscapeLeft: return CGRectMake(w - s, 0, s, h);
    case UIInterfaceOrientationLandscapeRight: return CGRectMake(0, 0, s, h);
    default: return CGRectMake(0, 0, w, s);
  }
}

std::string UIApplication::visibleTreeDescription(const std::function<bool(const UIView&)>& leftOut) const {
  std::string out;
  for (const auto& w : windows())
    if (!w->isHidden()) out += w->visibleTreeDescription(leftOut);
  for (const auto& a : UIModalAlert::shownAlerts()) out += a->description() + "\n";
  return out;
}

void UIApplication::drawScreenInContext(CGContext& context) const {
  // The caller owns the context, so this pointer has an empty deleter. It is pushed because the
  // alerts get only the screen size and draw into the current context.
  auto shared = std::shared_ptr<CGContext>(&context, [](CGContext*) {});
  UIGraphicsPushContext(shared);
  for (const auto& w : windows()) {
    if (w->isHidden()) continue;
    // A window draws at its place on the screen.
    context.saveGState();
    const CGRect f = w->frame();
    context.translateCTM(f.origin.x, f.origin.y);
    w->layer()->renderInContext(context);
    context.restoreGState();
  }
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  for (const auto& a : UIModalAlert::shownAlerts()) a->drawOnScreen(screen);
  UIGraphicsPopContext();
}
