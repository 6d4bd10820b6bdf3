/*
 * Turns chains such as left().equalTo(host).offset(21) into constraint records, keeps them with
 * the view they place, and solves them into frames. A maker collects the drafts of one block;
 * makeConstraints flattens them into the view's set and asks the superview for layout.
 * resolveSubviewConstraints then works on copies of the subviews' frames, one axis at a time,
 * sweeping over them until no more can be solved, and writes frames back only when the whole group
 * succeeded. The set is shared state: an NSLayoutConstraint points into it by index and weakly, so
 * replacing a view's set detaches the objects made from the old one.
 */
#include "platform/ui/LayoutConstraints.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIView.h"

namespace {

// Anything not listed counts as vertical, so a new horizontal attribute has to be added here or it
// would be solved on the y axis.
bool horizontal(LayoutAttribute a) {
  return a == LayoutAttribute::Left || a == LayoutAttribute::Right || a == LayoutAttribute::Width ||
         a == LayoutAttribute::CenterX;
}
bool isSize(LayoutAttribute a) { return a == LayoutAttribute::Width || a == LayoutAttribute::Height; }

const char* name(LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::Left: return "left";
    case LayoutAttribute::Right: return "right";
    case LayoutAttribute::Top: return "top";
    case LayoutAttribute::Bottom: return "bottom";
    case LayoutAttribute::Width: return "width";
    case LayoutAttribute::Height: return "height";
    case LayoutAttribute::CenterX: return "centerX";
    case LayoutAttribute::CenterY: return "centerY";
  }
  return "?";
}

// One axis of a rectangle: its origin and length.
struct Span {
  CGFloat origin = 0, length = 0;
};

CGFloat valueOf(const Span& s, LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Top: return s.origin;
    case LayoutAttribute::Right:
    case LayoutAttribute::Bottom: return s.origin + s.length;
    case LayoutAttribute::Width:
    case LayoutAttribute::Height: return s.length;
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY: return s.origin + s.length / 2;
  }
  return 0;
}

Span spanOf(const CGRect& r, bool x) { return x ? Span{r.origin.x, r.size.width} : Span{r.origin.y, r.size.height}; }

// The kinds of attribute on one axis: 0 leading edge, 1 trailing edge, 2 size, 3 centre.
int kind(LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Top: return 0;
    case LayoutAttribute::Right:
    case LayoutAttribute::Bottom: return 1;
    case LayoutAttribute::Width:
    case LayoutAttribute::Height: return 2;
    default: return 3;
  }
}

// Solves one axis from the values stated for it; nullopt when they do not determine a span.
std::optional<Span> solve(const std::map<int, CGFloat>& v, Span own, std::string* problem) {
  // Two values fix a span and a third could contradict them. With a size among the two, the other
  // falls through to the single-value branches below, which use the length set from it.
  if (v.size() > 2) {
    *problem = "more than two attributes on one axis";
    return std::nullopt;
  }
  auto has = [&](int k) { return v.count(k) > 0; };
  Span s = own;
  // Must come before the branches below: a right edge or a centre given alone is turned into an
  // origin through this length.
  if (has(2)) s.length = v.at(2);
  if (has(0) && has(1)) {
    s.origin = v.at(0);
    s.length = v.at(1) - v.at(0);
  } else if (has(0) && has(3)) {
    s.origin = v.at(0);
    // The centre is half a length from the edge: left 10 and centre 60 give 2 * (60 - 10) = 100.
    s.length = 2 * (v.at(3) - v.at(0));
  } else if (has(1) && has(3)) {
    s.length = 2 * (v.at(1) - v.at(3));
    // Right 110 and centre 60 give a length of 100, so the origin is 110 - 100 = 10.
    s.origin = v.at(1) - s.length;
  } else if (has(0)) {
    s.origin = v.at(0);
  } else if (has(1)) {
    s.origin = v.at(1) - s.length;
  } else if (has(3)) {
    s.origin = v.at(3) - s.length / 2;
  }
  // Left 100 with right 60 gives -40 and is refused, while a length of 0 passes. The finite checks
  // also catch NaN, which the comparison with 0 lets through.
  if (s.length < 0 || !std::isfinite(s.length) || !std::isfinite(s.origin)) {
    *problem = "a negative or unbounded size";
    return std::nullopt;
  }
  return s;
}

