/*
 * Keeps an ordered list of input views and the index of the focused one, and drives a keyboard
 * toolbar from them. Moving into a superview fills the list and subscribes to the keyboard
 * notifications, so the manage type and the subviews should be in place by then, or
 * initTextFieldArray called again afterwards. An input taking the focus reports to its superview,
 * which stores the index and enables or disables the two segments. The toolbar is built on the
 * first keyboard show, and its buttons call back into nextPrevious and dismissKeyboard, which act
 * on the stored index.
 */
#include "interface/ZJTextInputManagerView.h"

#include <algorithm>

#include "platform/core/NSNotificationCenter.h"
#include "platform/core/ThreadChecks.h"

// ---- inputs

namespace {
// Looks at the direct superview only, so an input nested in another view reports to nobody. Any
// other kind of superview makes the cast null and nothing happens.
void tellManager(UIView& input) {
  if (auto manager = std::dynamic_pointer_cast<ZJTextInputManagerView>(input.superview()))
    manager->updateFirstResponder(std::static_pointer_cast<UIView>(input.self()));
}

// Whether a comes before b: wholly left of it or wholly above it. Both ways may hold (a grid
// of fields) and neither (overlapping fields): this is no order for a sort.
bool comesBefore(const UIView& a, const UIView& b) {
  const CGRect fa = a.frame(), fb = b.frame();
  // Touching edges count as before: a field ending at x 100 comes before one starting at x 100.
  return CGRectGetMaxX(fa) <= CGRectGetMinX(fb) || CGRectGetMaxY(fa) <= CGRectGetMinY(fb);
}

CGRect rectOf(const std::shared_ptr<NSDictionary>& info, const char* key) {
  // A missing entry, or one that is not an NSValue, gives the zero rectangle instead of failing.
  auto value = info ? cast<NSValue>(info->objectForKey(key)) : nullptr;
  return value ? value->CGRectValue() : CGRectZero;
}

double numberOf(const std::shared_ptr<NSDictionary>& info, const char* key) {
  return info ? platform::doubleValue(info->objectForKey(key)) : 0;
}
}  // namespace

bool ZJTextField::becomeFirstResponder() {
  // Reported before the base call, so the index is already right if taking the focus brings up the
  // keyboard and the toolbar is built from it.
  tellManager(*this);
  return UITextField::becomeFirstResponder();
}

bool ZJTextView::becomeFirstResponder() {
  tellManager(*this);
  return UITextView::becomeFirstResponder();
}

// ---- the container

ZJTextInputManagerView::ZJTextInputManagerView() : UIView() {}

ZJTextInputManagerView::ZJTextInputManagerView(const CGRect& frame) : UIView(frame) {}

// The view may be destroyed while still registered, and the center must not go on notifying it.
ZJTextInputManagerView::~ZJTextInputManagerView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void ZJTextInputManagerView::registerMethods(platform::MethodTable<ZJTextInputManagerView>& t) {
  // These names must match the selector strings given to the notification center and to the
  // toolbar's controls.
  t.method("dismissKeyboard:", &ZJTextInputManagerView::dismissKeyboard);
  t.method("nextPrevious:", &ZJTextInputManagerView::nextPrevious);
  t.method("keyboardWillShow:", &ZJTextInputManagerView::keyboardWillShow);
  t.method("keyboardWillHide:", &ZJTextInputManagerView::keyboardWillHide);
}

void ZJTextInputManagerView::willMoveToSuperview(UIView* newSuperview) {
  platform::assertMainThread();
  auto center = NSNotificationCenter::defaultCenter();
  center->removeObserver(this);  // one registration each, however often the view moves
  if (!newSuperview) return;
  // Runs before the check of self(), so the inputs are collected even when no observer can be
  // registered.
  initTextFieldArray();
  Id me = self();
  if (!me) return;
  center->addObserverSelectorNameObject(me, "keyboardWillShow:", UIKeyboardWillShowNotification, nullptr);
  center->addObserverSelectorNameObject(me, "keyboardWillHide:", UIKeyboardWillHideNotification, nullptr);
}

bool ZJTextInputManagerView::shouldSubViewBeManaged(const std::shared_ptr<UIView>& view) const {
  if (!view) return false;
  // Subclasses of the two input classes are accepted, but a plain UITextField or UITextView is
  // not: it would not report its focus.
  const bool field = view->isKindOfClass(ZJTextField::staticClass());
  const bool text = view->isKindOfClass(ZJTextView::staticClass());
  // The type starts at 0, so nothing is managed until setTextInputManageType has been called.
  switch (textInputManageType_) {
    case 1: return field;
    case 2: return text;
    case 3: return field || text;
    default: return false;
  }
}

