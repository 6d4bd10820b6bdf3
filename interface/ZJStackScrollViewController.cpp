/*
 * Shows a stack of view controllers as panels that slide sideways over one another. arStackItems_
 * holds the panels from the bottom up, and up to four of them have a slot: Left2, Left, Right and
 * Right2, in stack order. A push or a pop refills the slots, a drag shifts them along the stack,
 * and both work with two x positions, MinusX and StartX. Their moves run in animation blocks whose
 * end messages lead to checkMinusPos, at times by way of a bounce. That method hides covered
 * panels and widens or narrows the view.
 */
#include "interface/ZJStackScrollViewController.h"

#include <algorithm>

#include "foundation/UIView+X.h"
#include "interface/UIViewController+X.h"
#include "platform/core/Dispatch.h"
#include "platform/core/ThreadChecks.h"

namespace {

using Item = ZJStackScrollViewController::Item;

// The first two are values of dragDirection_, which is empty between drags. The other four tag a
// finishDrag animation, and bounceBackFinishedContext picks its bounce by that tag.
constexpr const char* kLeft = "LEFT";
constexpr const char* kRight = "RIGHT";
constexpr const char* kLeftWithLeft = "LEFT-WITH-LEFT";
constexpr const char* kLeftWithRight = "LEFT-WITH-RIGHT";
constexpr const char* kRightWithRight = "RIGHT-WITH-RIGHT";
constexpr const char* kRightWithLeft = "RIGHT-WITH-LEFT";
// Stop selectors go out by name and come back through the method table, so both strings must match
// entries in registerMethods.
constexpr const char* kPlainStop = "animationDidStop:finished:context:";
constexpr const char* kBounceStop = "bounceBack:finished:context:";

// The frame of the panel's controller view; zero for an absent panel.
CGRect viewFrame(const Item& p) { return p && p->ctrl() ? p->ctrl()->view()->frame() : CGRectZero; }
double xOf(const Item& p) { return viewFrame(p).origin.x; }
double wOf(const Item& p) { return viewFrame(p).size.width; }
CGPoint originOf(const Item& p) { return viewFrame(p).origin; }
// The stored frame and the view's frame can differ: setFrame on a hidden panel records the new
// frame and leaves the view alone. An absent panel reads as zero in both.
CGRect storedFrame(const Item& p) { return p ? p->frame() : CGRectZero; }

// Moves the panel to x, keeping the rest of its view's current frame.
void setX(const Item& p, double x) {
  if (!p) return;
  CGRect f = viewFrame(p);
  f.origin.x = x;
  p->setFrame(f);
}

void bringIn(const Item& p) {
  if (!p) return;
  // The view must be loaded first: setHidden notes the new state even without a view but then adds
  // nothing to the container, and a second call with the same value returns early.
  p->forceLoadView();
  p->setHidden(false);
}

bool shownWithView(const Item& p) { return p && !p->hidden() && p->ctrl() && p->ctrl()->isViewLoaded(); }

bool isPortrait(std::int64_t o) { return o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown; }

void sendIfControllerAnswers(const std::shared_ptr<UIViewController>& vc, const std::string& selector, const std::vector<Id>& args) {
  if (vc && vc->respondsToSelector(selector)) vc->performSelector(selector, args);
}

}  // namespace

// ---- ZJStackScrollItem

std::shared_ptr<ZJStackScrollItem> ZJStackScrollItem::itemWithCtrlFrameHoster(
    const std::shared_ptr<UIViewController>& ctrl, const CGRect& frame,
    const std::shared_ptr<ZJStackScrollViewController>& hoster) {
  auto item = std::make_shared<ZJStackScrollItem>();
  item->setCtrl(ctrl);
  item->setFrame(frame);
  item->setHoster(hoster);
  return item;
}

void ZJStackScrollItem::applyShadowOnViewForRight(UIView& view, bool forRight) {
  // The offset of -10 throws the shadow to the left, towards the panel underneath; the bottom
  // panel gets +10 and casts it to the right.
  UIViewX::applyBarShadowWithOffsetOpacityColorShadowRadius(view, CGSizeMake(forRight ? -10 : 10, 0), 0.4,
                                                            UIColor::blackColor(), 12);
  UIViewX::refreshShadowPathAccordingToBounds(view);
}

void ZJStackScrollItem::setFrame(const CGRect& frame) {
  frame_ = frame;
  if (!hidden_ && ctrl_ && ctrl_->isViewLoaded()) ctrl_->view()->setFrame(frame);
}

void ZJStackScrollItem::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (!ctrl_ || !ctrl_->isViewLoaded()) return;
  auto v = ctrl_->view();
  if (hidden) {
    v->removeFromSuperview();
    return;
  }
  v->setHidden(false);
  v->setFrame(frame_);
  auto hoster = hoster_.lock();
  bool first = false;
  if (hoster) {
    hoster->view()->addSubview(v);
    // addSubview puts the view on top, so the levels are set anew from the stack order. The first
    // panel in the stack then gets its shadow on the right, the others on the left.
    hoster->performSelector("arrangeVisibleViewLevels");
    first = !hoster->arStackItems().empty() && hoster->arStackItems().front().get() == this;
  }
  applyShadowOnViewForRight(*v, !first);
  UIViewX::refreshShadowPathAccordingToBounds(*v);
}

void ZJStackScrollItem::forceLoadView() {
  if (ctrl_) ctrl_->view();
}

bool ZJStackScrollItem::isViewShadowApplied() const {
  if (hidden_ || !ctrl_ || !ctrl_->isViewLoaded()) return false;
  return ctrl_->view()->layer()->shadowRadius() != 0;
}

