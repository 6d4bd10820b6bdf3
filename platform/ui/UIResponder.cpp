/*
 * Moves the single first-responder role between objects and passes unhandled touches along the
 * chain. The role is held as a weak pointer, so it keeps no object alive and reads as null once
 * its holder is gone. A new holder first makes the old one resign, then is stored and told.
 */
#include "platform/ui/UIResponder.h"

#include "platform/home/SharedObject.h"

namespace {
// Main thread.
std::weak_ptr<UIResponder>& firstResponder() {
  static auto& slot = platform::SharedValue<std::weak_ptr<UIResponder>>::make();
  return slot.unlocked();
}
bool handingOver = false;
}  // namespace

bool UIResponder::isHandingOverFirstResponder() { return handingOver; }

std::shared_ptr<UIResponder> UIResponder::currentFirstResponder() { return firstResponder().lock(); }

bool UIResponder::isFirstResponder() const { return firstResponder().lock().get() == this; }

bool UIResponder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto me = selfAs<UIResponder>();
  if (!me) return false;  // only objects held by a shared pointer take part
  if (auto current = currentFirstResponder()) {
    // Set around this one call, so that the old holder's didResignFirstResponder can tell a
    // handover from a plain resignation.
    handingOver = true;
    bool resigned = current->resignFirstResponder();
    handingOver = false;
    if (!resigned) return false;
  }
  firstResponder() = me;
  didBecomeFirstResponder();
  return true;
}

bool UIResponder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  // Keeps this object alive through didResignFirstResponder, which may drop the last outside
  // reference.
  auto keep = self();
  firstResponder().reset();
  didResignFirstResponder();
  return true;
}

void UIResponder::touchesBeganWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  // Where the chain ends, the touch is dropped.
  if (auto next = nextResponder()) next->touchesBeganWithEvent(touches, event);
}

void UIResponder::touchesMovedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (auto next = nextResponder()) next->touchesMovedWithEvent(touches, event);
}

void UIResponder::touchesEndedWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (auto next = nextResponder()) next->touchesEndedWithEvent(touches, event);
}

void UIResponder::touchesCancelledWithEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
  if (auto next = nextResponder()) next->touchesCancelledWithEvent(touches, event);
}