// Gives the view's live set, not a copy, so what a caller appends is seen by the next layout.
// Without `make`, a view that has no set gives null.
std::shared_ptr<LayoutConstraintSet> setOf(const std::shared_ptr<UIView>& view, bool make) {
  auto set = view->layoutConstraintSet();
  if (!set && make) {
    set = std::make_shared<LayoutConstraintSet>();
    view->setLayoutConstraintSet(set);
  }
  return set;
}

// A view's constraints are solved by its superview, so that is the one marked for layout; a view
// without a superview is left alone.
void relayout(const std::shared_ptr<UIView>& view) {
  if (auto sv = view->superview()) sv->setNeedsLayout();
}

}  // namespace

ConstraintDraft::ConstraintDraft(std::vector<LayoutAttribute> attributes, std::weak_ptr<UIView> view)
    : attributes_(std::move(attributes)), view_(std::move(view)), constants_(attributes_.size(), 0) {}

// Leaves the constants alone, so an offset or inset may be given before or after this call.
ConstraintDraft& ConstraintDraft::equalTo(const std::shared_ptr<UIView>& view) {
  item_ = view;
  hasItem_ = true;
  ownAttribute_ = true;
  return *this;
}

ConstraintDraft& ConstraintDraft::equalTo(const std::shared_ptr<UIView>& view, LayoutAttribute attribute) {
  item_ = view;
  hasItem_ = true;
  ownAttribute_ = false;
  itemAttribute_ = attribute;
  return *this;
}

// Overwrites the constants, so an offset stated earlier in the chain is lost, and an offset stated
// later replaces this value instead of adding to it.
ConstraintDraft& ConstraintDraft::equalTo(CGFloat value) {
  hasItem_ = false;
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    constants_[i] = value;
  }
  superviewItem_ = true;
  return *this;
}

ConstraintDraft& ConstraintDraft::equalToSize(CGSize size) {
  hasItem_ = false;
  superviewItem_ = true;
  for (std::size_t i = 0; i < attributes_.size(); ++i)
    constants_[i] = horizontal(attributes_[i]) ? size.width : size.height;
  return *this;
}

ConstraintDraft& ConstraintDraft::multipliedBy(CGFloat multiplier) {
  multiplier_ = multiplier;
  return *this;
}

ConstraintDraft& ConstraintDraft::offset(CGFloat offset) {
  for (auto& c : constants_) c = offset;
  return *this;
}

ConstraintDraft& ConstraintDraft::inset(CGFloat inset) { return insets(UIEdgeInsets{inset, inset, inset, inset}); }

// Constants are added to the item's edge, so the far edges get a minus sign: an inset of 10 stores
// 10 for left and top, -10 for right and bottom. Sizes and centres keep the constants they had.
ConstraintDraft& ConstraintDraft::insets(UIEdgeInsets in) {
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    switch (attributes_[i]) {
      case LayoutAttribute::Top: constants_[i] = in.top; break;
      case LayoutAttribute::Left: constants_[i] = in.left; break;
      case LayoutAttribute::Bottom: constants_[i] = -in.bottom; break;
      case LayoutAttribute::Right: constants_[i] = -in.right; break;
      default: break;
    }
  }
  return *this;
}

std::vector<LayoutConstraint> ConstraintDraft::constraints() const {
  std::vector<LayoutConstraint> out;
  for (std::size_t i = 0; i < attributes_.size(); ++i) {
    LayoutConstraint c;
    c.attribute = attributes_[i];
    c.multiplier = multiplier_;
    c.constant = constants_[i];
    if (hasItem_) {
      c.hasItem = true;
      c.item = item_;
      c.itemAttribute = ownAttribute_ ? attributes_[i] : itemAttribute_;
    } else if (superviewItem_ && !isSize(attributes_[i])) {
      // A number for a position: from the superview's same attribute.
      auto view = view_.lock();
      // The superview is looked up when the block's constraints are collected, so the view must
      // already be in its superview. Otherwise the item stays null while hasItem is true, and the
      // layout reports a view that is gone.
      c.hasItem = true;
      c.item = view ? view->superview() : nullptr;
      c.itemAttribute = attributes_[i];
      // A multiplier in the chain has no effect on a position stated as a number.
      c.multiplier = 1;
    }
    out.push_back(c);
  }
  return out;
}