// ---- ZJStackScrollViewController: making

ZJStackScrollViewController::ZJStackScrollViewController() { init_(); }

ZJStackScrollViewController::ZJStackScrollViewController(std::string nibName, std::shared_ptr<NSBundle> nibBundle)
    : UIViewController(std::move(nibName), std::move(nibBundle)) {
  init_();
}

void ZJStackScrollViewController::init_() {
  dragDirection_.clear();
  viewXPosition_ = 0;
  displacementPosition_ = 0;
  lastTouchPoint_ = -1.0;
  panStartPoint_ = 0;
  panActionAnimationDuration_ = static_cast<double>(0.2f);
  pushAndPopAnimationDuration_ = static_cast<double>(0.3f);
  // The two resting places of the first panel. expandTouchArea shifts both by the same amount, so
  // code must read them anew after checkMinusPos rather than keep copies.
  slideItemsMinusXPos_ = -146;
  slideItemsStartXPos_ = 0;
  arStackItems_.clear();
  isMinusPos_ = false;
  // The recognisers get their target and delegate once the container is shared (viewDidLoad).
  panRecognizer_ = std::make_shared<UIPanGestureRecognizer>();
  panRecognizer_->setMaximumNumberOfTouches(1);
  panRecognizerTwoFinger_ = std::make_shared<UIPanGestureRecognizer>();
  panRecognizerTwoFinger_->setMinimumNumberOfTouches(2);
  panRecognizerTwoFinger_->setMaximumNumberOfTouches(2);
}

double ZJStackScrollViewController::width() { return view()->frame().size.width; }
double ZJStackScrollViewController::height() { return view()->frame().size.height; }

void ZJStackScrollViewController::registerMethods(platform::MethodTable<ZJStackScrollViewController>& t) {
  t.method("arrangeVisibleViewLevels", &ZJStackScrollViewController::arrangeVisibleViewLevels);
  t.method("checkMinusPos", &ZJStackScrollViewController::checkMinusPos);
  t.method("animationDidStop:finished:context:", &ZJStackScrollViewController::animationDidStopFinishedContext);
  t.method("bounceBack:finished:context:", &ZJStackScrollViewController::bounceBackFinishedContext);
  t.method("handlePanGesture:", &ZJStackScrollViewController::handlePanGesture);
  t.method("shouldAutorotate", &ZJStackScrollViewController::shouldAutorotate);
  t.method("shouldAutorotateToInterfaceOrientation:", &ZJStackScrollViewController::shouldAutorotateToInterfaceOrientation);
  t.method("shouldAutomaticallyForwardRotationMethods",
           &ZJStackScrollViewController::shouldAutomaticallyForwardRotationMethods);
  t.method("willAnimateRotationToInterfaceOrientation:duration:",
           &ZJStackScrollViewController::willAnimateRotationToInterfaceOrientationDuration);
  t.method("didRotateFromInterfaceOrientation:", &ZJStackScrollViewController::didRotateFromInterfaceOrientation);
}

// ---- the stack

std::shared_ptr<NSArray> ZJStackScrollViewController::viewControllersStack() const {
  if (arStackItems_.empty()) return nullptr;
  std::vector<Id> ctrls;
  for (const auto& item : arStackItems_) ctrls.push_back(item->ctrl());
  return NSArray::make(std::move(ctrls));
}

void ZJStackScrollViewController::setRightPanelViewController(const std::shared_ptr<UIViewController>& vc) {
  if (rightPanelViewController_ && rightPanelViewController_->isViewLoaded())
    rightPanelViewController_->view()->removeFromSuperview();
  rightPanelViewController_ = vc;
  if (vc) setupRightPanelView();
}

Item ZJStackScrollViewController::itemAtIndex(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(arStackItems_.size())) return nullptr;
  return arStackItems_[static_cast<std::size_t>(index)];
}

std::int64_t ZJStackScrollViewController::indexOfViewController(const std::shared_ptr<UIViewController>& vc) const {
  for (std::size_t i = 0; i < arStackItems_.size(); ++i)
    if (arStackItems_[i]->ctrl() == vc) return static_cast<std::int64_t>(i);
  return -1;
}

std::int64_t ZJStackScrollViewController::indexOfItem(const Item& item) const {
  if (!item) return -1;
  auto it = std::find(arStackItems_.begin(), arStackItems_.end(), item);
  return it == arStackItems_.end() ? -1 : static_cast<std::int64_t>(it - arStackItems_.begin());
}

// Opens an animation block that commitMove must close; frames set between the two are animated.
// The tag comes back as the animation ID of the stop message.
void ZJStackScrollViewController::beginMove(const Id& tag, double duration, bool fromCurrentState,
                                            const Item& cacheItem) {
  UIView::beginAnimationsContext(tag, nullptr);
  UIView::setAnimationDuration(duration);
  UIView::setAnimationBeginsFromCurrentState(fromCurrentState);
  UIView::setAnimationTransitionForViewCache(UIViewAnimationTransitionNone,
                                             cacheItem && cacheItem->ctrl() ? cacheItem->ctrl()->view() : nullptr, true);
}

void ZJStackScrollViewController::commitMove(const std::string& stopSelector) {
  UIView::setAnimationDelegate(self());
  UIView::setAnimationDidStopSelector(stopSelector);
  UIView::commitAnimations();
}

