/*
 * Runs pushes and pops on a screen stack and tells the screens and the delegate about them by
 * selector name, before and after. Each push or pop gives up while bIsAnimating_ is set; otherwise
 * it turns touches off, calls the platform and ends in didPushRespCheck or didPopRespCheck, which
 * turn touches on again. That last step runs at once, after fAnimationDuration_, or for pops from
 * the transition object's finish call. The platform's delegate calls raise and clear bIsAnimating_
 * and hand out the transition objects. The edge swipe uses the same pop path, but puts
 * interactivePopTransition_ in place first so that the finger drives the animation.
 */
#include "interface/ZJNavigationController.h"

#include <algorithm>
#include <cmath>

#include "foundation/NSBundle+X.h"
#include "foundation/NSObject+X.h"
#include "foundation/UIDevice+X.h"
#include "interface/ZJInterfaceNibs.h"
#include "interface/ZJNavigationAnimatedTransitioning.h"
#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"

namespace msg = ZJNavigationControllerMessages;

namespace {
// Also decides the bundle: createInstanceWithNibName compares against this exact text to choose
// the library's bundle over the main one.
constexpr const char* kDefaultNibName = "ZJNavigationController";

auto& creationSlot() {
  static auto& slot = platform::SharedValue<std::shared_ptr<ZJNavigationControllerCreateParam>>::make();
  return slot;
}

// Sends the message when the receiver answers it; false when it does not.
bool sendIfAnswered(const Id& receiver, const char* selector, const std::vector<Id>& args, Id* answer = nullptr) {
  // A null receiver counts as one that does not answer, so callers pass an expired delegate or a
  // missing top screen without checking first.
  if (!receiver || !receiver->respondsToSelector(selector)) return false;
  Id result = receiver->performSelector(selector, args);
  // Written only when the message was sent, so a caller may read its answer only after a true
  // result.
  if (answer) *answer = result;
  return true;
}

std::shared_ptr<NSArray> arrayOf(const ZJNavigationController::Controllers& controllers) {
  return NSArray::make(std::vector<Id>(controllers.begin(), controllers.end()));
}
}  // namespace

std::shared_ptr<ZJNavigationControllerCreateParam> ZJNavigationControllerCreateParam::current() {
  return creationSlot().copy();
}

void ZJNavigationControllerCreateParam::setCurrent(std::shared_ptr<ZJNavigationControllerCreateParam> param) {
  creationSlot().with([&](auto& p) { p = std::move(param); });
}

// ---- making

void ZJNavigationController::registerMethods(platform::MethodTable<ZJNavigationController>& t) {
  // The selector text must stay equal to the action name given to the edge recognizer in
  // viewDidLoad, because the call is found by that name.
  t.method("handleInteractivePopGestureRecognizer:", &ZJNavigationController::handleInteractivePopMessage);
  t.method("backBtnPressed:", &ZJNavigationController::backButtonPressedMessage);
}

// The platform delegate is not set here, since no shared pointer owns the object yet;
// initWithCoder does it afterwards. The default record exists from the start, so viewDidLoad can
// fill it without a null check.
ZJNavigationController::ZJNavigationController(std::shared_ptr<ZJNavigationBar> bar)
    : UINavigationController(std::move(bar)) {
  auto item = std::make_shared<ZJExtraNavigationItem>();
  item->setTitleSettings(std::make_shared<ZJNavigationTitleSettings>());
  defaultExtraItem_ = std::move(item);
}

ZJNavigationController::~ZJNavigationController() {
  // Title labels made by the controller leave their screens with it.
  for (const auto& vc : viewControllers()) {
    auto item = vc->navigationItem();
    // isMemberOfClass matches the exact class, so a title view of another class stays on its
    // screen, even one of a subclass of the label.
    if (auto view = item->titleView(); view && view->isMemberOfClass(ZJNaviCustomTitleLabel::staticClass()))
      item->setTitleView(nullptr);
  }
}

