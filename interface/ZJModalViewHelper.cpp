/*
 * Runs modal presents and dismisses one at a time through a queue whose head is the request in
 * progress. A request with a controller is a present, one without is a dismiss. The head stays
 * queued until its transition completes or is refused; then it is removed and the next one starts.
 * Beside the queue, a table of records keyed by object address keeps what the platform does not
 * tell about form sheets: size, real parent, temporary presenter and container view. The relation
 * lookups consult these records first, and both the dismiss logic and the container lookups walk
 * the resulting chain.
 */
#include "interface/ZJModalViewHelper.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "foundation/NSObject+X.h"
#include "foundation/UIDevice+X.h"
#include "interface/UIView+UIViewControllerPresentDismissHelper.h"
#include "interface/UIViewController+X.h"
#include "interface/ZJAutoRotateViewController.h"
#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"

namespace {
// Whether the controller's view is on screen: loaded and in a window.
bool inWindow(const std::shared_ptr<UIViewController>& vc) {
  // The loaded test comes first, because asking an unloaded controller for its view would load it.
  return vc && vc->isViewLoaded() && vc->view()->window() != nullptr;
}

void run(const std::function<void()>& block) {
  if (block) block();
}
}  // namespace

std::shared_ptr<ZJModalViewHelper> ZJModalViewHelper::sharedInstance() {
  static auto& slot = platform::SharedObject<ZJModalViewHelper>::make();
  return slot.get();
}

// ---- records

std::string ZJModalViewHelper::keyOfObject(const NSObject* object) {
  char buf[40];
  // The key is nothing but the address, so it can come up again once an object is gone; lookups
  // must also compare the object held in the record.
  std::snprintf(buf, sizeof buf, "<%p>", static_cast<const void*>(object));
  return buf;
}

void ZJModalViewHelper::dropRecordsOfGoneObjects() {
  std::erase_if(dictPDExtraData_, [](const auto& entry) { return entry.second.object.expired(); });
}

// Gives null for a null object, or when no record exists and needCreate is false. With a non-null
// object and needCreate true the result is never null, so such callers use it unchecked.
std::shared_ptr<ZJUIViewControllerPresentDismissExtraData> ZJModalViewHelper::getPDExtraDataOfObjectNeedCreate(
    const Id& object, bool needCreate) {
  if (!object) return nullptr;
  dropRecordsOfGoneObjects();
  const std::string key = keyOfObject(object.get());
  auto it = dictPDExtraData_.find(key);
  if (it != dictPDExtraData_.end()) {
    if (it->second.object.lock() == object) return it->second.data;
    dictPDExtraData_.erase(it);  // another object once lived at this address
  }
  if (!needCreate) return nullptr;
  auto data = std::make_shared<ExtraData>();
  dictPDExtraData_[key] = Record{object, data};
  return data;
}

void ZJModalViewHelper::removePDExtraDataForObject(const Id& object) {
  if (!object) return;
  dictPDExtraData_.erase(keyOfObject(object.get()));
}

std::size_t ZJModalViewHelper::extraDataCount() {
  dropRecordsOfGoneObjects();
  return dictPDExtraData_.size();
}

// ---- relations

std::shared_ptr<UIViewController> ZJModalViewHelper::parentViewControllerOfController(
    const std::shared_ptr<UIViewController>& ctrl) {
  if (!ctrl) return nullptr;
  // A sheet shown through a temporary presenter has that helper controller as its platform
  // presenter; the record leads to the controller it really stands on.
  if (auto data = getPDExtraDataOfObjectNeedCreate(ctrl, false))
    if (auto parent = data->realParent()) return parent;
  return ctrl->presentingViewController();
}

std::shared_ptr<UIViewController> ZJModalViewHelper::presentedViewControllerOfController(
    const std::shared_ptr<UIViewController>& ctrl) {
  if (!ctrl) return nullptr;
  // The reverse of the parent lookup: what a sheet's temporary presenter shows counts as shown by
  // the sheet itself.
  if (ctrl->modalPresentationStyle() == UIModalPresentationFormSheet)
    if (auto data = getPDExtraDataOfObjectNeedCreate(ctrl, false))
      if (auto presenter = data->tmpPresenter()) return presenter->presentedViewController();
  return ctrl->presentedViewController();
}

std::int64_t ZJModalViewHelper::currentPresentedCount() {
  std::int64_t count = 0;
  // The root is not counted: a root showing A, which shows B, gives 2.
  for (auto vc = UIViewControllerX::rootViewController_x(); vc;) {
    vc = UIViewControllerX::presentedViewController_x(vc);
    if (vc) ++count;
  }
  return count;
}