// With two or more panels, those above the invoker go first: an invoker at index 1 of 4 leaves
// two. An invoker inside a parent controller is looked up by its parent. One that is not in the
// stack gives index -1, so the whole stack goes and the new panel starts at StartX.
void ZJStackScrollViewController::pushControllerInvokeByControllerIsStackStart(
    const std::shared_ptr<UIViewController>& ctrl, const std::shared_ptr<UIViewController>& invoker, bool isStackStart) {
  platform::assertMainThread();
  if (!ctrl) return;
  if (isStackStart) {
    clearAll();
    ZJStackScrollItem::applyShadowOnViewForRight(*ctrl->view(), false);
  }
  std::size_t n = arStackItems_.size();
  if (n >= 2) {
    std::int64_t i = indexOfViewController(invoker);
    if (invoker && invoker->parentViewController()) i = indexOfViewController(invoker->parentViewController());
    internalPopViewControllerAtIndex(i + 1);
    viewXPosition_ = width() - ctrl->view()->frame().size.width;
  } else if (n == 0) {
    clearAll();
  }
  // The new panel starts at the invoker's right edge and slides from there; in an empty stack it
  // goes straight to StartX.
  if (invoker) viewXPosition_ = invoker->view()->frame().origin.x + invoker->view()->frame().size.width;
  if (!arStackItems_.empty()) ZJStackScrollItem::applyShadowOnViewForRight(*ctrl->view(), true);
  else viewXPosition_ = static_cast<double>(slideItemsStartXPos_);

  auto item = ZJStackScrollItem::itemWithCtrlFrameHoster(
      ctrl, CGRectMake(viewXPosition_, 0, ctrl->view()->frame().size.width, height()),
      selfAs<ZJStackScrollViewController>());
  arStackItems_.push_back(item);
  item->setHidden(false);

  n = arStackItems_.size();
  const double minusX = static_cast<double>(slideItemsMinusXPos_);
  // At rest Left stands at MinusX and Right ends at the container's right edge: a 480 wide panel
  // in a width of 1000 goes to x 520. From three panels on, Left2 lies under Left at MinusX, and
  // the fourth from the top is hidden.
  if (n == 1) {
    itemAtLeft_ = item;
    itemAtRight_ = itemAtLeft2_ = itemAtRight2_ = nullptr;
    checkMinusPos();
  } else if (n == 2) {
    itemAtRight_ = arStackItems_[1];
    itemAtLeft_ = arStackItems_[0];
    itemAtLeft2_ = itemAtRight2_ = nullptr;
    beginMove(nullptr, pushAndPopAnimationDuration_, false, itemAtLeft_);
    setX(itemAtLeft_, minusX);
    setX(itemAtRight_, width() - wOf(itemAtRight_));
    commitMove(kPlainStop);
  } else {
    itemAtRight_ = arStackItems_[n - 1];
    itemAtLeft_ = arStackItems_[n - 2];
    itemAtLeft2_ = arStackItems_[n - 3];
    itemAtLeft2_->setHidden(false);
    itemAtRight2_ = nullptr;
    beginMove(nullptr, pushAndPopAnimationDuration_, false, itemAtLeft_);
    if (xOf(itemAtLeft2_) != minusX) setX(itemAtLeft2_, minusX);
    setX(itemAtLeft_, minusX);
    setX(itemAtRight_, width() - wOf(itemAtRight_));
    commitMove(kBounceStop);
    if (n >= 4) arStackItems_[n - 4]->setHidden(true);
  }
  // Out of a window the state is settled here instead of waiting for the end of the animation.
  if (n >= 2 && !view()->window()) checkMinusPos();
  checkHidden();
}

// Also removes the panels above the controller; a controller that is not in the stack changes
// nothing. The bottom panel's frame is read before the pop, so that if it alone is left, its slide
// to StartX begins where it stood.
void ZJStackScrollViewController::popController(const std::shared_ptr<UIViewController>& ctrl) {
  platform::assertMainThread();
  const std::int64_t i = indexOfViewController(ctrl);
  if (i == -1) return;
  const CGRect remembered = arStackItems_.empty() ? CGRectZero : arStackItems_[0]->frame();
  internalPopViewControllerAtIndex(i);
  const std::size_t n = arStackItems_.size();
  if (n == 0) {
    checkHidden();
    return;
  }
  if (n == 1) {
    itemAtLeft_ = arStackItems_.back();
    itemAtRight_ = itemAtLeft2_ = itemAtRight2_ = nullptr;
    bringIn(itemAtLeft_);
    itemAtLeft_->setFrame(remembered);
    beginMove(nullptr, pushAndPopAnimationDuration_, false, itemAtLeft_);
    setX(itemAtLeft_, static_cast<double>(slideItemsStartXPos_));
  } else {
    itemAtRight_ = arStackItems_[n - 1];
    itemAtLeft_ = arStackItems_[n - 2];
    itemAtLeft2_ = n >= 3 ? arStackItems_[n - 3] : nullptr;
    itemAtRight2_ = nullptr;
    bringIn(itemAtLeft_);
    bringIn(itemAtRight_);
    const double minusX = static_cast<double>(slideItemsMinusXPos_);
    // Set outside the animation block, so the panel is put at MinusX at once and the block then
    // slides it out from there to the right edge.
    setX(itemAtRight_, minusX);
    beginMove(nullptr, pushAndPopAnimationDuration_, false, itemAtLeft_);
    setX(itemAtLeft_, minusX);
    setX(itemAtRight_, width() - wOf(itemAtRight_));
  }
  commitMove(kPlainStop);
  if (!view()->window()) checkMinusPos();
  checkHidden();
}

