#pragma once
// A plain view that tells a delegate of its moves in the view tree and of its touches, so that
// an owner can react without a subclass.
#include "platform/ui/UIKit.h"

// The delegate's messages travel by name; each is optional and sent only when answered.
namespace ZJViewDelegate {
inline constexpr const char* kWillMoveToSuperview = "viewWillMove:toSuperview:";
inline constexpr const char* kDidMoveToSuperview = "viewDidMoveToSuperview:";
inline constexpr const char* kWillMoveToWindow = "viewWillMove:toWindow:";
inline constexpr const char* kDidMoveToWindow = "viewDidMoveToWindow:";
inline constexpr const char* kTouchesBegan = "view:touchesBegan:withEvent:";
inline constexpr const char* kTouchesEnded = "view:touchesEnded:withEvent:";
}  // namespace ZJViewDelegate

class ZJView : public UIView {
  VELNORIA_OBJECT(ZJView, UIView)
 public:
  ZJView();
  explicit ZJView(const CGRect& frame);

  // Not kept.
  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& d) { delegate_ = d; }

  void willMoveToSuperview(UIView* newSuperview) override;
  void didMoveToSuperview() override;
  void willMoveToWindow(UIWindow* newWindow) override;
  void didMoveToWindow() override;
  // The base handling (the next responder) first, then the delegate.
  void touchesBeganWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
  void touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

 private:
  void tell(const char* message, const std::vector<Id>& args);
  WeakId delegate_;
};