std::shared_ptr<ZJNavigationController> ZJNavigationController::initWithCoder(std::shared_ptr<ZJNavigationBar> bar) {
  auto nav = std::make_shared<ZJNavigationController>(std::move(bar));
  // The qualified call bypasses the override, which would also store the controller in
  // internalDelegate_ and so make it the receiver of its own delegate messages.
  nav->UINavigationController::setDelegate(nav);
  nav->fAnimationDuration_ = 0.5;
  return nav;
}

Id ZJNavigationController::createInstanceWithNibName(const std::string& nibName) {
  ZJInterfaceNibs::registerNibs();
  auto bundle = nibName == kDefaultNibName ? NSBundleX::zjBundle() : NSBundle::mainBundle();
  auto objects = NSBundleUINibLoading::loadNibNamedOwnerOptions(bundle, nibName, nullptr, nullptr);
  return objects.empty() ? nullptr : objects.front();
}

std::shared_ptr<ZJNavigationController> ZJNavigationController::createInstanceWithNibNameRootControllerFrameBarSizeBarBKImage(
    const std::optional<std::string>& nibName, const std::shared_ptr<UIViewController>& root, const CGRect& frame,
    CGSize barSize, const std::shared_ptr<UIImage>& barBKImage) {
  auto param = std::make_shared<ZJNavigationControllerCreateParam>();
  param->setBarSize(barSize);
  param->setImgBK(barBKImage);
  // The slot has to be filled before the nib is loaded, because the bar reads it while it is being
  // decoded.
  ZJNavigationControllerCreateParam::setCurrent(param);
  const std::string name = nibName && !nibName->empty() ? *nibName : std::string(kDefaultNibName);
  auto nav = cast<ZJNavigationController>(createInstanceWithNibName(name));
  if (nav) {
    nav->initWithRootViewControllerOnInstance(root);
    nav->setFrame(frame);
  }
  // Stands outside the null check so that a failed load empties the slot too; otherwise the next
  // nib loaded would pick up this bar size and image.
  ZJNavigationControllerCreateParam::setCurrent(nullptr);
  return nav;
}

std::shared_ptr<ZJCustomBarItemView> ZJNavigationController::createBarButtonItemCustomViewForLeftViewSize(bool left,
                                                                                                        CGSize size) {
  auto view = std::make_shared<ZJCustomBarItemView>();
  // The side is set before the frame so that the helper already knows it when setFrame applies the
  // position rule.
  view->zjcHelper()->setIsLeftItem(left);
  view->setFrame(CGRect{CGPointZero, size});
  return view;
}

// ---- the view

void ZJNavigationController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  // Applies a frame stored earlier. If none was stored, frame_ is still zero, setFrame returns at
  // once and the view keeps the frame it was loaded with.
  setFrame(frame_);
  auto me = self();
  // UIScreenEdgePanGestureRecognizer exists only from system 7 on, so the version check must come
  // before it is made.
  if (UIDeviceX::iosVersion() >= 7 && !UIDeviceX::isIPad()) {
    auto edge = std::make_shared<UIScreenEdgePanGestureRecognizer>(me, "handleInteractivePopGestureRecognizer:");
    edge->setEdges(UIRectEdgeLeft);
    // Touches are held back from the views until the swipe has failed, so a swipe that starts over
    // a button does not press it first.
    edge->setDelaysTouchesBegan(true);
    edge->setDelegate(std::static_pointer_cast<ZJNavigationController>(me));
    view()->addGestureRecognizer(edge);
  }
  // The flag makes this happen once, even if the view loads again, so later changes to the bar do
  // not flow into the default record.
  if (!bGotDefaultExtraItem_) {
    bGotDefaultExtraItem_ = true;
    auto bar = navigationBar();
    if (!defaultExtraItem_->barTintColor()) defaultExtraItem_->setBarTintColor(bar->barTintColor());
    // An alpha of -1 counts as not set here: a record holding 0.5 keeps it, while one holding -1
    // takes the bar's bkAlpha. A bar of another class leaves the -1 in place.
    if (auto zj = zjBar(); zj && defaultExtraItem_->barBackgroundAlpha() == -1)
      defaultExtraItem_->setBarBackgroundAlpha(zj->bkAlpha());
  }
  transitioningBKColor_ = view()->backgroundColor();
}

void ZJNavigationController::setFrame(const CGRect& frame) {
  if (frame == CGRectZero) return;
  view()->setFrame(frame);
  frame_ = frame;
}

