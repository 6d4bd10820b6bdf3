// The auto-layout constraint builder: constraints against the superview and siblings resolved at
// layout, and sets that cannot be resolved leaving every frame as it was.
#include <gtest/gtest.h>

#include "platform/testing/TestEnvironment.h"
#include "platform/ui/LayoutConstraints.h"
#include "platform/ui/UIKit.h"

namespace {

// A 300 by 500 host with two subviews, built anew for each test. The starting frames match no
// solved result below, so an untouched frame can be told from a solved one.
struct Constraints : ::testing::Test {
  platform::testkit::TestEnvironment env;
  std::shared_ptr<UIView> host = std::make_shared<UIView>(CGRect{{0, 0}, {300, 500}});
  std::shared_ptr<UIView> a = std::make_shared<UIView>(CGRect{{1, 2}, {30, 40}});
  std::shared_ptr<UIView> b = std::make_shared<UIView>(CGRect{{5, 6}, {7, 8}});
  void SetUp() override {
    host->addSubview(a);
    host->addSubview(b);
  }
  // Marks the host first, because layoutIfNeeded does nothing on a view with no layout pending.
  // Tests that call layoutIfNeeded alone rely on the change itself having marked the host.
  void layout() {
    host->setNeedsLayout();
    host->layoutIfNeeded();
  }
};

// Edges are coordinates in the host: a's right edge is 300 - 21 = 279, so with width 24 its x is
// 255. Its bottom, 49 + 128 = 177, plus 10 puts b at y 187; b spans 21 to 279, so it is 258 wide,
// and half of 500 gives its height of 250.
TEST_F(Constraints, EdgesSizesCentresAndOffsetsAgainstTheSuperviewAndASibling) {
  UIViewConstraints::makeConstraints(a, [&](ConstraintMaker& make) {
    make.top().equalTo(host).offset(49);
    make.right().equalTo(host).offset(-21);
    make.size().equalToSize(CGSize{24, 128});
  });
  UIViewConstraints::makeConstraints(b, [&](ConstraintMaker& make) {
    make.top().equalTo(a, LayoutAttribute::Bottom).offset(10);
    make.left().equalTo(host).offset(21);
    make.right().equalTo(host).offset(-21);
    make.height().equalTo(host).multipliedBy(0.5);
  });
  layout();
  EXPECT_EQ(a->frame(), (CGRect{{255, 49}, {24, 128}}));
  EXPECT_EQ(b->frame(), (CGRect{{21, 187}, {258, 250}}));

  // A sibling declared after the view that refers to it is resolved first; centres keep sizes.
  auto c = std::make_shared<UIView>(CGRect{{0, 0}, {40, 20}});
  // Index 0 puts c ahead of b in the subview order, so resolving in that order alone would use b's
  // frame before it is known.
  host->insertSubviewAtIndex(c, 0);
  UIViewConstraints::makeConstraints(c, [&](ConstraintMaker& make) {
    // With just a centre and a top given, the size 40 by 20 comes from the frame c already had.
    // The centre of b is 21 + 258 / 2 = 150, hence x 130, and y is 187 + 250 + 15 = 452.
    make.centerX().equalTo(b);
    make.top().equalTo(b, LayoutAttribute::Bottom).offset(15);
  });
  layout();
  EXPECT_EQ(c->frame(), (CGRect{{130, 452}, {40, 20}}));

  // The superview's new size places them again.
  host->setFrame(CGRect{{0, 0}, {400, 500}});
  // No setNeedsLayout here: the size change must have marked the host. The right edge moves to
  // 379, so a sits at 355, b widens to 358, and c centres on 200, hence x 180.
  host->layoutIfNeeded();
  EXPECT_EQ(a->frame().origin.x, 355);
  EXPECT_EQ(b->frame().size.width, 358);
  EXPECT_EQ(c->frame().origin.x, 180);
}

TEST_F(Constraints, EdgesWithInsetsAndRemaking) {
  UIViewConstraints::makeConstraints(a, [&](ConstraintMaker& make) { make.edges().equalTo(host).inset(10); });
  layout();
  EXPECT_EQ(a->frame(), (CGRect{{10, 10}, {280, 480}}));
  UIViewConstraints::remakeConstraints(a, [&](ConstraintMaker& make) { make.edges().equalTo(host); });
  layout();
  EXPECT_EQ(a->frame(), host->bounds());
  // Four, one for each edge, shows that remaking dropped the inset constraints; adding to them
  // would give eight.
  EXPECT_EQ(UIViewConstraints::constraints(*a).size(), 4u);
}

TEST_F(Constraints, ASetThatCannotBeResolvedLeavesEveryFrameAsItWas) {
  auto stranger = std::make_shared<UIView>(CGRect{{0, 0}, {10, 10}});
  struct Case {
    const char* name;
    std::function<void()> constrain;
  };
  const Case cases[] = {
      {"a view outside the superview",
       [&] { UIViewConstraints::makeConstraints(a, [&](ConstraintMaker& m) { m.left().equalTo(stranger); }); }},
      {"siblings referring to each other",
       [&] {
         UIViewConstraints::makeConstraints(a, [&](ConstraintMaker& m) { m.top().equalTo(b, LayoutAttribute::Bottom); });
         UIViewConstraints::makeConstraints(b, [&](ConstraintMaker& m) { m.top().equalTo(a, LayoutAttribute::Bottom); });
       }},
      {"three attributes on one axis",
       [&] {
         UIViewConstraints::makeConstraints(a, [&](ConstraintMaker& m) {
           m.left().equalTo(host);
           m.right().equalTo(host);
           m.width().equalTo(10);
         });
       }},
      {"two values for one attribute",
       [&] {
         UIViewConstraints::makeConstraints(a, [&](ConstraintMaker& m) {
           m.width().equalTo(10);
           m.width().equalTo(20);
         });
       }},
      {"a negative size",
       [&] {
         UIViewConstraints::makeConstraints(a, [&](ConstraintMaker& m) {
           m.left().equalTo(host).offset(200);
           // Left lands at 200 and right at 300 - 200 = 100, which would make the width -100.
           m.right().equalTo(host).offset(-200);
         });
       }},
      {"the other axis", [&] {
         UIViewConstraints::makeConstraints(a, [&](ConstraintMaker& m) { m.left().equalTo(b, LayoutAttribute::Top); });
       }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share both views, so the previous case's constraints and frames go first; a
    // leftover could otherwise be what makes the set fail.
    UIViewConstraints::removeConstraints(a);
    UIViewConstraints::removeConstraints(b);
    a->setFrame(CGRect{{1, 2}, {30, 40}});
    b->setFrame(CGRect{{5, 6}, {7, 8}});
    // b also has a resolvable constraint: it stays unapplied with the rest of the set.
    if (std::string(c.name) != "siblings referring to each other")
      UIViewConstraints::makeConstraints(b, [&](ConstraintMaker& m) { m.width().equalTo(99); });
    c.constrain();
    std::string problem;
    EXPECT_FALSE(UIViewConstraints::resolveSubviewConstraints(*host, &problem));
    EXPECT_FALSE(problem.empty());
    layout();
    EXPECT_EQ(a->frame(), (CGRect{{1, 2}, {30, 40}}));
    EXPECT_EQ(b->frame(), (CGRect{{5, 6}, {7, 8}}));
  }
}

TEST_F(Constraints, AConstraintHandleChangesItsConstantUntilTheViewsConstraintsAreRemade) {
  UIViewConstraints::makeConstraints(a, [&](ConstraintMaker& make) {
    make.top().equalTo(host).offset(10);
    make.height().equalTo(51);
  });
  UIViewConstraints::makeConstraints(b, [&](ConstraintMaker& make) {
    make.top().equalTo(a, LayoutAttribute::Bottom).offset(30);
  });
  EXPECT_EQ(UIViewConstraints::constraintOf(a, LayoutAttribute::Width), nullptr);
  auto height = UIViewConstraints::constraintOf(a, LayoutAttribute::Height);
  ASSERT_TRUE(height);
  EXPECT_EQ(height->constant(), 51);
  layout();
  // The bottom of a is 10 + 51 = 61, and 30 more gives 91. With height 102 the same sum gives 142.
  EXPECT_EQ(b->frame().origin.y, 91);
  // The superview lays out again by itself; what hangs below moves with it.
  height->setConstant(102);
  host->layoutIfNeeded();
  EXPECT_EQ(a->frame().size.height, 102);
  EXPECT_EQ(b->frame().origin.y, 142);
  // Remade constraints are new ones: the old handle changes nothing.
  UIViewConstraints::remakeConstraints(a, [&](ConstraintMaker& make) { make.height().equalTo(20); });
  height->setConstant(300);
  // The detached handle reads 0, neither the 300 just set nor the 102 it held before.
  EXPECT_EQ(height->constant(), 0);
  layout();
  EXPECT_EQ(a->frame().size.height, 20);
}

}  // namespace