std::vector<std::shared_ptr<UIViewController>> ZJModalViewHelper::presentationChain() {
  std::vector<std::shared_ptr<UIViewController>> chain;
  // Runs from the top down to the root, so a root showing A, which shows B, gives B, A, root.
  for (auto vc = UIViewControllerX::topPresentedViewController_x(); vc; vc = parentViewControllerOfController(vc))
    chain.push_back(vc);
  return chain;
}

// ---- queuing

void ZJModalViewHelper::presentModalViewControllerOnParentControllerAnimatedBeforeActionBeforeAnimationCompletion(
    const std::shared_ptr<UIViewController>& ctrl, const std::shared_ptr<UIViewController>& parent, bool animated,
    Block beforeAction, Block beforeAnimation, Block completion) {
  platform::assertMainThread();
  auto r = std::make_shared<Request>();
  r->setCtrl(ctrl);
  r->setAnimated(animated);
  r->setBeforeAction(std::move(beforeAction));
  r->setBeforeAnimation(std::move(beforeAnimation));
  r->setCompletion(std::move(completion));
  // Read before the push, which makes the queue non-empty. If a request is already running, its
  // completion will start this one.
  const bool idle = arFakeQueue_.empty();
  std::shared_ptr<UIViewController> presenter;
  // The last controller waiting to be presented is expected to be on top when this request's turn
  // comes, so it becomes the presenter. With none queued, the current top does; the caller's
  // parent is used only when there is no top either.
  if (!idle)
    if (auto last = lastValidPresentHelper()) presenter = last->ctrl();
  if (!presenter) presenter = UIViewControllerX::topPresentedViewController_x();
  r->setParent(presenter ? presenter : parent);
  arFakeQueue_.push_back(r);
  if (idle) doPresentDismissLogic();
}

void ZJModalViewHelper::dismissModalViewControllerOnParentControllerAnimatedBeforeActionBeforeAnimationCompletion(
    const std::shared_ptr<UIViewController>& parent, bool animated, Block beforeAction, Block beforeAnimation,
    Block completion) {
  platform::assertMainThread();
  auto f = std::make_shared<Request>();
  f->setAnimated(animated);
  f->setParent(parent);
  f->setBeforeAction(std::move(beforeAction));
  f->setBeforeAnimation(std::move(beforeAnimation));
  f->setCompletion(std::move(completion));
  // The controllers above `parent` go first, the top one first.
  std::vector<std::shared_ptr<Request>> g;
  const auto chain = presentationChain();
  const auto at = std::find(chain.begin(), chain.end(), parent);
  // With the chain C, B, A, root and parent A, this adds dismisses for C and B ahead of the one
  // for A. A parent outside the chain adds none and gets just its own request.
  for (auto it = chain.begin(); at != chain.end() && it != at; ++it) {
    auto extra = std::make_shared<Request>();
    extra->setParent(*it);
    extra->setAnimated(animated);
    g.push_back(extra);
  }
  g.push_back(f);
  if (arFakeQueue_.empty()) {
    arFakeQueue_ = g;
    doPresentDismissLogic();
    return;
  }
  // Right behind the running request, in their own order, ahead of what was queued before.
  for (auto it = g.rbegin(); it != g.rend(); ++it) {
    // Inserting at index 1 from last to first keeps the group's order: running R and waiting X
    // with the group C, B, A become R, C, B, A, X.
    arFakeQueue_.insert(arFakeQueue_.begin() + 1, *it);
    if (arFakeQueue_.size() > 2) arFakeQueue_[2]->setParent(arFakeQueue_[0]->parent());
  }
}

void ZJModalViewHelper::presentFormsheetForControllerOnParentControllerFormSizeCenterOffsetFormAutoResizingMaskAnimatedCompletion(
    const std::shared_ptr<UIViewController>& ctrl, const std::shared_ptr<UIViewController>& parent, CGSize formSize,
    CGSize /*centerOffset*/, std::uint64_t /*formAutoResizingMask*/, bool animated, Block completion) {
  platform::assertMainThread();
  if (!ctrl) return;
  // One zero side is enough to drop the given size: 0 by 400 takes both sides from the view's
  // frame.
  if (formSize.width == 0 || formSize.height == 0) formSize = ctrl->view()->frame().size;
  // Style and size are set before queuing, since the present may start within the call below and
  // runPresent chooses the form-sheet path by the style.
  ctrl->setModalPresentationStyle(UIModalPresentationFormSheet);
  getPDExtraDataOfObjectNeedCreate(ctrl, true)->setFormsheetSize(formSize);
  presentModalViewControllerOnParentControllerAnimatedBeforeActionBeforeAnimationCompletion(
      ctrl, parent, animated, nullptr, nullptr, std::move(completion));
}

