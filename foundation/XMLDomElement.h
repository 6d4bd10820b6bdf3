#pragma once
// A node of the tree XMLParser builds: an element (name exactly as written, prefix included,
// attributes, children in document order) or a text node (text only). An element's text
// content is held by text-node children among its child elements.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"

class XMLDomElement : public NSObject {
  VELNORIA_OBJECT(XMLDomElement, NSObject)
 public:
  XMLDomElement() = default;

  // Appends a child (the children list is made, with room for 3, on first use) and makes this
  // element its parent.
  void addChild(const std::shared_ptr<XMLDomElement>& child);
  // The attribute's value, or nullopt.
  std::optional<std::string> valueOfAttribute(const std::string& name) const;
  // A new list of the direct children of that name, in order (empty when none).
  std::shared_ptr<NSMutableArray> childrenOfName(const std::string& name) const;
  // The first direct child of that name, or null.
  std::shared_ptr<XMLDomElement> firstChildOfName(const std::string& name) const;
  // The direct children of that name when there is one; otherwise the first non-empty result of
  // the same search in each child, in order; otherwise an empty list. Matches never come from
  // more than one level or one branch.
  std::shared_ptr<NSMutableArray> searchChildrenWithName(const std::string& name) const;
  // The first direct child of that name; otherwise the first match of the same search in each
  // child, in order; otherwise null. All direct children are compared before any subtree.
  std::shared_ptr<XMLDomElement> searchFirstChildWithName(const std::string& name) const;
  bool isText() const { return text_.has_value(); }
  // The text of the first child; nullopt when there is no child (or it is no text node).
  std::optional<std::string> textForFirstChild() const;
  // A text node: its text; an element: "name[(children...)]".
  std::string description() const override;

  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> name) { name_ = std::move(name); }
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text) { text_ = std::move(text); }
  // Attribute name -> value; null on a text node.
  std::shared_ptr<NSMutableDictionary> attributes() const { return attributes_; }
  void setAttributes(std::shared_ptr<NSMutableDictionary> attributes) { attributes_ = std::move(attributes); }
  // The children (XMLDomElement), null until the first addChild.
  std::shared_ptr<NSMutableArray> children() const { return children_; }
  void setChildren(std::shared_ptr<NSMutableArray> children) { children_ = std::move(children); }
  // The element whose children list holds this one; null for the root (not kept alive).
  std::shared_ptr<XMLDomElement> parent() const { return parent_.lock(); }

 private:
  std::shared_ptr<NSMutableArray> children_;
  std::weak_ptr<XMLDomElement> parent_;
  std::optional<std::string> name_;
  std::optional<std::string> text_;
  std::shared_ptr<NSMutableDictionary> attributes_;
};
