/*
 * Finds the receiver of a message by asking the weakly held components in list order on every
 * call; nothing is remembered, so the answer follows the list and the lifetimes of its members.
 */
#include "foundation/ZJFacadeBase.h"

#include <algorithm>

void ZJFacadeBase::addFacadeComponent(const Id& component) {
  if (component) components_.push_back(component);
}

void ZJFacadeBase::removeFacadeComponent(const Id& component) {
  // Two references match when neither orders before the other, that is, when they share ownership;
  // no entry has to be locked.
  auto it = std::find_if(components_.begin(), components_.end(),
                         [&](const WeakId& c) { return !c.owner_before(component) && !component.owner_before(c); });
  if (it != components_.end()) components_.erase(it);
}

Id ZJFacadeBase::componentAnswering(const std::string& selector) const {
  for (const WeakId& weak : components_) {
    Id c = weak.lock();
    if (c && c->respondsToSelector(selector)) return c;
  }
  return nullptr;
}

bool ZJFacadeBase::methodSignatureForSelector(const std::string& selector) const {
  return NSObject::methodSignatureForSelector(selector) || componentAnswering(selector) != nullptr;
}

Id ZJFacadeBase::forwardInvocation(const std::string& selector, const std::vector<Id>& args) {
  Id target = componentAnswering(selector);
  return target ? target->performSelector(selector, args) : nullptr;
}
