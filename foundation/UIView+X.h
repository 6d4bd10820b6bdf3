#pragma once
// Additions to every view: frame geometry one edge or dimension at a time (single values pass
// through 32-bit floats), loading a view from a nib, subview searches, transitions and gesture
// shortcuts, shadows, rounded corners and masks, and fade, push and shake animations and motion
// effects. The receiver is the first parameter. Main thread only, as every view operation.
//
// The only state is the push animation's process-wide "in progress" flag: a push asked for while
// another runs waits for the running one's completion and then starts, in the order asked.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

namespace UIViewX {

// A test on one view.
using Proc = std::function<bool(const std::shared_ptr<UIView>&)>;

// ---- loading
// The first top-level object of the main bundle's nib of that name, loaded with `owner`; null
// when there is no such nib or it holds nothing.
Id viewWithNibOwner(const std::string& nibName, const Id& owner);

// ---- geometry (the frame, in the superview's coordinates)
void offset(UIView& view, CGPoint delta);
void setPosition(UIView& view, CGPoint origin);
void setSize(UIView& view, CGSize size);
CGPoint postion(const UIView& view);
CGSize size(const UIView& view);
// (bounds width / 2, bounds height / 2).
CGPoint boundsCenter(const UIView& view);
float left(const UIView& view);
float top(const UIView& view);
float width(const UIView& view);
float height(const UIView& view);
float right(const UIView& view);   // left + width
float bottom(const UIView& view);  // top + height
void setLeft(UIView& view, float x);
void setTop(UIView& view, float y);
void setWidth(UIView& view, float w);
void setHeight(UIView& view, float h);
void setRight(UIView& view, float r);   // origin x = r - width
void setBottom(UIView& view, float b);  // origin y = b - height
// The frame becomes the smallest whole-number rectangle that contains it.
void adjustIntegralFrame(UIView& view);
// The view's own inside test at a point given in the superview's coordinates.
bool pointInsideFrame(const UIView& view, CGPoint point);

// ---- subviews
// Removes every current subview.
void clearSubviews(UIView& view);
// The first superview, going up from the view's superview, that passes; the view itself is never tested.
std::shared_ptr<UIView> superviewByCompareProc(const UIView& view, const Proc& proc);
// The first direct subview, in order, that passes.
std::shared_ptr<UIView> subviewByCompareProc(const UIView& view, const Proc& proc);
// Depth first in pre-order: each direct subview is tested, then searched below, before the next.
std::shared_ptr<UIView> traverseSubviewsWithProc(const UIView& view, const Proc& proc);
// The subview at the index; null for an index outside the subviews.
std::shared_ptr<UIView> viewAtIndex(const UIView& view, std::int32_t index);
// The subview's position, or NSNotFound.
std::uint64_t indexOfView(const UIView& view, const std::shared_ptr<UIView>& subview);
// Nothing happens for an index outside the subviews.
void removeViewAtIndex(UIView& view, std::uint64_t index);
// The new view takes the old one's frame and place; nothing happens for an index outside.
void replaceViewAtIndex(UIView& view, const std::shared_ptr<UIView>& replacement, std::uint64_t index);
// The subviews that are not hidden, side by side in a row centred in the view.
void layoutSubviewsInCenter(UIView& view);
// "<prefix><description>\n", then each subview's tree with the prefix followed by "  |".
std::string recursiveDescription(const UIView& view, const std::string& prefix);
std::string recursiveDescription(const UIView& view);

// ---- transitions and gestures
// Adds the subview at alpha 0 and fades it in over the duration.
void transitionToAddSubviewDuration(UIView& view, const std::shared_ptr<UIView>& subview, double duration);
// Fades the view out, then puts its alpha back to 1 and removes it from its superview.
void transitionToRemoveFromSuperview(UIView& view, double duration);
std::shared_ptr<UITapGestureRecognizer> addTapGestureRecognizerForAction(UIView& view, const Id& target,
                                                                         const std::string& action);
std::shared_ptr<UILongPressGestureRecognizer> addLongPressGestureRecognizerForAction(UIView& view, const Id& target,
                                                                                     const std::string& action);

// ---- layer effects (rasterising switched on also sets the main screen's scale)
void applyBarShadowWithOffsetOpacityColorShadowRadiusShouldRasterize(UIView& view, CGSize offset, double opacity,
                                                                     const std::shared_ptr<UIColor>& color,
                                                                     double radius, bool shouldRasterize);
void applyBarShadowWithOffsetOpacityColorShadowRadius(UIView& view, CGSize offset, double opacity,
                                                      const std::shared_ptr<UIColor>& color, double radius);
void refreshShadowAccordingToRect(UIView& view, const CGRect& rect);
void refreshShadowPathAccordingToBounds(UIView& view);
// Copies the other view's shadow; nothing when it is null.
void applyBarShadowCopyFromView(UIView& view, const std::shared_ptr<UIView>& other);
void applyRoundCornerWithRadiusMasksToBounds(UIView& view, double radius, bool masksToBounds);
// A mask of a rectangle with the corners of the set rounded; with a colour and a width other
// than 0, a border along the same path (one border layer, kept under "RoundedRectBorderKey" on
// the view's layer and reused); without, an earlier border goes.
void maskWithRoundCornersWidthRadiusForRectBorderColorBorderWidthMasksToBounds(
    UIView& view, std::uint64_t corners, double radius, const CGRect& rect, const std::shared_ptr<UIColor>& borderColor,
    double borderWidth, bool masksToBounds);
// A mask drawn from the images over the bounds; null removes the mask.
void maskWithImages(UIView& view, const std::shared_ptr<NSArray>& images);
// A circle of the centre and radius masks the view.
void applyRoundMaskWithRoundCenterRadius(UIView& view, CGPoint center, double radius);
void fixColorWithPatternImageForBackgroundColor(UIView& view);

// ---- animations
// A fade transition of the duration under the key (replacing an animation under that key).
void applyFadeAnimationWithKeyDuration(UIView& view, const std::string& key, double duration);
void applyFadeAnimationWithKey(UIView& view, const std::string& key);  // 0.3 s, as a 32-bit float
// Pushes the view in from the direction ("L", "R", "T", "B") while the outgoing view moves out;
// the completion gets whether the animation ran (false at once when it cannot animate).
void doPushAnimationFromDirectionOriginalViewDurationBeforeAnimationCompletion(
    UIView& incoming, const std::string& direction, const std::shared_ptr<UIView>& outgoing, double duration,
    std::function<void()> beforeAnimation, std::function<void(bool)> completion);
// Shakes the view by the offset; a duration of 0 or less is 0.05 s a shake.
void doShakeAnimationWithOffsetRepeatCountDurationForOneShake(UIView& view, CGSize offset, double repeatCount,
                                                              double durationForOneShake);
// Tilt parallax on the centre; null (nothing added) on systems below 7 or with all ranges 0.
std::shared_ptr<UIMotionEffectGroup> addMotionEffectWithPositiveXNegativeXPositiveYNegativeY(UIView& view,
                                                                                           double positiveX,
                                                                                           double negativeX,
                                                                                           double positiveY,
                                                                                           double negativeY);
std::shared_ptr<UIMotionEffectGroup> addMotionEffectWithXTiltYTilt(UIView& view, double xTilt, double yTilt);
void testSubviewRectWithColors(UIView& view);

// The system version number the motion effects compare with 7 (the device facts' version number;
// a handset-like 9.32 until they are given).
void setSystemVersionProvider(std::function<double()> provider);

}  // namespace UIViewX
