#pragma once
// Objects that take part in the responder chain (views, view controllers), and the one first
// responder of the process: the text input that has the keyboard.
#include <memory>

#include "platform/core/Values.h"
#include "platform/ui/UITouch.h"

class UIResponder : public NSObject {
  VELNORIA_OBJECT(UIResponder, NSObject)
 public:
  // The next object in the chain: a view's controller (for its root view) or superview, a
  // controller's view's superview.
  virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

  virtual bool canBecomeFirstResponder() const { return false; }
  // Takes the first-responder role from the current holder (which may refuse); true on success.
  virtual bool becomeFirstResponder();
  // Gives the role up; true when this object no longer holds it.
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // The current first responder, or null.
  static std::shared_ptr<UIResponder> currentFirstResponder();

  // Touches: a responder that does not handle them hands them to its next responder.
  virtual void touchesBeganWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesMovedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);
  virtual void touchesCancelledWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event);

 protected:
  // True while the role passes straight to another object (the old holder's didResign runs
  // inside the new holder's becomeFirstResponder): the keyboard then stays up.
  static bool isHandingOverFirstResponder();
  // Whether the current holder lets the role go (a text field asks its delegate).
  virtual bool canResignFirstResponder() const { return true; }
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
};