void ZJTextInputManagerView::initTextFieldArray() {
  std::vector<std::shared_ptr<UIView>> collected;
  for (const auto& view : subviews()) {
    if (!shouldSubViewBeManaged(view)) continue;
    // Say TR spans x 110 to 210 and y 0 to 30, and BL spans x 0 to 100 and y 40 to 70. Each comes
    // before the other, TR by being above and BL by being to the left, so whichever is later in
    // subview order is inserted ahead. For a plain column, subview order does not matter.
    auto at = std::find_if(collected.begin(), collected.end(),
                           [&](const std::shared_ptr<UIView>& other) { return comesBefore(*view, *other); });
    collected.insert(at, view);
  }
  // firstResponderIndex_ is not adjusted to the new list, so code that indexes inputs_ with it
  // checks indexInList first.
  inputs_ = std::move(collected);
}

void ZJTextInputManagerView::updateFirstResponder(const std::shared_ptr<UIView>& input) {
  auto it = std::find(inputs_.begin(), inputs_.end(), input);
  // NSNotFound lies outside the list, so the segments keep their state, nextPrevious does nothing
  // and dismissKeyboard falls back to the current first responder.
  setFirstResponderIndex(it == inputs_.end() ? static_cast<std::int64_t>(NSNotFound)
                                             : static_cast<std::int64_t>(it - inputs_.begin()));
}

void ZJTextInputManagerView::setFirstResponderIndex(std::int64_t index) {
  firstResponderIndex_ = index;
  updateNextPreviousControl();
}

void ZJTextInputManagerView::updateNextPreviousControl() {
  // Before the first keyboard show there is no control; the index alone is kept, and createToolbar
  // calls this again.
  if (!nextPreviousControl_) return;
  const auto n = static_cast<std::int64_t>(inputs_.size());
  const std::int64_t i = firstResponderIndex_;
  // Without looping and with three inputs, index 0 enables next only, 1 enables both and 2
  // previous only. A single input, or an empty list with index 0, disables both.
  bool previous, next;
  if (loopFocus_) {
    // Wrapping round always gives a target, so neither end disables a segment.
    previous = next = true;
  } else if (i == 0) {
    previous = false;
    next = n > 1;
  } else if (i == n - 1 && i > 0) {
    previous = n > 1;
    next = false;
  } else if (i > 0 && i < n - 1) {
    previous = next = true;
  } else {
    return;  // not in the list: as it was
  }
  // Segment 0 is previous and 1 is next, the order of the titles in createToolbar and of the cases
  // in nextPrevious.
  nextPreviousControl_->setEnabledForSegmentAtIndex(previous, 0);
  nextPreviousControl_->setEnabledForSegmentAtIndex(next, 1);
}

void ZJTextInputManagerView::dismissKeyboard(const Id&) {
  if (inputs_.empty()) return;  // nothing managed: nothing to end
  if (indexInList(firstResponderIndex_)) {
    inputs_[static_cast<std::size_t>(firstResponderIndex_)]->resignFirstResponder();
  } else if (auto focused = UIResponder::currentFirstResponder()) {
    focused->resignFirstResponder();  // an input the container does not manage
  }
}

void ZJTextInputManagerView::nextPrevious(const Id& sender) {
  const auto n = static_cast<std::int64_t>(inputs_.size());
  // Nothing to move to, or a focus outside the list: nothing moves.
  if (n == 0 || !indexInList(firstResponderIndex_)) return;
  auto control = cast<UISegmentedControl>(sender);
  // A sender that is not a segmented control gives -1, so the index stays and the same input is
  // asked to take the focus again.
  const std::int64_t s = control ? control->selectedSegmentIndex() : -1;
  std::int64_t i = firstResponderIndex_;
  // With looping and three inputs, previous from 0 gives (0 + 3 - 1) % 3 = 2 and next from 2 gives
  // (2 + 3 + 1) % 3 = 0; adding n keeps the dividend from going negative. Without looping the
  // index stops at 0 and n - 1.
  if (s == 0)
    i = loopFocus_ ? (i + n - 1) % n : std::max<std::int64_t>(i - 1, 0);
  else if (s == 1)
    i = loopFocus_ ? (i + n + 1) % n : std::min<std::int64_t>(i + 1, n - 1);
  setFirstResponderIndex(i);
  inputs_[static_cast<std::size_t>(i)]->becomeFirstResponder();
}

// ---- the toolbar