ConstraintDraft& ConstraintMaker::add(std::vector<LayoutAttribute> attributes) {
  // Drafts are held by pointer so that the reference handed to the block stays valid when a later
  // line makes the vector grow.
  drafts_.push_back(std::make_unique<ConstraintDraft>(std::move(attributes), view_));
  return *drafts_.back();
}

std::vector<LayoutConstraint> ConstraintMaker::constraints() const {
  std::vector<LayoutConstraint> out;
  for (const auto& d : drafts_)
    for (auto& c : d->constraints()) out.push_back(c);
  return out;
}

namespace UIViewConstraints {

void makeConstraints(const std::shared_ptr<UIView>& view, const std::function<void(ConstraintMaker&)>& block) {
  platform::assertMainThread();
  if (!view) return;
  ConstraintMaker make(view);
  block(make);
  auto set = setOf(view, true);
  // Appending keeps the index of the constraints already there, on which existing
  // NSLayoutConstraint objects rely.
  for (auto& c : make.constraints()) set->constraints.push_back(c);
  relayout(view);
}

void remakeConstraints(const std::shared_ptr<UIView>& view, const std::function<void(ConstraintMaker&)>& block) {
  platform::assertMainThread();
  if (!view) return;
  view->setLayoutConstraintSet(nullptr);
  makeConstraints(view, block);
}

void removeConstraints(const std::shared_ptr<UIView>& view) {
  platform::assertMainThread();
  if (!view) return;
  view->setLayoutConstraintSet(nullptr);
}

std::shared_ptr<NSLayoutConstraint> constraintOf(const std::shared_ptr<UIView>& view, LayoutAttribute attribute) {
  auto set = view ? view->layoutConstraintSet() : nullptr;
  if (!set) return nullptr;
  // Runs from the end so that the last one made wins; testing before the decrement keeps the
  // unsigned index from wrapping on an empty set.
  for (std::size_t i = set->constraints.size(); i-- > 0;)
    if (set->constraints[i].attribute == attribute) return std::make_shared<NSLayoutConstraint>(view, set, i, attribute);
  return nullptr;
}

std::vector<LayoutConstraint> constraints(const UIView& view) {
  auto set = view.layoutConstraintSet();
  return set ? set->constraints : std::vector<LayoutConstraint>{};
}

bool resolveSubviewConstraints(UIView& superview, std::string* problem) {
  platform::assertMainThread();
  std::string why;
  const auto& subs = superview.subviews();
  // Every subview's frame as it will be: the constrained ones resolved axis by axis.
  struct Entry {
    std::shared_ptr<UIView> view;
    std::vector<LayoutConstraint> constraints;
    CGRect frame;
    bool done[2] = {false, false};  // x, y
  };
  std::vector<Entry> entries;
  std::map<const UIView*, std::size_t> index;
  for (const auto& v : subs) {
    Entry e{v, constraints(*v), v->frame(), {false, false}};
    // Unconstrained views count as solved from the start, so siblings can refer to their current
    // frames.
    if (e.constraints.empty()) e.done[0] = e.done[1] = true;
    index[v.get()] = entries.size();
    entries.push_back(std::move(e));
  }
  // A scroll view's edges, to the views it holds, are its content's: its offset (an inset under a
  // navigation bar, a scroll) moves them along with their content.
  CGRect sb = superview.bounds();
  if (dynamic_cast<const UIScrollView*>(&superview)) sb.origin = CGPointMake(0, 0);
  bool any = false;
  for (auto& e : entries) any = any || !e.constraints.empty();
  if (!any) return true;

  bool progress = true;
  std::size_t left = 0;
  // A sweep that solves at least one axis is followed by another, as that result may free a
  // waiting sibling. The axes are tracked apart: A's x may depend on B while B's y depends on A.
  while (progress) {
    progress = false;
    left = 0;
    for (auto& e : entries) {
      for (int axis = 0; axis < 2 && why.empty(); ++axis) {
        if (e.done[axis]) continue;
        const bool x = axis == 0;
        std::map<int, CGFloat> values;
        bool ready = true;
        for (const auto& c : e.constraints) {
          if (horizontal(c.attribute) != x) continue;
          CGFloat v = c.constant;
          if (c.hasItem) {
            auto item = c.item.lock();
            if (!item) {
              why = std::string("the ") + name(c.attribute) + " of " + e.view->description() + " refers to a view that is gone";
              break;
            }
            if (horizontal(c.itemAttribute) != x) {
              why = std::string("the ") + name(c.attribute) + " of " + e.view->description() + " is set from the other axis";
              break;
            }
            Span s;
            if (item.get() == &superview) {
              s = spanOf(sb, x);
            } else if (auto it = index.find(item.get()); it != index.end() && item.get() != e.view.get()) {
              const Entry& other = entries[it->second];
              if (!other.done[axis]) {
                // The sibling is not solved yet on this axis; the values gathered so far are
                // dropped and the axis is tried again in the next sweep.
                ready = false;
                break;
              }
              s = spanOf(other.frame, x);
            } else {
              why = std::string("the ") + name(c.attribute) + " of " + e.view->description() +
                    " refers to a view that is neither its superview nor a sibling";
              break;
            }
            // An item width of 200 with multiplier 0.5 and offset 10 gives 200 * 0.5 + 10 = 110.
            v = valueOf(s, c.itemAttribute) * c.multiplier + c.constant;
          }
          const int k = kind(c.attribute);
          // The same attribute may be stated twice if the values agree within rounding; the pair
          // then counts once towards the limit of two per axis.
          if (auto it = values.find(k); it != values.end() && std::fabs(it->second - v) > 1e-6) {
            why = std::string("two values for the ") + name(c.attribute) + " of " + e.view->description();
            break;
          }
          values[k] = v;
        }
        if (!why.empty()) break;
        if (!ready) {
          ++left;
          continue;
        }
        std::string axisProblem;
        // The view's present span fills in what is not stated; an axis without constraints comes
        // back unchanged.
        auto span = solve(values, spanOf(e.frame, x), &axisProblem);
        if (!span) {
          why = axisProblem + " for " + e.view->description();
          break;
        }
        if (x) {
          e.frame.origin.x = span->origin;
          e.frame.size.width = span->length;
        } else {
          e.frame.origin.y = span->origin;
          e.frame.size.height = span->length;
        }
        e.done[axis] = true;
        progress = true;
      }
      if (!why.empty()) break;
    }
    if (!why.empty()) break;
  }
  // The last sweep solved nothing, so what still waits in it waits on other unsolved siblings.
  if (why.empty() && left > 0) why = "the constraints of siblings refer to each other in a loop";
  if (!why.empty()) {
    std::fprintf(stderr, "layout constraints under %s cannot be resolved: %s; the frames stay as they were\n",
                 superview.description().c_str(), why.c_str());
    if (problem) *problem = why;
    return false;
  }
  // Reached when all axes are solved, which keeps a failure from leaving some views moved and
  // others not. Frames that did not change are not set again.
  for (auto& e : entries)
    if (!e.constraints.empty() && e.view->frame() != e.frame) e.view->setFrame(e.frame);
  return true;
}

}  // namespace UIViewConstraints

// The pointer goes into the set's vector and is good only until that vector grows, so it is looked
// up for each use and not kept.
LayoutConstraint* NSLayoutConstraint::current() const {
  auto view = view_.lock();
  auto set = set_.lock();
  // A set the view no longer keeps (remade or removed) lays nothing out.
  if (!view || !set || view->layoutConstraintSet() != set || index_ >= set->constraints.size()) return nullptr;
  return &set->constraints[index_];
}

CGFloat NSLayoutConstraint::constant() const {
  const LayoutConstraint* c = current();
  return c ? c->constant : 0;
}

// Takes the constant as stored, sign included: a right edge made with inset(10) reads -10, and a
// wider gap needs a lower number. An equal value returns early and asks for no layout.
void NSLayoutConstraint::setConstant(CGFloat constant) {
  platform::assertMainThread();
  LayoutConstraint* c = current();
  if (!c || c->constant == constant) return;
  c->constant = constant;
  relayout(view_.lock());
}