// A negative index counts as 0 and empties the stack. The delegate hears first, while the panels
// are still there, with the controllers from the top down: index 2 of 4 sends 3, then 2. It may
// change the stack, so the size is read again afterwards. The slots are left as they are; callers
// must refill or clear them.
void ZJStackScrollViewController::internalPopViewControllerAtIndex(std::int64_t index) {
  const auto count = static_cast<std::int64_t>(arStackItems_.size());
  const std::int64_t from = std::max<std::int64_t>(index, 0);
  std::vector<Id> going;
  for (std::int64_t k = count - 1; k >= from; --k) going.push_back(arStackItems_[static_cast<std::size_t>(k)]->ctrl());
  if (!going.empty()) {
    auto d = delegate();
    if (d && d->respondsToSelector(ZJStackScrollViewControllerDelegate::kWillPop))
      d->performSelector(ZJStackScrollViewControllerDelegate::kWillPop, {NSArray::make(std::move(going)), self()});
  }
  for (std::int64_t k = static_cast<std::int64_t>(arStackItems_.size()) - 1; k >= from; --k) {
    auto item = arStackItems_[static_cast<std::size_t>(k)];
    if (!item->hidden() && item->ctrl() && item->ctrl()->isViewLoaded()) item->ctrl()->view()->removeFromSuperview();
    arStackItems_.erase(arStackItems_.begin() + k);
  }
}

void ZJStackScrollViewController::clearAll() {
  viewXPosition_ = static_cast<double>(slideItemsStartXPos_);
  internalPopViewControllerAtIndex(0);
  itemAtLeft_ = itemAtRight_ = itemAtLeft2_ = itemAtRight2_ = nullptr;
}

void ZJStackScrollViewController::checkHidden() {
  for (const auto& p : {itemAtLeft_, itemAtRight_, itemAtLeft2_})
    if (p) p->setHidden(false);
}

void ZJStackScrollViewController::tellMinusPos(bool value) {
  auto d = delegate();
  if (d && d->respondsToSelector(ZJStackScrollViewControllerDelegate::kMinusPosChanged))
    d->performSelector(ZJStackScrollViewControllerDelegate::kMinusPosChanged, {NSNumber::make(value)});
}

// Brings the state in line with where the panels came to rest. The comparison is exact, which
// works because the moves set the first panel to the very value of slideItemsMinusXPos_. After
// expandTouchArea the panel and that value have shifted together, so a second call finds no change
// and tells the delegate nothing.
void ZJStackScrollViewController::checkMinusPos() {
  if (!arStackItems_.empty()) {
    const bool atMinus = arStackItems_[0]->frame().origin.x == static_cast<double>(slideItemsMinusXPos_);
    if (atMinus != isMinusPos_) {
      isMinusPos_ = atMinus;
      tellMinusPos(isMinusPos_);
      expandTouchArea(isMinusPos_);
    }
  }
  if (itemAtLeft2_ && storedFrame(itemAtLeft_) == storedFrame(itemAtLeft2_)) itemAtLeft2_->setHidden(true);
  if (itemAtLeft2_) {
    const std::int64_t i = indexOfItem(itemAtLeft2_);
    if (i >= 1) arStackItems_[static_cast<std::size_t>(i - 1)]->setHidden(true);
  }
  if (itemAtRight_ && itemAtRight_->frame().origin.x >= view()->bounds().size.width && indexOfItem(itemAtRight_) >= 2)
    itemAtRight_->setHidden(true);
  if (itemAtRight2_) itemAtRight2_->setHidden(true);
}

void ZJStackScrollViewController::expandTouchArea(bool expand) {
  removeAllAnimations();
  // With StartX 0 and MinusX -146, expanding gives d 146: the view moves 146 to the left and grows
  // by as much, while the panels move 146 to the right inside it, so they stay in place on screen.
  // The values become 146 and 0. Collapsing takes the same difference with the other sign and
  // gives 0 and -146 again. The wider view matters because UIKit delivers no touches outside a
  // view's bounds.
  double d = static_cast<double>(slideItemsStartXPos_ - slideItemsMinusXPos_);
  if (!expand) d = -d;
  slideItemsStartXPos_ = static_cast<std::int64_t>(static_cast<double>(slideItemsStartXPos_) + d);
  slideItemsMinusXPos_ = static_cast<std::int64_t>(static_cast<double>(slideItemsMinusXPos_) + d);
  CGRect f = view()->frame();
  view()->setFrame(CGRectMake(f.origin.x - d, f.origin.y, f.size.width + d, f.size.height));
  for (const auto& item : arStackItems_) {
    CGRect s = item->frame();
    s.origin.x += d;
    item->setFrame(s);
  }
}

void ZJStackScrollViewController::removeAllAnimations() {
  for (const auto& p : {itemAtLeft_, itemAtRight_, itemAtRight2_, itemAtLeft2_})
    if (p && !p->hidden() && p->ctrl()) p->ctrl()->view()->layer()->removeAllAnimations();
}

void ZJStackScrollViewController::arrangeVisibleViewLevels() {
  auto v = view();
  for (const auto& item : arStackItems_)
    if (shownWithView(item)) v->bringSubviewToFront(item->ctrl()->view());
}

void ZJStackScrollViewController::setupRightPanelView() {
  if (!rightPanelViewController_) return;
  auto panel = rightPanelViewController_->view();
  // The flexible left margin keeps the panel at the right edge when expandTouchArea changes the
  // view's width.
  panel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
  const double w = panel->frame().size.width;
  panel->setFrame(CGRectMake(width() - w, 0, w, height()));
  view()->addSubview(panel);
  view()->sendSubviewToBack(panel);
}

// ---- animation ends

