#pragma once
// Presenting and dismissing modal controllers one at a time, whatever still animates.
//
// ZJModalViewHelper keeps a queue of requests and runs exactly one: a request starts only after
// the platform has reported the end of the previous transition. Each request may carry three
// blocks (before it is taken up, right after its transition started, when it has ended), and each
// finished request is announced: "kXModalViewControllerDidPresented" (object: the presented
// controller) or "kXModalViewControllerDidDismissed" (object: the dismissed controller, nil when
// there was nothing to dismiss; user info {"topPresentedController": the top controller after
// it}, none when there is none).
//
// On a pad it presents form sheets at a size of the caller's choosing (by replacing the frame
// setter of the platform's form-sheet container) and presents on top of a form sheet through a
// hidden, zero-sized temporary presenter.
//
// A present the platform refuses ends its request at once (logged, without its completion or
// notification) and the queue goes on. A present whose presenter and top controller are in no
// window is taken up again every 0.3 s until one of them is. What the helper remembers of a
// controller lives no longer than the controller. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIKit.h"

inline constexpr const char* kXModalViewControllerDidPresented = "kXModalViewControllerDidPresented";
inline constexpr const char* kXModalViewControllerDidDismissed = "kXModalViewControllerDidDismissed";

// One queued request: a present (with a controller) or a dismiss (without).
class ZJUIViewControllerPDSingleHelper : public NSObject {
  VELNORIA_OBJECT(ZJUIViewControllerPDSingleHelper, NSObject)
 public:
  using Block = std::function<void()>;

  bool animated() const { return animated_; }
  void setAnimated(bool a) { animated_ = a; }
  // A present: the controller expected to present; a dismiss: the controller asked to dismiss.
  std::shared_ptr<UIViewController> parent() const { return parent_; }
  void setParent(std::shared_ptr<UIViewController> p) { parent_ = std::move(p); }
  // The controller to present; null marks a dismiss.
  std::shared_ptr<UIViewController> ctrl() const { return ctrl_; }
  void setCtrl(std::shared_ptr<UIViewController> c) { ctrl_ = std::move(c); }
  // Set when a dismissal starts: the controller being dismissed.
  std::shared_ptr<UIViewController> dismissingCtrl() const { return dismissingCtrl_; }
  void setDismissingCtrl(std::shared_ptr<UIViewController> c) { dismissingCtrl_ = std::move(c); }
  const Block& beforeAction() const { return beforeAction_; }
  void setBeforeAction(Block b) { beforeAction_ = std::move(b); }
  const Block& beforeAnimation() const { return beforeAnimation_; }
  void setBeforeAnimation(Block b) { beforeAnimation_ = std::move(b); }
  const Block& completion() const { return completion_; }
  void setCompletion(Block b) { completion_ = std::move(b); }
  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& d) { delegate_ = d; }

 private:
  bool animated_ = false;
  std::shared_ptr<UIViewController> parent_, ctrl_, dismissingCtrl_;
  Block beforeAction_, beforeAnimation_, completion_;
  WeakId delegate_;
};

// What the helper remembers about one controller.
class ZJUIViewControllerPresentDismissExtraData : public NSObject {
  VELNORIA_OBJECT(ZJUIViewControllerPresentDismissExtraData, NSObject)
 public:
  using Block = std::function<void()>;

  // A form sheet's before-animation block, run again when the form sheet is revealed.
  const Block& beforeAnimation() const { return beforeAnimation_; }
  void setBeforeAnimation(Block b) { beforeAnimation_ = std::move(b); }
  // The hidden controller that presents on top of this form sheet.
  std::shared_ptr<UIViewController> tmpPresenter() const { return tmpPresenter_; }
  void setTmpPresenter(std::shared_ptr<UIViewController> c) { tmpPresenter_ = std::move(c); }
  // The controller this one was really presented on (the temporary presenter skipped).
  std::shared_ptr<UIViewController> realParent() const { return realParent_; }
  void setRealParent(std::shared_ptr<UIViewController> c) { realParent_ = std::move(c); }
  // The form-sheet container that shows this controller (not kept).
  std::shared_ptr<UIView> dropShadowView() const { return dropShadowView_.lock(); }
  void setDropShadowView(const std::shared_ptr<UIView>& v) { dropShadowView_ = v; }
  // The size this form sheet is to have; zero when not set.
  CGSize formsheetSize() const { return formsheetSize_; }
  void setFormsheetSize(CGSize s) { formsheetSize_ = s; }

