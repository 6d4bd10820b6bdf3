/*
 * Holds two unrelated groups of helpers: stateless array and date utilities, and the on-screen
 * toast and loading overlay. The latter keep their views and timer in one process-wide PromptState
 * reached through prompt(). showPromptBox stores the toast and arms a timer that ends in
 * removeNotify, while hideLoadBoxWithShowText can pass its text on to showPromptBox. The methods
 * that change this state assert the main thread, because it is read without a lock.
 */
#include "service/YJPrivateTools.h"

#include <utility>

#include "platform/home/SharedObject.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/ThreadChecks.h"

namespace {
long long rowOf(const Id& element) {
  if (!element || !element->respondsToSelector("row")) return 0;
  return platform::integerValue(element->performSelector("row"));
}
}  // namespace

void YJPrivateTools::showMessage(const std::string& text) { (void)text; }

std::shared_ptr<NSMutableArray> YJPrivateTools::bubbleSort(const std::shared_ptr<NSMutableArray>& array) {
  if (!array) return array;
  auto& items = array->mutableItems();
  // With n = 0 the test `fixed + 1 < n` fails at once, so the unsigned `n - 1` below is never
  // evaluated for an empty array. Rows 3,1,2 become 1,3,2 after the first pass and 1,2,3 after the
  // second.
  const std::size_t n = items.size();
  // Each pass runs from the end towards the front and leaves one more element fixed there.
  for (std::size_t fixed = 0; fixed + 1 < n; ++fixed) {
    bool exchanged = false;
    for (std::size_t j = n - 1; j > fixed; --j) {
      // The strict comparison leaves neighbours with equal rows unswapped, which keeps the sort
      // stable.
      if (rowOf(items[j]) < rowOf(items[j - 1])) {
        std::swap(items[j], items[j - 1]);
        exchanged = true;
      }
    }
    // A pass without an exchange proves the rest is in order, so sorted input costs one pass.
    if (!exchanged) break;
  }
  return array;
}

std::shared_ptr<NSMutableArray> YJPrivateTools::arrayInitOrRemove(const std::shared_ptr<NSMutableArray>& array) {
  if (!array) return NSMutableArray::make();
  array->removeAllObjects();
  return array;
}

std::string YJPrivateTools::getTimes() {
  NSDateFormatter formatter;
  formatter.setDateFormat("YY-MM-dd HHmmss");
  return formatter.stringFromDate(NSDate::date());
}

// ---- prompt box and loading box (main thread only)

namespace {
struct PromptState {
  std::shared_ptr<ToastView> toast;
  std::shared_ptr<NSTimer> timer;
  std::shared_ptr<ProgressOverlay> loadBox;
};
PromptState& prompt() {
  static auto& slot = platform::SharedValue<PromptState>::make();
  return slot.unlocked();
}
}  // namespace

void YJPrivateTools::showPromptBox(const std::string& text) {
  platform::assertMainThread();
  auto window = UIApplication::sharedApplication()->keyWindow();
  // The old toast is looked up by tag, so this must run before the new toast carries the same tag
  // into the window.
  if (window) {
    if (auto old = window->viewWithTag(kPromptTag)) old->removeFromSuperview();
  }
  auto toast = std::make_shared<ToastView>(UIImage::imageWithSize(CGSizeMake(0, 0)), text);
  auto& st = prompt();
  st.toast = toast;
  toast->setTag(kPromptTag);
  CGRect screen = UIScreen::mainScreen()->bounds();
  double windowWidth = window ? window->frame().size.width : screen.size.width;
  toast->setCenter(CGPointMake(windowWidth / 2, screen.size.height - 64));
  if (window) window->addSubview(toast);
  // The completion holds the toast weakly, so it does not extend the view's life once the state
  // and the window have let go.
  std::weak_ptr<ToastView> weak = toast;
  toast->presentWithDurationSpeedInViewCompletion(1.0, 0.5, window, [weak] {
    if (auto t = weak.lock()) t->removeFromSuperview();
  });
  // removeNotify removes whichever toast is current, so a leftover timer would cut the new one
  // short: with prompts at 0 s and 2 s, the first timer would fire at 3 s.
  if (st.timer) st.timer->invalidate();
  st.timer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(3.0, false, [](NSTimer&) { removeNotify(); });
}

void YJPrivateTools::removeNotify() {
  platform::assertMainThread();
  auto& st = prompt();
  if (st.timer) st.timer->invalidate();
  st.timer.reset();
  // The presentation's completion may have detached the toast already; then only the reference is
  // dropped.
  if (st.toast && st.toast->superview()) st.toast->removeFromSuperview();
  st.toast.reset();
}

void YJPrivateTools::showLoadBoxWithShowTextWithView(const std::string& text, const std::shared_ptr<UIView>& view) {
  platform::assertMainThread();
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto& st = prompt();
  if (!st.loadBox) {
    CGRect frame = window ? window->bounds() : UIScreen::mainScreen()->bounds();
    st.loadBox = std::make_shared<ProgressOverlay>(frame);
    st.loadBox->removeFromSuperViewOnHide = true;
    if (window) window->addSubview(st.loadBox);
  }
  std::shared_ptr<UIView> host = view ? view : std::static_pointer_cast<UIView>(window);
  // The box is reused between calls, so it may have no superview after a hide, or still sit on
  // another view; both cases attach it to the requested host.
  if (host && st.loadBox->superview().get() != host.get()) host->addSubview(st.loadBox);
  st.loadBox->setLabelText(text);
  st.loadBox->showAnimated(true);
}

void YJPrivateTools::hideLoadBoxWithShowText(const std::string& text) {
  platform::assertMainThread();
  auto& st = prompt();
  // The box stays in the state after hiding, ready for the next show.
  if (st.loadBox) st.loadBox->hideAnimated(true);
  if (!text.empty()) showPromptBox(text);
}

std::shared_ptr<ToastView> YJPrivateTools::currentToastForTesting() { return prompt().toast; }
std::shared_ptr<NSTimer> YJPrivateTools::removalTimerForTesting() { return prompt().timer; }
std::shared_ptr<ProgressOverlay> YJPrivateTools::loadBoxForTesting() { return prompt().loadBox; }