void ZJStackScrollViewController::animationDidStopFinishedContext(const Id&, const Id&, const Id&) { checkMinusPos(); }

void ZJStackScrollViewController::animationDidStopFinished(CAAnimation&, bool) { checkMinusPos(); }

void ZJStackScrollViewController::bounce(const Item& item, double offset, const std::string& key, bool withDelegate) {
  if (!item || !item->ctrl()) return;
  auto v = item->ctrl()->view();
  // The layer's own position is not changed; only the shown one moves out and back. A centre at
  // 300 with offset -10 goes to 290 in 0.2 seconds and returns in another 0.2.
  const double cx = v->center().x;
  auto a = CABasicAnimation::animationWithKeyPath("position.x");
  a->setFromValue(NSNumber::make(cx));
  a->setToValue(NSNumber::make(cx + offset));
  a->setDuration(static_cast<double>(0.2f));
  a->setRepeatCount(0);
  a->setAutoreverses(true);
  a->setFillMode(kCAFillModeBackwards);
  a->setRemovedOnCompletion(true);
  if (withDelegate) a->setDelegate(selfAs<ZJStackScrollViewController>());
  v->layer()->addAnimationForKey(a, key);
}

void ZJStackScrollViewController::bounceBackFinishedContext(const Id& animationID, const Id& finished, const Id&) {
  auto flag = cast<NSNumber>(finished);
  if (!dragDirection_.empty() || !flag || !flag->boolValue()) {
    checkMinusPos();
    return;
  }
  removeAllAnimations();
  auto tagString = cast<NSString>(animationID);
  const std::string tag = tagString ? tagString->str() : std::string();
  const double minusX = static_cast<double>(slideItemsMinusXPos_);
  if (tag == kLeftWithLeft && xOf(itemAtLeft2_) == minusX) {
    bounce(itemAtLeft_, -10, "bounceAnimation", true);
    bringIn(itemAtRight_);
    bounce(itemAtRight_, -20, "bounceAnimationRight", false);
  } else if (tag == kLeftWithRight && xOf(itemAtLeft_) == minusX) {
    bounce(itemAtRight_, -10, "bounceAnimation", true);
    bringIn(itemAtRight2_);
    bounce(itemAtRight2_, -20, "bounceAnimationRight2", false);
  } else if (tag == kRightWithRight) {
    bounce(itemAtLeft_, 10, "bounceAnimationLeft", true);
    bounce(itemAtRight_, 10, "bounceAnimationRight", false);
  } else if (tag == kRightWithLeft) {
    bounce(itemAtLeft_, 10, "bounceAnimationLeft", true);
    if (itemAtLeft2_) {
      // The bounce to the right uncovers what lies under Left, so Left2 and the panel below it are
      // shown first; checkMinusPos hides the lower one again when the bounce ends.
      itemAtLeft2_->setHidden(false);
      const std::int64_t i = indexOfItem(itemAtLeft2_);
      if (i >= 1) arStackItems_[static_cast<std::size_t>(i - 1)]->setHidden(false);
      bounce(itemAtLeft2_, 10, "bounceAnimation_itemAtLeft2", false);
    }
  } else {
    checkMinusPos();
  }
}

// ---- the drag

void ZJStackScrollViewController::anchor(double displacement) {
  // Makes the present positions the new base of the drag, so that a panel goes on from where it is
  // after a turn or a change of slots. moveLeft adds the displacement and passes -e, moveRight
  // subtracts it and passes e. For a Right at 520 and e at -30, moveLeft stores 30; at e -40 it
  // gets -40 + 520 + 30 = 510.
  posOfItemAtRightAtTouchBegan_ = originOf(itemAtRight_);
  posOfItemAtLeftAtTouchBegan_ = originOf(itemAtLeft_);
  displacementPosition_ = displacement;
}

void ZJStackScrollViewController::handlePanGesture(const Id& sender) {
  platform::assertMainThread();
  auto recognizer = cast<UIPanGestureRecognizer>(sender);
  if (!recognizer) return;
  auto v = view();
  const double t = recognizer->translationInView(v.get()).x;
  const double f = recognizer->locationInView(v.get()).x;
  const auto state = recognizer->state();
  if (state == UIGestureRecognizerStateBegan) {
    displacementPosition_ = 0;
    posOfItemAtRightAtTouchBegan_ = originOf(itemAtRight_);
    posOfItemAtLeftAtTouchBegan_ = originOf(itemAtLeft_);
    removeAllAnimations();
    panStartPoint_ = t;
  }
  // The first event of a drag only notes the finger. After that the panels follow at three fifths
  // of the finger's way: with a start of 5 and a translation of 105, e is 65. The direction comes
  // from the last two finger positions, so a turn shows at once, and a still finger moves nothing.
  if (lastTouchPoint_ != -1.0) {
    const double e = panStartPoint_ + (t - panStartPoint_) * 3 / 5;
    if (f < lastTouchPoint_) moveLeft(e);
    else if (f > lastTouchPoint_) moveRight(e);
  }
  lastTouchPoint_ = f;
  if (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled ||
      state == UIGestureRecognizerStateFailed) {
    // Must come before dragDirection_ is cleared, since it chooses the snap by direction.
    // Cancelled and failed gestures come here as well, so a broken-off drag is settled too. The
    // cleared direction is what later lets the bounce run.
    finishDrag();
    lastTouchPoint_ = -1.0;
    dragDirection_.clear();
  }
}

