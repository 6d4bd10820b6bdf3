/*
 * Passes the view's moves in the view tree and its touches on to a delegate, through one helper
 * that sends a message by name. Each message carries this view first, then the new parent or
 * window, or the touches and their event.
 */
#include "interface/ZJView.h"

#include "platform/core/ThreadChecks.h"

ZJView::ZJView() : UIView() {}

ZJView::ZJView(const CGRect& frame) : UIView(frame) {}

void ZJView::tell(const char* message, const std::vector<Id>& args) {
  platform::assertMainThread();
  // The lock holds the delegate for the whole call, and a delegate already gone gets nothing.
  Id d = delegate_.lock();
  if (d && d->respondsToSelector(message)) d->performSelector(message, args);
}

namespace {
// A view of the tree as a message argument (null for none).
Id argument(UIView* view) { return view ? view->self() : nullptr; }

// Copies the set into an array, since the delegate takes its arguments as objects.
Id touchesArgument(const UITouchSet& touches) {
  std::vector<Id> items(touches.begin(), touches.end());
  return NSArray::make(std::move(items));
}
}  // namespace

void ZJView::willMoveToSuperview(UIView* newSuperview) {
  tell(ZJViewDelegate::kWillMoveToSuperview, {self(), argument(newSuperview)});
}

void ZJView::didMoveToSuperview() { tell(ZJViewDelegate::kDidMoveToSuperview, {self()}); }

void ZJView::willMoveToWindow(UIWindow* newWindow) {
  tell(ZJViewDelegate::kWillMoveToWindow, {self(), argument(newWindow)});
}

void ZJView::didMoveToWindow() { tell(ZJViewDelegate::kDidMoveToWindow, {self()}); }

void ZJView::touchesBeganWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  UIView::touchesBeganWithEvent(touches, event);
  tell(ZJViewDelegate::kTouchesBegan, {self(), touchesArgument(touches), event});
}

void ZJView::touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  UIView::touchesEndedWithEvent(touches, event);
  tell(ZJViewDelegate::kTouchesEnded, {self(), touchesArgument(touches), event});
}