std::shared_ptr<ZJNavigationBar> ZJNavigationController::zjBar() {
  return std::dynamic_pointer_cast<ZJNavigationBar>(navigationBar());
}

// ---- delegates

Id ZJNavigationController::delegate() const {
  // The delegate is held weakly, so one that has gone falls through to the platform delegate.
  // After initWithCoder that is the controller itself, and sendIfAnswered then drops the messages
  // it does not answer.
  if (auto d = internalDelegate_.lock()) return d;
  return std::dynamic_pointer_cast<NSObject>(UINavigationController::delegate());
}

// The caller must keep the delegate alive, as only a weak reference is stored. Passing null also
// removes the platform delegate, so pops then report didPop after the fixed delay and not from a
// transition object.
void ZJNavigationController::setDelegate(const Id& delegate) {
  internalDelegate_ = delegate;
  if (delegate) UINavigationController::setDelegate(selfAs<ZJNavigationController>());
  else UINavigationController::setDelegate(nullptr);
}

// ---- push and pop

void ZJNavigationController::pushViewControllerAnimated(const std::shared_ptr<UIViewController>& vc, bool animated) {
  platform::assertMainThread();
  if (bIsAnimating_ || !vc) return;
  // Holds the controller for the whole call, since a message handler may drop the last outside
  // reference to it.
  auto keep = self();
  if (auto other = vc->navigationController(); other && other.get() != this) other->popViewControllerAnimated(false);
  // Taken before the platform push, while the old screen is still on top; afterwards its back
  // button could no longer be reached through the top screen.
  const BackSnapshot old = takeBackButtonSnapshot();
  view()->setUserInteractionEnabled(false);
  // Goes out before the title view is looked at, so a screen that sets its own title view in a
  // handler keeps it and gets no label.
  willPushRespCheckAnimated(vc, animated);
  auto item = vc->navigationItem();
  if (!item->titleView()) {
    auto label = std::make_shared<ZJNaviCustomTitleLabel>();
    label->setBelongToItem(item);
    label->setBackgroundColor(UIColor::clearColor());
    label->setText(vc->title());
    item->setTitleView(label);
    applyExtraItemSettingsForControllerIsPush(vc, true);
  }
  UINavigationController::pushViewControllerAnimated(vc, animated);
  setUpBackButtonAfterPush(vc, animated, old);
  // The didPush message waits for the fixed delay, not for the transition object, whose finish
  // call only turns touches on again after a push. Without a window there is no visible animation
  // to wait for, so the message goes out at once.
  if (animated && view()->window()) {
    // The platform's delayed perform: it keeps the controller and the screen until it runs.
    auto me = std::static_pointer_cast<ZJNavigationController>(keep);
    platform::DispatchQueue::main().after(fAnimationDuration_, [me, vc] { me->didPushRespCheck(vc); });
  } else {
    didPushRespCheck(vc);
  }
  refreshLastExtraItem();
  applyExtraItemSettingsForControllerIsPush(topViewController(), true);
}