// Lets the first fitting case move the panels: Left alone follows freely; Right slides over a
// resting Left until its right edge meets the container's; a topmost Right can be pulled on as far
// as MinusX, and finishDrag brings it back; otherwise Left moves with Right attached to its right
// edge.
void ZJStackScrollViewController::moveLeft(double e) {
  if (dragDirection_ == kRight) anchor(-e);
  dragDirection_ = kLeft;
  auto cR = [&] { return e + posOfItemAtRightAtTouchBegan_.x + displacementPosition_; };
  auto cL = [&] { return e + posOfItemAtLeftAtTouchBegan_.x + displacementPosition_; };
  if (!itemAtRight_) {
    setX(itemAtLeft_, cL());
    return;
  }
  const auto n = static_cast<std::int64_t>(arStackItems_.size());
  const double minusX = static_cast<double>(slideItemsMinusXPos_);
  const double w = width();
  bringIn(itemAtRight_);
  std::int64_t i = indexOfItem(itemAtRight_);
  if (i > 0 && i < n - 1) {
    itemAtRight2_ = arStackItems_[static_cast<std::size_t>(i + 1)];
    bringIn(itemAtRight2_);
  }
  // Left has reached MinusX and more panels wait on the right, so the slots move up one panel.
  // With Left at index 0 of 4, Left2 becomes 0, Left 1, Right 2 and Right2 3. The anchor keeps the
  // new pair from jumping.
  if (xOf(itemAtLeft_) <= minusX && indexOfItem(itemAtRight_) < n - 1) {
    itemAtLeft2_ = itemAtLeft_;
    itemAtLeft_ = itemAtRight_;
    bringIn(itemAtRight2_);
    itemAtRight_ = itemAtRight2_;
    i = indexOfItem(itemAtRight_);
    itemAtRight2_ = i >= 0 && i < n - 1 ? arStackItems_[static_cast<std::size_t>(i + 1)] : nullptr;
    anchor(-e);
    const std::int64_t l2 = indexOfItem(itemAtLeft2_);
    if (l2 >= 2) arStackItems_[static_cast<std::size_t>(l2 - 2)]->setHidden(true);
    if (!itemAtRight_) return;
  }
  if (xOf(itemAtLeft_) == minusX && xOf(itemAtRight_) + wOf(itemAtRight_) > w) {
    const double c = cR();
    setX(itemAtRight_, c + wOf(itemAtRight_) > w ? c : w - wOf(itemAtRight_));
    return;
  }
  if (indexOfItem(itemAtRight_) == n - 1 && xOf(itemAtRight_) <= w - wOf(itemAtRight_)) {
    setX(itemAtRight_, std::max(cR(), minusX));
    return;
  }
  setX(itemAtLeft_, std::max(cL(), minusX));
  setX(itemAtRight_, xOf(itemAtLeft_) + wOf(itemAtLeft_));
  if (xOf(itemAtLeft_) == minusX) anchor(-e);
}

void ZJStackScrollViewController::moveRight(double e) {
  if (dragDirection_ == kLeft) anchor(e);
  dragDirection_ = kRight;
  auto cR = [&] { return e + posOfItemAtRightAtTouchBegan_.x - displacementPosition_; };
  auto cL = [&] { return e + posOfItemAtLeftAtTouchBegan_.x - displacementPosition_; };
  if (!itemAtLeft_) return;
  const double minusX = static_cast<double>(slideItemsMinusXPos_);
  const double w = width();
  std::int64_t l = indexOfItem(itemAtLeft_);
  if (l > 0) {
    itemAtLeft2_ = arStackItems_[static_cast<std::size_t>(l - 1)];
    bringIn(itemAtLeft2_);
  }
  // Right has left the container and Left has a panel below it, so the slots move down one: with
  // Left at index 2 of 4, Right2 becomes 3, Right 2, Left 1 and Left2 0. The outgoing Right2 is
  // hidden first because no slot would point to it any more.
  if (xOf(itemAtRight_) >= w && l != 0) {
    if (itemAtRight2_) itemAtRight2_->setHidden(true);
    itemAtRight2_ = itemAtRight_;
    itemAtRight_ = itemAtLeft_;
    itemAtLeft_ = itemAtLeft2_;
    l = indexOfItem(itemAtLeft_);
    if (l > 0) {
      itemAtLeft2_ = arStackItems_[static_cast<std::size_t>(l - 1)];
      bringIn(itemAtLeft2_);
    } else {
      itemAtLeft2_ = nullptr;
    }
    anchor(e);
  }
  // Right still overlaps a resting Left, so it alone moves until it uncovers Left: with MinusX
  // -146 and a 480 wide Left it stops at 334.
  if (xOf(itemAtRight_) < xOf(itemAtLeft_) + wOf(itemAtLeft_) && xOf(itemAtLeft_) == minusX) {
    setX(itemAtRight_, std::min(cR(), xOf(itemAtLeft_) + wOf(itemAtLeft_)));
    return;
  }
  // From here Right leads and Left hangs on its left edge, held back at MinusX. Right stops at the
  // container's edge while panels lie below Left; above the first panel it has no limit, and
  // finishDrag decides with collapseCheck whether the panels above are dropped.
  if (l != 0) {
    setX(itemAtRight_, std::min(cR(), w));
    setX(itemAtLeft_, std::max(xOf(itemAtRight_) - wOf(itemAtLeft_), minusX));
    if (xOf(itemAtRight_) >= w) anchor(e);
  } else if (itemAtRight_) {
    setX(itemAtRight_, cR());
    setX(itemAtLeft_, std::max(xOf(itemAtRight_) - wOf(itemAtLeft_), minusX));
  } else {
    setX(itemAtLeft_, cL());
  }
}

