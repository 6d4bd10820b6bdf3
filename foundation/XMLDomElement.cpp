/*
 * Builds and queries a tree of named elements and text nodes. Ownership runs downwards: a children
 * list holds its nodes strongly while the link to the parent is weak, so parent and child form no
 * cycle. The lookups share one name test; the deep searches try the direct children first and then
 * recurse into each child.
 */
#include "foundation/XMLDomElement.h"

#include "foundation/NSArray+X.h"

namespace {
// A text node has no name set, and an empty optional equals no string, so it fails even for "".
bool hasName(const Id& node, const std::string& name) {
  auto element = cast<XMLDomElement>(node);
  return element && element->name() == name;
}
}  // namespace

// A null child leaves the list unmade. Only the parent link is redirected here; a list that
// already holds the child keeps it.
void XMLDomElement::addChild(const std::shared_ptr<XMLDomElement>& child) {
  if (!child) return;
  if (!children_) children_ = NSMutableArray::arrayWithCapacity(3);
  children_->addObject(child);
  child->parent_ = selfAs<XMLDomElement>();
}

std::optional<std::string> XMLDomElement::valueOfAttribute(const std::string& name) const {
  if (!attributes_) return std::nullopt;
  auto value = cast<NSString>(attributes_->objectForKey(name));
  if (!value) return std::nullopt;
  return value->str();
}

std::shared_ptr<NSMutableArray> XMLDomElement::childrenOfName(const std::string& name) const {
  auto found = NSMutableArray::make();
  if (children_)
    for (const auto& child : *children_)
      if (hasName(child, name)) found->addObject(child);
  return found;
}

std::shared_ptr<XMLDomElement> XMLDomElement::firstChildOfName(const std::string& name) const {
  if (children_)
    for (const auto& child : *children_)
      if (hasName(child, name)) return cast<XMLDomElement>(child);
  return nullptr;
}

// For a[b[x], c[x, x]], searching a for x returns b's single x and never visits c.
std::shared_ptr<NSMutableArray> XMLDomElement::searchChildrenWithName(const std::string& name) const {
  auto direct = childrenOfName(name);
  if (direct->count() > 0 || !children_) return direct;
  for (const auto& child : *children_) {
    auto element = cast<XMLDomElement>(child);
    if (!element) continue;
    auto found = element->searchChildrenWithName(name);
    if (found->count() > 0) return found;
  }
  return NSMutableArray::make();
}

// For a[b[x], x], the second x wins although b's comes earlier in the document.
std::shared_ptr<XMLDomElement> XMLDomElement::searchFirstChildWithName(const std::string& name) const {
  if (auto direct = firstChildOfName(name)) return direct;
  if (children_)
    for (const auto& child : *children_) {
      auto element = cast<XMLDomElement>(child);
      if (!element) continue;
      if (auto found = element->searchFirstChildWithName(name)) return found;
    }
  return nullptr;
}

std::optional<std::string> XMLDomElement::textForFirstChild() const {
  auto first = children_ ? cast<XMLDomElement>(NSArrayX::firstObject(*children_)) : nullptr;
  return first ? first->text() : std::nullopt;
}

// An element without children, such as br, gives "br[(null)]".
std::string XMLDomElement::description() const {
  if (text_) return *text_;
  return name_.value_or("(null)") + "[" + (children_ ? children_->description() : std::string("(null)")) + "]";
}