 private:
  Block beforeAnimation_;
  std::shared_ptr<UIViewController> tmpPresenter_, realParent_;
  std::weak_ptr<UIView> dropShadowView_;
  CGSize formsheetSize_{};
};

class ZJModalViewHelper : public NSObject {
  VELNORIA_OBJECT(ZJModalViewHelper, NSObject)
 public:
  using Block = std::function<void()>;
  using Request = ZJUIViewControllerPDSingleHelper;
  using ExtraData = ZJUIViewControllerPresentDismissExtraData;

  static std::shared_ptr<ZJModalViewHelper> sharedInstance();

  // Queues a present of `ctrl`; it always lands on the top of the presentation stack (the given
  // parent matters only without a window root).
  void presentModalViewControllerOnParentControllerAnimatedBeforeActionBeforeAnimationCompletion(
      const std::shared_ptr<UIViewController>& ctrl, const std::shared_ptr<UIViewController>& parent, bool animated,
      Block beforeAction, Block beforeAnimation, Block completion);
  // Queues a dismiss on `parent`: the controllers above it go first, one request each (without
  // blocks), then `parent`'s own request. Asked while a request runs, they run next.
  void dismissModalViewControllerOnParentControllerAnimatedBeforeActionBeforeAnimationCompletion(
      const std::shared_ptr<UIViewController>& parent, bool animated, Block beforeAction, Block beforeAnimation,
      Block completion);
  // Queues a form-sheet present of the size (a size with a zero side: the controller's view
  // size). `centerOffset` and `formAutoResizingMask` are accepted and ignored.
  void presentFormsheetForControllerOnParentControllerFormSizeCenterOffsetFormAutoResizingMaskAnimatedCompletion(
      const std::shared_ptr<UIViewController>& ctrl, const std::shared_ptr<UIViewController>& parent, CGSize formSize,
      CGSize centerOffset, std::uint64_t formAutoResizingMask, bool animated, Block completion);

  // The recorded real parent, else the controller's presenter.
  std::shared_ptr<UIViewController> parentViewControllerOfController(const std::shared_ptr<UIViewController>& ctrl);
  // For a form sheet with a temporary presenter, what that presenter presents; else what the
  // controller presents.
  std::shared_ptr<UIViewController> presentedViewControllerOfController(const std::shared_ptr<UIViewController>& ctrl);
  // How many controllers are presented above the window's root; 0 without a window.
  std::int64_t currentPresentedCount();

  // ---- internal steps
  // The record of the object (made when asked and missing); null without one. A record whose
  // object has gone is dropped first, so a new object never inherits one.
  std::shared_ptr<ExtraData> getPDExtraDataOfObjectNeedCreate(const Id& object, bool needCreate);
  void removePDExtraDataForObject(const Id& object);
  // The last queued request that presents, searched from the end; null when none.
  std::shared_ptr<Request> lastValidPresentHelper() const;
  // Runs the head request (nothing when the queue is empty).
  void doPresentDismissLogic();
  // The end of a request: it leaves the queue, its completion runs, its notification is posted,
  // and the next request runs.
  void onPresentDismissCompleted(const std::shared_ptr<Request>& request);
  // Once per process, on a pad: finds the platform's form-sheet container through a probe
  // presented on `controller` and replaces its frame setter.
  void installHookFormsheetDropShadowWhenPresentingOnController(const std::shared_ptr<UIViewController>& controller);
  // The size recorded for the form sheet whose view is a subview of the container (which the
  // record then names as its container); (0, 0) when none.
  CGSize getFormsheetSizeByDropShadow(const std::shared_ptr<UIView>& dropShadowView);
  // The controller whose record names the container; null when none.
  std::shared_ptr<UIViewController> controllerForDropShadow(const std::shared_ptr<UIView>& dropShadowView);

  // The queue: entry 0 is the request in progress.
  const std::vector<std::shared_ptr<Request>>& arFakeQueue() const { return arFakeQueue_; }
  // How many records are held for living controllers.
  std::size_t extraDataCount();

 private:
  struct Record {
    WeakId object;
    std::shared_ptr<ExtraData> data;
  };
  static std::string keyOfObject(const NSObject* object);
  void dropRecordsOfGoneObjects();
  // The controllers from the top-most presented one down through their parents.
  std::vector<std::shared_ptr<UIViewController>> presentationChain();
  void runPresent(const std::shared_ptr<Request>& r);
  void runDismiss(const std::shared_ptr<Request>& r);
  void removeFromQueue(const std::shared_ptr<Request>& r);

  std::vector<std::shared_ptr<Request>> arFakeQueue_;
  std::map<std::string, Record> dictPDExtraData_;
};