void ZJStackScrollViewController::collapseCheck() {
  if (arStackItems_.empty()) return;
  // Reads the place where the drag left the first panel, so finishDrag must call it before moving
  // that panel. With the view's frame at x 0 and a first panel 480 wide, the panels above it are
  // dropped once its x reaches 280. They go without a kWillPop message to the delegate.
  const CGRect first = arStackItems_[0]->frame();
  if (first.origin.x + 200 < view()->frame().origin.x + first.size.width) return;
  const std::size_t drops = arStackItems_.size() - 1;
  for (std::size_t k = 0; k < drops; ++k) {
    auto second = arStackItems_[1];
    viewXPosition_ = width() - second->frame().size.width;
    second->setHidden(true);
    arStackItems_.erase(arStackItems_.begin() + 1);
  }
  itemAtLeft2_ = itemAtRight_ = itemAtRight2_ = nullptr;
}

// Chooses the resting places after a drag. Plain snaps end in checkMinusPos; tagged ones can end
// in the bounce that fits their tag. The order of the tests matters: in the left branch those
// after the first count on Right being there.
void ZJStackScrollViewController::finishDrag() {
  const double minusX = static_cast<double>(slideItemsMinusXPos_);
  const double startX = static_cast<double>(slideItemsStartXPos_);
  const double w = width();
  const double d = panActionAnimationDuration_;
  // References, not copies: collapseCheck empties itemAtRight_, and R must show that when
  // snapFirst tests it afterwards.
  auto& L = itemAtLeft_;
  auto& R = itemAtRight_;
  // Plain snaps of the first panel to MinusX or StartX (the latter after the collapse check).
  auto snapFirst = [&](bool toMinus) {
    beginMove(nullptr, d, true, L);
    if (toMinus) {
      setX(L, minusX);
      setX(R, minusX + wOf(L));
    } else {
      collapseCheck();
      setX(L, startX);
      if (R) setX(R, startX + wOf(L));
    }
    commitMove(kPlainStop);
  };
  auto tagged = [&](const char* tag) { beginMove(NSString::make(tag), d, true, L); };
  if (dragDirection_ == kLeft) {
    if (!R) {
      beginMove(nullptr, d, true, L);
      setX(L, startX);
      commitMove(kPlainStop);
    } else if (indexOfItem(L) == 0 && xOf(L) != minusX && xOf(L) != startX) {
      snapFirst(xOf(L) < startX);
    } else if (xOf(L) == minusX && xOf(R) + wOf(R) > w) {
      beginMove(nullptr, d, true, L);
      setX(R, w - wOf(R));
      commitMove(kPlainStop);
    } else if (xOf(L) == minusX && xOf(R) + wOf(R) < w) {
      tagged(kRightWithRight);
      setX(R, w - wOf(R));
      commitMove(kBounceStop);
    } else if (xOf(L) <= minusX) {
      checkMinusPos();
    } else if (xOf(L) + wOf(L) > w && xOf(L) < w - wOf(L) / 2) {
      // More than half of Left is still inside, so it is brought in fully: a 480 wide Left in a
      // width of 1000, at an x between 520 and 760, goes to 520, and Right waits outside.
      tagged(kLeftWithLeft);
      setX(L, w - wOf(L));
      setX(R, w);
      commitMove(kBounceStop);
    } else {
      tagged(kLeftWithRight);
      setX(L, minusX);
      setX(R, posOfItemAtLeftAtTouchBegan_.x + wOf(L) > w ? minusX + wOf(L) : w - wOf(R));
      setX(itemAtRight2_, xOf(R) + wOf(R));
      commitMove(kBounceStop);
    }
  } else if (dragDirection_ == kRight) {
    if (!L) return;
    if (indexOfItem(L) == 0 && xOf(L) != minusX && xOf(L) != startX) {
      // Dragged right, the first panel goes to StartX, and to MinusX only if it is still left of
      // that with a Right present.
      snapFirst(xOf(L) <= minusX && R);
    } else if (xOf(R) >= w) {
      // already off-screen: nothing to snap
    } else if (xOf(R) < xOf(L) + wOf(L) && xOf(R) < w - wOf(R) / 2) {
      tagged(kRightWithRight);
      setX(R, minusX + wOf(L));
      commitMove(kBounceStop);
    } else if (indexOfItem(L) == 0) {
      tagged(kRightWithLeft);
      setX(L, minusX);
      setX(R, minusX + wOf(L));
      commitMove(kBounceStop);
    } else {
      tagged(kRightWithLeft);
      // The last anchor decides where Left goes: beside Left2 if Right stuck out then, else
      // against the right edge. Right leaves the container.
      setX(L, posOfItemAtRightAtTouchBegan_.x + wOf(R) > w ? minusX + wOf(itemAtLeft2_) : w - wOf(L));
      setX(R, w);
      commitMove(kBounceStop);
    }
  }
}

// ---- platform overrides

void ZJStackScrollViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  auto v = view();
  auto container = selfAs<ZJStackScrollViewController>();
  for (const auto& item : arStackItems_) {
    // Puts back the panels that are marked as shown, bottom first. They get the shadow on the
    // left, and the bottom one is given its own after the loop.
    if (!item->hidden() && item->ctrl()) {
      auto panel = item->ctrl()->view();
      if (item->frame() != CGRectZero) panel->setFrame(item->frame());
      panel->setHidden(item->hidden());
      v->addSubview(panel);
      ZJStackScrollItem::applyShadowOnViewForRight(*panel, true);
    }
    item->setHoster(container);
  }
  if (!arStackItems_.empty() && arStackItems_[0]->ctrl())
    ZJStackScrollItem::applyShadowOnViewForRight(*arStackItems_[0]->ctrl()->view(), false);
  if (rightPanelViewController_) setupRightPanelView();
  std::shared_ptr<UIGestureRecognizerDelegate> asDelegate(container, static_cast<UIGestureRecognizerDelegate*>(this));
  for (const auto& r : {panRecognizer_, panRecognizerTwoFinger_}) {
    r->addTargetAction(container, "handlePanGesture:");
    r->setDelegate(asDelegate);
    v->addGestureRecognizer(r);
  }
  // A view reloaded while the minus position holds gets its widened frame back. Only then: a view
  // that loads before the minus position is entered is widened by expandTouchArea itself, and
  // must not be widened a second time when panels are pushed in the same turn.
  std::weak_ptr<ZJStackScrollViewController> weak = container;
  const bool minusAtLoad = isMinusPos_;
  // Put off to a later turn of the main queue, when the load is over. Only the frame is widened,
  // because the panels and both x values kept their shift from expandTouchArea; with 146 and 0
  // that is 146 again. The weak pointer lets the container go in between.
  platform::DispatchQueue::main().async([weak, minusAtLoad] {
    auto c = weak.lock();
    if (!minusAtLoad || !c || !c->isMinusPos_ || !c->isViewLoaded()) return;
    const double d = static_cast<double>(c->slideItemsStartXPos_ - c->slideItemsMinusXPos_);
    CGRect f = c->view()->frame();
    c->view()->setFrame(CGRectMake(f.origin.x - d, f.origin.y, f.size.width + d, f.size.height));
    c->tellMinusPos(true);
  });
}

void ZJStackScrollViewController::didReceiveMemoryWarning() {
  UIViewController::didReceiveMemoryWarning();
  UIViewControllerX::xUnloadView(selfAs<ZJStackScrollViewController>());
}

void ZJStackScrollViewController::willAnimateRotationToInterfaceOrientationDuration(std::int64_t orientation,
                                                                                     double duration) {
  const double minusX = static_cast<double>(slideItemsMinusXPos_);
  const double startX = static_cast<double>(slideItemsStartXPos_);
  const double w = width();
  const double h = height();
  bool pastRight = false;
  // Works on a copy, since the controllers told below may change the stack. The panels come bottom
  // first, so Left is placed before Right reads its edge, and pastRight sends those above Right
  // outside at x w.
  for (const auto& x : std::vector<Item>(arStackItems_)) {
    if (isPortrait(orientation) && shownWithView(x)) UIViewX::refreshShadowPathAccordingToBounds(*x->ctrl()->view());
    CGRect f = x->frame();
    if (itemAtRight_ && itemAtRight_ == x) {
      const double leftEdge = xOf(itemAtLeft_) + wOf(itemAtLeft_);
      f.origin.x = xOf(itemAtRight_) > leftEdge ? leftEdge : w - f.size.width;
      pastRight = true;
    } else if (itemAtLeft_ && itemAtLeft_ == x) {
      if (itemAtLeft2_) {
        const double lx = xOf(itemAtLeft_);
        if (lx == minusX || lx == startX) {
          // stays
        } else if (lx + wOf(itemAtLeft_) == w) {
          f.origin.x = w - f.size.width;
        } else {
          f.origin.x = xOf(itemAtLeft2_) + wOf(itemAtLeft2_);
        }
      } else if (itemAtRight_) {
        f.origin.x = minusX;
        setX(itemAtRight_, minusX + f.size.width);
      } else {
        f.origin.x = startX;
      }
    } else if (pastRight) {
      f.origin.x = w;
    } else {
      pastRight = false;
    }
    f.size.height = h;
    x->setFrame(f);
    if (shownWithView(x))
      sendIfControllerAnswers(x->ctrl(), "willAnimateRotationToInterfaceOrientation:duration:",
                     {NSNumber::make(static_cast<long long>(orientation)), NSNumber::make(duration)});
  }
}

void ZJStackScrollViewController::didRotateFromInterfaceOrientation(std::int64_t fromOrientation) {
  // Hidden panels are told as well, while the message before the rotation goes only to shown ones.
  for (const auto& item : std::vector<Item>(arStackItems_))
    sendIfControllerAnswers(item->ctrl(), "didRotateFromInterfaceOrientation:", {NSNumber::make(static_cast<long long>(fromOrientation))});
  if (isPortrait(fromOrientation))
    for (const auto& item : arStackItems_)
      if (shownWithView(item)) UIViewX::refreshShadowPathAccordingToBounds(*item->ctrl()->view());
  checkMinusPos();
}

// Touches in the right panel are refused for both recognisers, so they start no drag. The
// two-finger pan is then accepted without asking, and the delegate can refuse only the one-finger
// pan; an answer that is not a number counts as no, a missing delegate as yes.
bool ZJStackScrollViewController::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, const Id& touch) {
  auto t = cast<UITouch>(touch);
  auto touchView = t ? t->view() : nullptr;
  if (touchView && rightPanelViewController_ && rightPanelViewController_->isViewLoaded() &&
      touchView->isDescendantOfView(rightPanelViewController_->view().get()))
    return false;
  if (&recognizer == panRecognizerTwoFinger_.get()) return true;
  auto d = delegate();
  if (d && d->respondsToSelector(ZJStackScrollViewControllerDelegate::kShouldGestureReceiveTouch)) {
    auto answer = cast<NSNumber>(d->performSelector(ZJStackScrollViewControllerDelegate::kShouldGestureReceiveTouch,
                                                    {self(), touch}));
    return answer && answer->boolValue();
  }
  return true;
}
