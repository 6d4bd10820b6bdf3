#pragma once
// Additions to every view controller: presents and dismisses through the queue of
// ZJModalViewHelper, the window's root and top-most presented controllers, reloading the view
// from a nib, unloading a view that is off screen, and localising a screen.
//
// The window is the application delegate's "window", asked by message name. "xViewWillUnload"
// and "xViewDidUnload" are sent by name, so controllers that answer them (in their method
// tables) hear them; by default they do nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UIKit.h"

namespace UIViewControllerX {

using Block = std::function<void()>;

void presentModalViewController_xAnimatedBeforeActionBeforeAnimationCompletion(
    const std::shared_ptr<UIViewController>& receiver, const std::shared_ptr<UIViewController>& ctrl, bool animated,
    Block beforeAction, Block beforeAnimation, Block completion);
void presentModalViewController_xAnimatedCompletion(const std::shared_ptr<UIViewController>& receiver,
                                                    const std::shared_ptr<UIViewController>& ctrl, bool animated,
                                                    Block completion);
void presentModalViewController_xAnimated(const std::shared_ptr<UIViewController>& receiver,
                                          const std::shared_ptr<UIViewController>& ctrl, bool animated);
void dismissModalViewControllerAnimated_xBeforeActionBeforeAnimationCompletion(
    const std::shared_ptr<UIViewController>& receiver, bool animated, Block beforeAction, Block beforeAnimation,
    Block completion);
void dismissModalViewControllerAnimated_xCompletion(const std::shared_ptr<UIViewController>& receiver, bool animated,
                                                    Block completion);
void dismissModalViewControllerAnimated_x(const std::shared_ptr<UIViewController>& receiver, bool animated);
void presentFormsheetForController_xFormSizeCenterOffsetFormAutoResizingMaskAnimatedCompletion(
    const std::shared_ptr<UIViewController>& receiver, const std::shared_ptr<UIViewController>& ctrl, CGSize formSize,
    CGSize centerOffset, std::uint64_t formAutoResizingMask, bool animated, Block completion);

std::shared_ptr<UIViewController> parentViewController_x(const std::shared_ptr<UIViewController>& receiver);
std::shared_ptr<UIViewController> presentedViewController_x(const std::shared_ptr<UIViewController>& receiver);
// The root controller of the application delegate's window; null without a window.
std::shared_ptr<UIViewController> rootViewController_x();
// From that root along presentedViewController_x to the last; the root when nothing is
// presented; null without a window.
std::shared_ptr<UIViewController> topPresentedViewController_x();

// False when the view is not loaded; else whether it has a superview / is in a window.
bool isViewAttachToSuperview(const UIViewController& receiver);
bool isViewAttachToWindow(const UIViewController& receiver);

// Loads the nib from the main bundle with the receiver as owner and makes its first top-level
// view the receiver's view; a loaded old view gives the new one its centre and, when it has a
// superview, its place there. Nothing happens when the nib gives no view.
void reloadViewForNib(const std::shared_ptr<UIViewController>& receiver, const std::string& nibName);
// False for a null receiver, a view not loaded or a view in a window; otherwise sends
// "xViewWillUnload", drops the view, sends "xViewDidUnload" and answers true.
bool xUnloadView(const std::shared_ptr<UIViewController>& receiver);
// The default hooks: nothing.
void xViewWillUnload(UIViewController& receiver);
void xViewDidUnload(UIViewController& receiver);

// Localises the receiver's view from the string table named after the receiver's class.
void localizeMyViewWithAdjustedLabelSkipViews(const std::shared_ptr<UIViewController>& receiver, bool adjustLabel,
                                              const std::shared_ptr<NSArray>& skipViews);

}  // namespace UIViewControllerX
