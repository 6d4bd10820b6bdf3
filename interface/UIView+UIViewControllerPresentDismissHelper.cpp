/*
 * Takes over the frame setter of the platform's form-sheet container. The apply function exchanges
 * the setter of the container's class with the replacement; each later frame then passes through
 * UIViewControllerDropShadow_setFrame, which may add the presented controller's view, works out
 * the frame from the size that ZJModalViewHelper holds, and passes it to the platform's setter
 * under the exchanged name.
 */
#include "interface/UIView+UIViewControllerPresentDismissHelper.h"

#include <atomic>
#include <mutex>

#include "foundation/NSObject+X.h"
#include "foundation/UIApplication+X.h"
#include "foundation/UIDevice+X.h"
#include "interface/UIViewController+X.h"
#include "interface/ZJModalViewHelper.h"
#include "platform/core/ThreadChecks.h"

namespace UIViewUIViewControllerPresentDismissHelper {

namespace {
constexpr const char* kContainerClass = "UIDropShadowView";
constexpr const char* kReplacement = "UIViewControllerDropShadow_setFrame:";

std::atomic<bool>& installed() {
  static std::atomic<bool> flag{false};
  return flag;
}

// The category's operation as the runtime calls it by name.
const platform::Imp& replacementImp() {
  // Built once and shared, because the replacement compares method-table entries with this very
  // object to tell whether a class has been exchanged.
  static const platform::Imp imp =
      std::make_shared<const platform::ImpFunction>([](NSObject* self, const std::vector<Id>& args) -> Id {
        auto* view = dynamic_cast<UIView*>(self);
        // A missing argument, or one that is not an NSValue, counts as the zero rectangle.
        auto frame = args.empty() ? nullptr : cast<NSValue>(args[0]);
        if (view) UIViewControllerDropShadow_setFrame(*view, frame ? frame->CGRectValue() : CGRectZero);
        return nullptr;
      });
  return imp;
}

// Half the status bar's height where the old systems place a form sheet below it.
CGFloat statusBarAdjustment(CGFloat superviewHeight) {
  const double statusBar = UIApplicationX::statusBarHeight();
  auto root = UIViewControllerX::rootViewController_x();
  const double rootHeight = root ? root->view()->bounds().size.height : 0;
  // With a status bar of 20, a superview 1024 high and a root view 1004 high, 1024 - 1004 = 20
  // matches and the answer is 10. With a root view of 1024 the difference is 0 and nothing is
  // added.
  if (statusBar == superviewHeight - rootHeight && UIDeviceX::iosVersion() < 7 &&
      !UIApplication::sharedApplication()->isStatusBarHidden())
    return static_cast<CGFloat>(statusBar / 2);
  return 0;
}
}  // namespace

bool isDropShadowHookInstalled() { return installed(); }

void applyUIViewControllerDropShadowHookForObject(const Id& object) {
  platform::assertMainThread();
  // Tested ahead of the once-block, so an object of another class does not use up the single run.
  if (!object || std::string(object->className()) != kContainerClass) return;
  static std::once_flag once;
  std::call_once(once, [&] {
    auto& cls = object->objcClass();
    // The category's operation joins the view class, then the container's setter is exchanged with it.
    UIView::staticClass().addInstanceMethod(kReplacement, replacementImp());
    if (NSObjectX::implInstanceMethodHookForClassOriginalMethodNewMethod(cls, "setFrame:", kReplacement))
      installed() = true;
  });
}

void UIViewControllerDropShadow_setFrame(UIView& container, const CGRect& frame) {
  platform::assertMainThread();
  // Only an exchanged container class answers the replacement name with the platform's setter.
  if (container.objcClass().instanceMethod(kReplacement) == replacementImp()) {
    container.UIView::setFrame(frame);
    return;
  }
  auto helper = ZJModalViewHelper::sharedInstance();
  auto me = std::static_pointer_cast<UIView>(container.self());
  const bool zero = CGRectEqualToRect(frame, CGRectZero);
  const auto& subviews = container.subviews();
  std::shared_ptr<UIViewController> found;
  // The container counts as unfilled when it is empty and gets a real frame, or when its one
  // subview is exactly a UIImageView, subclasses excluded. The helper is then asked for the
  // controller whose view belongs inside.
  if ((subviews.empty() && !zero) ||
      (subviews.size() == 1 && subviews[0]->isMemberOfClass(UIImageView::staticClass()))) {
    found = helper->controllerForDropShadow(me);
    if (found) container.addSubview(found->view());
  }
  CGRect f = frame;
  // A zero frame goes through as asked, and so does one for a container that has no superview and
  // was not filled just now.
  if (!zero && (found || container.superview())) {
    const CGSize size = helper->getFormsheetSizeByDropShadow(me);
    if (size.width != 0 || size.height != 0) {
      auto superview = container.superview();
      const CGSize bounds = superview ? superview->bounds().size : CGSizeZero;
      f.origin.x = (bounds.width - size.width) / 2;
      f.size = size;
      // For a 540 x 620 sheet in a 768 x 1024 superview, x is (768 - 540) / 2 = 114. An asked y of
      // 100 is below 512 and becomes (1024 - 620) / 2 = 202, before the status bar's part; an
      // asked y of 1024 stays.
      if (f.origin.y < bounds.height / 2)
        f.origin.y = (bounds.height - size.height) / 2 + statusBarAdjustment(bounds.height);
    }
  }
  container.performSelector(kReplacement, {NSValue::valueWithCGRect(f)});
  // Uses the final size, after the container has taken it, so the added view fills the container
  // from its own origin.
  if (found) found->view()->setFrame(CGRectMake(0, 0, f.size.width, f.size.height));
}

}  // namespace UIViewUIViewControllerPresentDismissHelper