std::shared_ptr<UIViewController> ZJNavigationController::popViewControllerAnimated(bool animated) {
  platform::assertMainThread();
  if (bIsAnimating_) return nullptr;
  auto keep = self();
  const auto& stack = viewControllers();
  if (stack.empty()) return nullptr;
  auto top = stack.back();
  // The root is never popped here; it is only told of the attempt and can react in its own way.
  // This return, like those above it, comes before touches are turned off, so nothing has to be
  // restored.
  if (stack.size() == 1) {
    sendIfAnswered(top, msg::kTryToPopRoot, {keep});
    return nullptr;
  }
  view()->setUserInteractionEnabled(false);
  const Controllers popped{top};
  willPopRespCheckAnimated(popped, animated);
  // Read before the platform pop because below system 7 the popped screen's left item is cleared
  // afterwards, while the slide further down still needs the old view.
  auto left = top->navigationItem()->leftBarButtonItem();
  auto oldBackView = left ? left->customView() : nullptr;
  auto answer = UINavigationController::popViewControllerAnimated(animated);
  // If the platform pops nothing, the list is empty: no screen gets didPop, the delegate gets an
  // empty array, and didPopRespCheck still runs at once to turn touches on.
  const Controllers reported = answer ? popped : Controllers{};
  if (UIDeviceX::iosVersion() < 7)
    for (const auto& vc : reported) vc->navigationItem()->setLeftBarButtonItem(nullptr);
  // From system 7 on, with a platform delegate set, the transition object reports the end of an
  // animated pop. A timer could not do this for a swipe, which may last any time and may be
  // cancelled.
  const bool reportedByTransition = UIDeviceX::iosVersion() >= 7 && UINavigationController::delegate();
  if (animated && answer && view()->window()) {
    if (!reportedByTransition) {
      auto me = std::static_pointer_cast<ZJNavigationController>(keep);
      platform::DispatchQueue::main().after(fAnimationDuration_, [me, reported] { me->didPopRespCheck(reported); });
    }
  } else {
    didPopRespCheck(reported);
  }
  checkDidPopAnimationCustomViewBeforePop(animated, oldBackView);
  checkAndApplyExtraItems();
  return answer;
}

ZJNavigationController::Controllers ZJNavigationController::popToViewControllerAnimated(
    const std::shared_ptr<UIViewController>& vc, bool animated) {
  platform::assertMainThread();
  if (bIsAnimating_) return {};
  auto keep = self();
  view()->setUserInteractionEnabled(false);
  auto top = topViewController();
  auto left = top ? top->navigationItem()->leftBarButtonItem() : nullptr;
  auto oldBackView = left ? left->customView() : nullptr;
  // The result may be empty, for instance when the screen is already on top. The direct
  // didPopRespCheck below then turns touches on again.
  auto popped = UINavigationController::popToViewControllerAnimated(vc, animated);
  if (UIDeviceX::iosVersion() < 7)
    for (const auto& p : popped) p->navigationItem()->setLeftBarButtonItem(nullptr);
  const bool reportedByTransition = UIDeviceX::iosVersion() >= 7 && UINavigationController::delegate();
  if (animated && !popped.empty() && view()->window()) {
    if (!reportedByTransition) {
      auto me = std::static_pointer_cast<ZJNavigationController>(keep);
      platform::DispatchQueue::main().after(fAnimationDuration_, [me, popped] { me->didPopRespCheck(popped); });
    }
  } else {
    didPopRespCheck(popped);
  }
  checkDidPopAnimationCustomViewBeforePop(animated, oldBackView);
  checkAndApplyExtraItems();
  return popped;
}

ZJNavigationController::Controllers ZJNavigationController::popToRootViewControllerAnimated(bool animated) {
  if (bIsAnimating_) return {};
  const auto& stack = viewControllers();
  // front() on an empty vector is undefined, so the empty stack must be caught before the call
  // below.
  if (stack.empty()) return {};
  return popToViewControllerAnimated(stack.front(), animated);
}

// ---- before and after

void ZJNavigationController::willPushRespCheckAnimated(const std::shared_ptr<UIViewController>& vc, bool animated) {
  auto me = self();
  sendIfAnswered(vc, msg::kWillPush, {vc, me});
  sendIfAnswered(delegate(), msg::kWillPush, {vc, me});
  // The argument order differs from willPush: controller first, then screen. Only the screen is
  // told here; the delegate gets its willShow from the platform's delegate call.
  sendIfAnswered(vc, msg::kWillShow, {me, vc, NSNumber::make(animated)});
}

void ZJNavigationController::didPushRespCheck(const std::shared_ptr<UIViewController>& vc) {
  auto me = self();
  sendIfAnswered(vc, msg::kDidPush, {vc, me});
  sendIfAnswered(delegate(), msg::kDidPush, {vc, me});
  // Comes last, so handlers run with touches still off, and touches return even when nobody
  // answers.
  view()->setUserInteractionEnabled(true);
}