void ZJTextInputManagerView::createToolbar(const CGRect& keyboardBegin) {
  Id me = self();
  // The width is taken from the container once, when the bar is built; later shows reuse the bar's
  // size.
  keyboardToolbar_ = std::make_shared<UIToolbar>(CGRectMake(0, 0, bounds().size.width, UIToolbar::kHeight));
  keyboardToolbar_->setBarStyle(UIBarStyleBlackTranslucent);
  keyboardToolbar_->setTintColor(UIColor::darkGrayColor());

  nextPreviousControl_ = std::make_shared<UISegmentedControl>(std::vector<std::string>{kPreviousTitle, kNextTitle});
  nextPreviousControl_->setSegmentedControlStyle(UISegmentedControlStyleBar);
  nextPreviousControl_->setTintColor(UIColor::darkGrayColor());
  // A momentary control keeps no segment selected, so tapping the same segment repeatedly sends
  // the action each time.
  nextPreviousControl_->setMomentary(true);
  nextPreviousControl_->addTargetActionForControlEvents(me, "nextPrevious:", UIControlEventValueChanged);
  // Applies the index stored while there was no control yet.
  updateNextPreviousControl();

  keyboardToolbar_->setItems({
      UIBarButtonItem::initWithCustomView(nextPreviousControl_),
      UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemFlexibleSpace, nullptr, ""),
      UIBarButtonItem::initWithTitleStyleTargetAction(kDoneTitle, UIBarButtonItemStyleDone, me, "dismissKeyboard:"),
  });
  CGRect f = keyboardToolbar_->frame();
  // Starts the bar where the keyboard starts, so that the first show animation moves it up along
  // with the keyboard.
  f.origin = keyboardBegin.origin;
  keyboardToolbar_->setFrame(f);
}

void ZJTextInputManagerView::keyboardWillShow(const std::shared_ptr<NSNotification>& notification) {
  platform::assertMainThread();
  auto info = notification ? notification->userInfo() : nullptr;
  const CGRect begin = rectOf(info, UIKeyboardFrameBeginUserInfoKey);
  const CGRect end = rectOf(info, UIKeyboardFrameEndUserInfoKey);
  if (!keyboardToolbar_) createToolbar(begin);
  if (auto window = UIApplication::sharedApplication()->keyWindow()) {
    // Needed on every show, since keyboardWillHide takes the bar out of its superview.
    window->addSubview(keyboardToolbar_);
    window->bringSubviewToFront(keyboardToolbar_);
  }
  const CGRect bar = keyboardToolbar_->frame();
  UIView::beginAnimationsContext(NSString::make(kShowAnimation), nullptr);
  // Curve and duration come from the notification so that the bar moves in step with the keyboard.
  // Without user info both are 0, and the change is immediate.
  UIView::setAnimationCurve(static_cast<UIViewAnimationCurve>(numberOf(info, UIKeyboardAnimationCurveUserInfoKey)));
  UIView::setAnimationDuration(numberOf(info, UIKeyboardAnimationDurationUserInfoKey));
  keyboardToolbar_->setAlpha(1);
  // Puts the bar's bottom edge on the keyboard's top edge: a keyboard ending at y 264 and a bar 44
  // high give y 220.
  keyboardToolbar_->setFrame(CGRectMake(end.origin.x, end.origin.y - bar.size.height, bar.size.width, bar.size.height));
  UIView::commitAnimations();
}

void ZJTextInputManagerView::keyboardWillHide(const std::shared_ptr<NSNotification>& notification) {
  platform::assertMainThread();
  // A hide can arrive before any show has built the bar.
  if (!keyboardToolbar_) return;
  auto info = notification ? notification->userInfo() : nullptr;
  const CGRect end = rectOf(info, UIKeyboardFrameEndUserInfoKey);
  const CGFloat y0 = frame().origin.y;
  const CGRect bar = keyboardToolbar_->frame();
  UIView::beginAnimationsContext(NSString::make(kHideAnimation), nullptr);
  UIView::setAnimationCurve(static_cast<UIViewAnimationCurve>(numberOf(info, UIKeyboardAnimationCurveUserInfoKey)));
  UIView::setAnimationDuration(numberOf(info, UIKeyboardAnimationDurationUserInfoKey));
  keyboardToolbar_->setAlpha(0);
  keyboardToolbar_->setFrame(
      CGRectMake(end.origin.x, end.origin.y - y0 + bar.size.height, bar.size.width, bar.size.height));
  UIView::commitAnimations();
  // The members still hold the bar and its control, so the next show reuses them with the
  // segments' last state.
  keyboardToolbar_->removeFromSuperview();
}
