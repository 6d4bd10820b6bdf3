#pragma once
// The auto-layout constraint builder: a view's edges, size and centre stated against its
// superview or a sibling (with a multiplier and an offset), or as a constant, and resolved into
// its frame whenever the superview lays out.
//
//   UIViewConstraints::makeConstraints(card, [&](ConstraintMaker& make) {
//     make.top().equalTo(closeButton, LayoutAttribute::Bottom);
//     make.left().equalTo(host).offset(21);
//     make.right().equalTo(host).offset(-21);
//     make.height().equalTo(299);
//   });
//   UIViewConstraints::makeConstraints(popup, [&](ConstraintMaker& make) { make.edges().equalTo(host); });
//
// Each line is  attribute = item's attribute × multiplier + offset. A number alone is a size for
// width and height, and an offset from the superview's same attribute for the others. Per axis a
// view takes at most two different attributes; a missing size keeps the view's own (a label
// sized to fit, an image view sized by its image). At layout the superview resolves the
// constraints of all its subviews together, siblings before the views that refer to them. A set
// that cannot be resolved (an item that is neither the superview nor a sibling, a loop between
// siblings, a third attribute or a contradiction on one axis, a negative size) is logged on
// standard error and every frame under that superview stays as it was. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"
#include "platform/ui/UIGeometry.h"

class NSLayoutConstraint;
class UIView;

enum class LayoutAttribute { Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };

struct LayoutConstraint {
  LayoutAttribute attribute = LayoutAttribute::Left;
  // The view the attribute is stated against; null for a constant.
  std::weak_ptr<UIView> item;
  bool hasItem = false;
  LayoutAttribute itemAttribute = LayoutAttribute::Left;
  CGFloat multiplier = 1;
  CGFloat constant = 0;
};

// The constraints one view keeps.
struct LayoutConstraintSet {
  std::vector<LayoutConstraint> constraints;
};

// One line of a make block: one attribute, or several (edges, size, center) stated at once.
class ConstraintDraft {
 public:
  explicit ConstraintDraft(std::vector<LayoutAttribute> attributes, std::weak_ptr<UIView> view);
  // The same attribute(s) of `view`.
  ConstraintDraft& equalTo(const std::shared_ptr<UIView>& view);
  // Another attribute of `view` (one attribute lines only).
  ConstraintDraft& equalTo(const std::shared_ptr<UIView>& view, LayoutAttribute attribute);
  // A size, or an offset from the superview's same attribute.
  ConstraintDraft& equalTo(CGFloat value);
  ConstraintDraft& equalToSize(CGSize size);
  ConstraintDraft& multipliedBy(CGFloat multiplier);
  ConstraintDraft& offset(CGFloat offset);
  // Edges: `inset` inward from each edge (left and top plus, right and bottom minus).
  ConstraintDraft& inset(CGFloat inset);
  ConstraintDraft& insets(UIEdgeInsets insets);

  std::vector<LayoutConstraint> constraints() const;

 private:
  std::vector<LayoutAttribute> attributes_;
  std::weak_ptr<UIView> view_;
  std::weak_ptr<UIView> item_;
  bool hasItem_ = false;
  bool superviewItem_ = false;  // a number stated against the superview
  bool ownAttribute_ = true;
  LayoutAttribute itemAttribute_ = LayoutAttribute::Left;
  CGFloat multiplier_ = 1;
  std::vector<CGFloat> constants_;
};

class ConstraintMaker {
 public:
  explicit ConstraintMaker(std::weak_ptr<UIView> view) : view_(std::move(view)) {}
  ConstraintDraft& left() { return add({LayoutAttribute::Left}); }
  ConstraintDraft& right() { return add({LayoutAttribute::Right}); }
  ConstraintDraft& top() { return add({LayoutAttribute::Top}); }
  ConstraintDraft& bottom() { return add({LayoutAttribute::Bottom}); }
  ConstraintDraft& width() { return add({LayoutAttribute::Width}); }
  ConstraintDraft& height() { return add({LayoutAttribute::Height}); }
  ConstraintDraft& centerX() { return add({LayoutAttribute::CenterX}); }
  ConstraintDraft& centerY() { return add({LayoutAttribute::CenterY}); }
  ConstraintDraft& edges() {
    return add({LayoutAttribute::Top, LayoutAttribute::Left, LayoutAttribute::Bottom, LayoutAttribute::Right});
  }
  ConstraintDraft& size() { return add({LayoutAttribute::Width, LayoutAttribute::Height}); }
  ConstraintDraft& center() { return add({LayoutAttribute::CenterX, LayoutAttribute::CenterY}); }

  std::vector<LayoutConstraint> constraints() const;

 private:
  ConstraintDraft& add(std::vector<LayoutAttribute> attributes);
  std::weak_ptr<UIView> view_;
  std::vector<std::unique_ptr<ConstraintDraft>> drafts_;
};

namespace UIViewConstraints {
// Adds the block's constraints to the view's; its superview lays out again.
void makeConstraints(const std::shared_ptr<UIView>& view, const std::function<void(ConstraintMaker&)>& block);
// Replaces the view's constraints with the block's.
void remakeConstraints(const std::shared_ptr<UIView>& view, const std::function<void(ConstraintMaker&)>& block);
void removeConstraints(const std::shared_ptr<UIView>& view);
std::vector<LayoutConstraint> constraints(const UIView& view);
// One constraint of the view on `attribute` (the last one made, when there are several) as an
// object a layout hands out, as an outlet holds it; nullptr when the view has none.
std::shared_ptr<NSLayoutConstraint> constraintOf(const std::shared_ptr<UIView>& view, LayoutAttribute attribute);
// Resolves the constraints of the superview's direct subviews into their frames (UIView's
// layout runs it after layoutSubviews). False, with the frames untouched, when they cannot be
// resolved; `problem` then says why.
bool resolveSubviewConstraints(UIView& superview, std::string* problem = nullptr);
}  // namespace UIViewConstraints

// One of a view's constraints as an object: a screen changes its constant (a table's height, a
// gap) and the view's superview lays out again. It stands for the constraint while the view keeps
// the set it belongs to: after the view's constraints are remade or removed, it changes nothing.
//
//   auto height = UIViewConstraints::constraintOf(table, LayoutAttribute::Height);
//   height->setConstant(102);
class NSLayoutConstraint : public NSObject {
  VELNORIA_OBJECT(NSLayoutConstraint, NSObject)
 public:
  NSLayoutConstraint(std::weak_ptr<UIView> view, std::weak_ptr<LayoutConstraintSet> set, std::size_t index,
                     LayoutAttribute attribute)
      : view_(std::move(view)), set_(std::move(set)), index_(index), attribute_(attribute) {}
  LayoutAttribute firstAttribute() const { return attribute_; }
  // The offset, or the size of a constraint stated as a number; 0 once the constraint is gone.
  CGFloat constant() const;
  void setConstant(CGFloat constant);

 private:
  // The constraint in the view's set, null once the view or the set is gone.
  LayoutConstraint* current() const;
  std::weak_ptr<UIView> view_;
  std::weak_ptr<LayoutConstraintSet> set_;
  std::size_t index_;
  LayoutAttribute attribute_;
};