void ZJNavigationController::willPopRespCheckAnimated(const Controllers& popped, bool animated) {
  auto me = self();
  auto array = arrayOf(popped);
  for (const auto& vc : popped) sendIfAnswered(vc, msg::kWillPop, {array, me});
  sendIfAnswered(delegate(), msg::kWillPop, {array, me});
  const auto& stack = viewControllers();
  // Must run before the platform pop, while the popped screens are still on the stack. With 4
  // screens and 1 popped, the next one is at index 4 - 1 - 1 = 2. The check keeps the unsigned
  // subtraction from wrapping when the whole stack is listed.
  if (popped.size() < stack.size()) {
    auto next = stack[stack.size() - popped.size() - 1];
    sendIfAnswered(next, msg::kWillShow, {me, next, NSNumber::make(animated)});
  }
}

void ZJNavigationController::didPopRespCheck(const Controllers& popped) {
  auto me = self();
  auto array = arrayOf(popped);
  for (const auto& vc : popped) sendIfAnswered(vc, msg::kDidPop, {array, me});
  sendIfAnswered(delegate(), msg::kDidPop, {array, me});
  view()->setUserInteractionEnabled(true);
  if (UIDeviceX::iosVersion() < 7) refreshLastExtraItem();
}

// ---- the platform's delegate calls

void ZJNavigationController::navigationControllerWillShowViewControllerAnimated(UINavigationController&,
                                                                                const std::shared_ptr<UIViewController>& vc,
                                                                                bool animated) {
  if (animated) bIsAnimating_ = true;
  // Asks internalDelegate() and not delegate(), because the latter can fall back to the controller
  // itself, which is already handling this very call.
  sendIfAnswered(internalDelegate(), msg::kWillShow, {self(), vc, NSNumber::make(animated)});
}

void ZJNavigationController::navigationControllerDidShowViewControllerAnimated(UINavigationController&,
                                                                               const std::shared_ptr<UIViewController>& vc,
                                                                               bool animated) {
  // Cleared before the delegate is told, so a push or pop made from its didShow handler is not
  // refused.
  bIsAnimating_ = false;
  sendIfAnswered(internalDelegate(), msg::kDidShow, {self(), vc, NSNumber::make(animated)});
}

std::shared_ptr<UIViewControllerAnimatedTransitioning>
ZJNavigationController::navigationControllerAnimationControllerForOperationFromViewControllerToViewController(
    UINavigationController&, UINavigationControllerOperation operation, const std::shared_ptr<UIViewController>&,
    const std::shared_ptr<UIViewController>&) {
  bIsAnimating_ = true;
  auto transitioning = std::make_shared<ZJNavigationAnimatedTransitioning>();
  transitioning->setOperationType(operation);
  transitioning->setNavigationController(selfAs<ZJNavigationController>());
  // Kept so that the swipe's delayed task can force this transition to its end; the finish call
  // clears it.
  animatedTransitioning_ = transitioning;
  return transitioning;
}

std::shared_ptr<UIViewControllerInteractiveTransitioning>
ZJNavigationController::navigationControllerInteractionControllerForAnimationController(
    UINavigationController&, const std::shared_ptr<UIViewControllerAnimatedTransitioning>&) {
  // Null except during a swipe, and null makes the platform run the transition by itself without a
  // finger driving it.
  return interactivePopTransition_;
}

// ---- the edge swipe

bool ZJNavigationController::gestureRecognizerShouldRequireFailureOfGestureRecognizer(UIGestureRecognizer& recognizer,
                                                                                     UIGestureRecognizer& other) {
  const std::vector<Id> args{self(), recognizer.self(), other.self()};
  Id answer;
  // The first receiver that answers settles it, even with NO; the top screen is asked only when
  // the delegate does not implement the message.
  if (sendIfAnswered(internalDelegate(), msg::kRequireFailure, args, &answer)) return platform::boolValue(answer);
  if (sendIfAnswered(topViewController(), msg::kRequireFailure, args, &answer)) return platform::boolValue(answer);
  return false;
}

bool ZJNavigationController::gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(UIGestureRecognizer& recognizer,
                                                                                       UIGestureRecognizer& other) {
  const std::vector<Id> args{self(), recognizer.self(), other.self()};
  Id answer;
  if (sendIfAnswered(internalDelegate(), msg::kRequiredToFail, args, &answer)) return platform::boolValue(answer);
  if (sendIfAnswered(topViewController(), msg::kRequiredToFail, args, &answer)) return platform::boolValue(answer);
  // With no answer, the other recognizers wait for the edge swipe to fail, so the swipe wins over,
  // say, a scroll view's pan.
  return true;
}