std::shared_ptr<ZJUIViewControllerPDSingleHelper> ZJModalViewHelper::lastValidPresentHelper() const {
  // Searches from the back for the newest present; dismisses have no controller and are skipped.
  for (auto it = arFakeQueue_.rbegin(); it != arFakeQueue_.rend(); ++it)
    if ((*it)->ctrl()) return *it;
  return nullptr;
}

void ZJModalViewHelper::removeFromQueue(const std::shared_ptr<Request>& r) {
  // Looks for the request itself instead of popping the head, and does nothing if it has already
  // gone.
  if (auto it = std::find(arFakeQueue_.begin(), arFakeQueue_.end(), r); it != arFakeQueue_.end())
    arFakeQueue_.erase(it);
}

// ---- running

void ZJModalViewHelper::doPresentDismissLogic() {
  platform::assertMainThread();
  if (arFakeQueue_.empty()) return;
  // The request is not popped here: while it runs, the non-empty queue makes new requests wait.
  auto r = arFakeQueue_.front();
  run(r->beforeAction());
  if (r->ctrl()) runPresent(r);
  else runDismiss(r);
}

void ZJModalViewHelper::runPresent(const std::shared_ptr<Request>& r) {
  auto presenter = r->parent();
  // The presenter was chosen at queuing time and may have left the screen since, so the current
  // top can stand in for it.
  if (!inWindow(presenter)) {
    auto top = UIViewControllerX::topPresentedViewController_x();
    if (!inWindow(top)) {
      // Taken up again once a presenter is on screen; the request stays at the head.
      auto me = selfAs<ZJModalViewHelper>();
      NSObjectX::syncTaskAfter(this, [me] { me->doPresentDismissLogic(); }, 0.3);
      return;
    }
    presenter = top;
  }
  installHookFormsheetDropShadowWhenPresentingOnController(presenter);
  auto ctrl = r->ctrl();
  if (ctrl->modalPresentationStyle() == UIModalPresentationFormSheet) {
    auto data = getPDExtraDataOfObjectNeedCreate(ctrl, true);
    // Kept in the record as well, so that runDismiss can run it again when a controller above this
    // sheet goes away and reveals it.
    data->setBeforeAnimation(r->beforeAnimation());
    // Recorded before presenter may be swapped for the temporary one below, so the parent lookup
    // skips the helper controller.
    data->setRealParent(presenter);
    if (presenter->modalPresentationStyle() == UIModalPresentationFormSheet) {
      auto presenterData = getPDExtraDataOfObjectNeedCreate(presenter, true);
      // A sheet on top of a sheet is presented from an empty, zero-sized controller placed inside
      // the lower sheet. It is made once per lower sheet and reused for later presents.
      if (!presenterData->tmpPresenter()) {
        auto tmp = std::make_shared<ZJAutoRotateViewController>();
        presenterData->setTmpPresenter(tmp);
        tmp->view()->setFrame(CGRectZero);
        presenter->view()->addSubview(tmp->view());
      }
      presenter = presenterData->tmpPresenter();
    }
  }
  auto me = selfAs<ZJModalViewHelper>();
  // The completion holds both the helper and the request, so they live until the transition ends.
  if (!presenter->presentViewControllerAnimatedCompletion(ctrl, r->animated(), [me, r] { me->onPresentDismissCompleted(r); })) {
    // The platform refused: no transition will end, so the request ends here.
    std::fprintf(stderr, "ZJModalViewHelper: the present of %s on %s was refused\n", ctrl->className(),
                 presenter->className());
    // A refused request leaves without running its completion block or posting a notification.
    removeFromQueue(r);
    doPresentDismissLogic();
    return;
  }
  // Reached only when the platform accepted the present.
  run(r->beforeAnimation());
}

