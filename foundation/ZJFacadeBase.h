#pragma once
// A forwarding object: a message it does not answer itself goes to the first of its
// components, in the order they were added, that answers it; when none does, the message is
// dropped. The facade does not keep its components alive.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class ZJFacadeBase : public NSObject {
  VELNORIA_OBJECT(ZJFacadeBase, NSObject)
 public:
  ZJFacadeBase() = default;

  // Appends a reference to the component (the same one may be added twice).
  void addFacadeComponent(const Id& component);
  // Removes the first reference to the component, if any.
  void removeFacadeComponent(const Id& component);

  const std::vector<WeakId>& components() const { return components_; }
  void setComponents(std::vector<WeakId> components) { components_ = std::move(components); }

  // True when the facade answers the message itself or a component does.
  bool methodSignatureForSelector(const std::string& selector) const override;
  // Hands the message to the first component that answers it; drops it when none does.
  Id forwardInvocation(const std::string& selector, const std::vector<Id>& args) override;

 private:
  // The first live component that answers the message, or null.
  Id componentAnswering(const std::string& selector) const;
  std::vector<WeakId> components_;
};