void ZJNavigationController::handleInteractivePopGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
  auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(recognizer);
  if (!pan) return;
  auto keep = self();
  const double width = view()->bounds().size.width;
  // Clamping turns a drag to the left into 0, which also keeps a negative base out of the power
  // below, where it would give NaN.
  const double moved = pan->translationInView(view().get()).x;
  // A view without width has no progress (nothing divides by zero).
  const float fraction = width > 0 ? static_cast<float>(std::clamp(moved / width, 0.0, 1.0)) : 0.0f;
  // The curve makes the screen lag behind the finger: 160 of 320 points is 0.5, which becomes
  // about 0.39.
  const float progress = std::pow(fraction, 1.35f);
  switch (pan->state()) {
    case UIGestureRecognizerStateBegan: {
      Id answer;
      // Only an explicit NO stops the swipe; a delegate that does not answer lets it go on. No
      // transition is made in that case, so the later changes of this swipe move nothing.
      if (sendIfAnswered(internalDelegate(), msg::kShouldContinuePop, {keep}, &answer) && !platform::boolValue(answer))
        return;
      auto top = topViewController();
      if (top && extraItemForViewController(top)->bDisableScreenEdgeGesture()) return;
      // Must exist before the pop, because the platform asks for the interaction controller as a
      // result of it and would get null otherwise.
      interactivePopTransition_ = std::make_shared<UIPercentDrivenInteractiveTransition>();
      popViewControllerAnimated(true);
      break;
    }
    case UIGestureRecognizerStateChanged:
      if (interactivePopTransition_) interactivePopTransition_->updateInteractiveTransition(progress);
      break;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
      // Compares the curved value, so the swipe must cover about 46% of the width. On 320 points,
      // 160 gives 0.39 and finishes, while 140 gives about 0.33 and goes back. A recognizer that
      // was cancelled is judged the same way.
      const bool finish = progress > 0.35f;
      if (interactivePopTransition_) {
        if (finish) interactivePopTransition_->finishInteractiveTransition();
        else interactivePopTransition_->cancelInteractiveTransition();
      }
      if (UIDeviceX::iosVersion() >= 8) {
        // The weak pointer lets the controller go away during the wait. If the transition has
        // ended by itself by then, animatedTransitioning_ is null and nothing is forced.
        std::weak_ptr<ZJNavigationController> weak = std::static_pointer_cast<ZJNavigationController>(keep);
        NSObjectX::syncTaskAfter(
            this,
            [weak, finish] {
              auto nav = weak.lock();
              if (!nav) return;
              if (auto current = nav->animatedTransitioning_) current->forceAnimationEndHandlingWithActionCancelled(!finish);
            },
            ZJNavigationAnimatedTransitioning::sharedDuration());
      }
      // Dropped at once so that the next push or pop from a button is not treated as a swipe.
      interactivePopTransition_ = nullptr;
      break;
    }
    default:
      break;
  }
}

void ZJNavigationController::onFinishedOfAnimationTransitioningFromViewControllerToViewControllerIsCancelled(
    const std::shared_ptr<ZJNavigationAnimatedTransitioning>& transitioning, const std::shared_ptr<UIViewController>& from,
    const std::shared_ptr<UIViewController>&, bool cancelled) {
  auto keep = self();
  // Only a completed pop sends didPop. After a cancelled one the screen is still on the stack, and
  // a push has its own delayed didPush, so both just need touches back.
  if (transitioning && transitioning->operationType() == UINavigationControllerOperationPop && !cancelled) {
    // Refreshed before the messages go out, so handlers of didPop find the new top screen as the
    // last recorded one.
    refreshLastExtraItem();
    didPopRespCheck({from});
  } else {
    view()->setUserInteractionEnabled(true);
  }
  // Cleared after the didPop messages, so unless the platform's didShow call came earlier, a push
  // or pop made inside those handlers is refused.
  bIsAnimating_ = false;
  animatedTransitioning_ = nullptr;
}