void ZJModalViewHelper::runDismiss(const std::shared_ptr<Request>& r) {
  auto parent = r->parent();
  // Nothing presents this controller and it presents nothing, so there is no transition to wait
  // for and the request finishes at once, completion and notification included. A null parent ends
  // here too.
  if (!parentViewControllerOfController(parent) && !presentedViewControllerOfController(parent)) {
    run(r->beforeAnimation());
    onPresentDismissCompleted(r);
    return;
  }
  auto top = UIViewControllerX::topPresentedViewController_x();
  if (top && top->respondsToSelector("willDismissByController:")) {
    top->performSelector("willDismissByController:", {parent});
    // The stack is walked through a copy, so a controller that changes it while handling the
    // message does not upset the loop.
    if (auto nav = cast<UINavigationController>(top))
      for (const auto& vc : std::vector<std::shared_ptr<UIViewController>>(nav->viewControllers()))
        if (vc->respondsToSelector("willDismissByController:")) vc->performSelector("willDismissByController:", {parent});
  }
  // Looked up before the dismiss, while the links from the top controller to the one below it
  // still exist.
  auto revealed = parentViewControllerOfController(top);
  r->setDismissingCtrl(top);
  auto me = selfAs<ZJModalViewHelper>();
  if (parent &&
      !parent->dismissViewControllerAnimatedCompletion(r->animated(), [me, r] { me->onPresentDismissCompleted(r); })) {
    // The platform ignored it (nothing to dismiss, or another transition runs): no transition
    // will end, so the request ends here.
    std::fprintf(stderr, "ZJModalViewHelper: the dismiss on %s was ignored\n", parent->className());
    removeFromQueue(r);
    doPresentDismissLogic();
    return;
  }
  if (auto data = getPDExtraDataOfObjectNeedCreate(revealed, false)) run(data->beforeAnimation());
  // Dropped only after the platform accepted the dismiss; after a refusal the controller is still
  // up and its record is still needed.
  removePDExtraDataForObject(top);
  run(r->beforeAnimation());
}

void ZJModalViewHelper::onPresentDismissCompleted(const std::shared_ptr<Request>& r) {
  platform::assertMainThread();
  // Holds the helper until the end of the method, whatever the completion block and the observers
  // release.
  auto keep = self();
  removeFromQueue(r);
  run(r->completion());
  auto center = NSNotificationCenter::defaultCenter();
  if (r->ctrl()) {
    center->postNotificationNameObject(kXModalViewControllerDidPresented, r->ctrl());
  } else {
    // Read after the transition, so it is the controller now showing; with no top the user info is
    // null. The dismissed controller is null when runDismiss found nothing to dismiss.
    auto top = UIViewControllerX::topPresentedViewController_x();
    auto info = top ? NSDictionary::make({{"topPresentedController", top}}) : nullptr;
    center->postNotificationNameObjectUserInfo(kXModalViewControllerDidDismissed, r->dismissingCtrl(), info);
  }
  doPresentDismissLogic();
}

// ---- the form-sheet container

void ZJModalViewHelper::installHookFormsheetDropShadowWhenPresentingOnController(
    const std::shared_ptr<UIViewController>& controller) {
  static std::once_flag once;
  // Presents an empty sheet without animation just to obtain its container view, applies the hook
  // to that view and dismisses the sheet. The flag is spent by the first call even when the device
  // is not an iPad, so later calls do nothing.
  std::call_once(once, [&] {
    if (!UIDeviceX::isIPad() || !controller) return;
    auto probe = std::make_shared<UIViewController>();
    probe->setModalPresentationStyle(UIModalPresentationFormSheet);
    controller->presentViewControllerAnimatedCompletion(probe, false, [probe] {
      UIViewUIViewControllerPresentDismissHelper::applyUIViewControllerDropShadowHookForObject(probe->view()->superview());
    });
    UIViewUIViewControllerPresentDismissHelper::applyUIViewControllerDropShadowHookForObject(probe->view()->superview());
    probe->dismissViewControllerAnimatedCompletion(false, nullptr);
  });
}

CGSize ZJModalViewHelper::getFormsheetSizeByDropShadow(const std::shared_ptr<UIView>& dropShadowView) {
  if (!dropShadowView) return CGSizeZero;
  const auto subviews = dropShadowView->subviews();
  for (const auto& sub : subviews) {
    // Finds the sheet by matching its view against the container's subviews. The first match with
    // a record stores the container there, which is what controllerForDropShadow searches for.
    // With no match the size is zero.
    for (const auto& vc : presentationChain()) {
      if (!vc->isViewLoaded() || vc->view() != sub) continue;
      auto data = getPDExtraDataOfObjectNeedCreate(vc, false);
      if (!data) continue;
      data->setDropShadowView(dropShadowView);
      return data->formsheetSize();
    }
  }
  return CGSizeZero;
}

std::shared_ptr<UIViewController> ZJModalViewHelper::controllerForDropShadow(const std::shared_ptr<UIView>& dropShadowView) {
  if (!dropShadowView) return nullptr;
  for (const auto& vc : presentationChain()) {
    auto data = getPDExtraDataOfObjectNeedCreate(vc, false);
    // Compares with the container that getFormsheetSizeByDropShadow stored, so a sheet whose
    // container has not been recorded is not found.
    if (data && data->dropShadowView() == dropShadowView) return vc;
  }
  return nullptr;
}
