/*
 * Runs the localisation of a view tree against a small string table written for each test. The
 * fixture points the main bundle at a temporary folder holding Login.strings, supplies an empty
 * root view and wraps the long call under test. Each test hangs labels, buttons or fields below
 * the root, localises once and then checks texts and, where labels may be resized, their frames.
 * The last test looks up single strings through an object whose class name selects the table.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/NSObject+X.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
struct LocalizeFixture : ::testing::Test {
  // Declared first because SetUp takes the temporary home folder from it, both as the bundle's
  // resource path and as the place for the string table.
  TestEnvironment env;
  std::shared_ptr<UIView> root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));

  void SetUp() override {
    NSBundle::mainBundle()->setResourcePathForTesting(env.homeFolder());
    // The stream closes at the end of this statement, so the table is complete on disk before a
    // test body runs. The keys are the texts shown in the views.
    std::ofstream(env.homeFolder() + "/Login.strings") << "\"登录\" = \"Sign in\";\n"
                                                         "\"注册\" = \"Sign up\";\n"
                                                         "\"忘记密码\" = \"Forgot password\";\n"
                                                         "\"请输入密码\" = \"Password\";\n"
                                                         "\"123\" = \"456\";\n";
  }

  // Fixes the font at 16 points, because the widths expected after resizing are computed with that
  // same font.
  std::shared_ptr<UILabel> label(const std::string& text, CGRect frame, NSTextAlignment alignment = NSTextAlignmentLeft) {
    auto l = std::make_shared<UILabel>(frame);
    l->setFont(UIFont::systemFontOfSize(16));
    l->setText(text);
    l->setTextAlignment(alignment);
    return l;
  }
  // Reads root at the moment of the call, so a test may put a fresh view there between two calls.
  // Leaving out the skip list passes null.
  void localize(bool adjust, std::shared_ptr<NSArray> skip = nullptr) {
    NSObjectX::localizeOnViewFromStringTableAdjustLabelSkipViews(nullptr, root, "Login", adjust, skip);
  }
};
}  // namespace

TEST_F(LocalizeFixture, LabelsButtonsAndFieldsBelowTheViewTakeTheirEntries) {
  auto title = label("登录", CGRectMake(0, 0, 100, 20));
  auto untranslated = label("岚舟", CGRectMake(0, 30, 100, 20));
  auto row = std::make_shared<UIView>(CGRectMake(0, 60, 320, 50));
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setTitleForState("注册", UIControlStateNormal);
  button->setTitleForState("忘记密码", UIControlStateSelected);
  auto field = std::make_shared<UITextField>();
  field->setText("123");
  field->setPlaceholder("请输入密码");
  root->addSubview(title);
  root->addSubview(untranslated);
  root->addSubview(row);
  // The button and the field sit one level further down, so their new texts show that the walk
  // goes below the direct subviews.
  row->addSubview(button);
  row->addSubview(field);
  localize(false);
  EXPECT_EQ(title->text(), "Sign in");
  EXPECT_EQ(untranslated->text(), "岚舟") << "a text without an entry stays";
  EXPECT_EQ(title->frame(), CGRectMake(0, 0, 100, 20)) << "without the flag the label keeps its frame";
  EXPECT_EQ(button->titleForState(UIControlStateNormal), "Sign up");
  // No title was set for the highlighted state, so it falls back to the normal one and follows its
  // translation. The selected state has its own title and its own entry.
  EXPECT_EQ(button->titleForState(UIControlStateHighlighted), "Sign up");
  EXPECT_EQ(button->titleForState(UIControlStateSelected), "Forgot password");
  EXPECT_EQ(field->text(), "456");
  EXPECT_EQ(field->placeholder(), "Password");
}

TEST_F(LocalizeFixture, TheSkipListAndTheViewItselfAreLeftAlone) {
  auto skipped = std::make_shared<UIView>(CGRectMake(0, 0, 320, 100));
  auto inside = label("登录", CGRectMake(0, 0, 100, 20));
  auto deeper = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
  auto deepLabel = label("注册", CGRectMake(0, 0, 100, 20));
  auto outside = label("注册", CGRectMake(0, 200, 100, 20));
  skipped->addSubview(inside);
  skipped->addSubview(deeper);
  // Two levels below the skipped view, to show that skipping ends the walk there instead of
  // passing over one view only.
  deeper->addSubview(deepLabel);
  root->addSubview(skipped);
  root->addSubview(outside);
  localize(false, std::static_pointer_cast<NSArray>(platform::arr({skipped})));
  EXPECT_EQ(inside->text(), "登录");
  EXPECT_EQ(deepLabel->text(), "注册") << "everything below a skipped view keeps its text";
  EXPECT_EQ(outside->text(), "Sign up");

  // An empty skip list skips nothing; the given view itself is not localised.
  auto self = label("登录", CGRectMake(0, 0, 100, 20));
  self->addSubview(label("注册", CGRectMake(0, 0, 100, 20)));
  // Called directly because the localize helper works on root, and here the label itself is the
  // starting view.
  NSObjectX::localizeOnViewFromStringTableAdjustLabelSkipViews(nullptr, self, "Login", false,
                                                               std::static_pointer_cast<NSArray>(platform::arr()));
  EXPECT_EQ(self->text(), "登录");
  EXPECT_EQ(cast<UILabel>(self->subviews()[0])->text(), "Sign up");
  EXPECT_EQ(inside->text(), "登录");
}

// With the flag a label sizes itself to fit and keeps its right edge, centre or left edge.
TEST_F(LocalizeFixture, AdjustedLabelsKeepTheEdgeTheirAlignmentNames) {
  // Rounds the measured width up to the next half point: a width of 50.3, say, gives ceil(100.6) /
  // 2 = 50.5.
  const CGFloat newWidth = std::ceil(UIFont::systemFontOfSize(16)->widthOfText("Sign in") * 2) / 2;
  struct Case {
    NSTextAlignment alignment;
    CGFloat centerX;
  };
  const Case cases[] = {
      {NSTextAlignmentRight, 50 + 100 - newWidth / 2},  // the old right edge (150) stays
      {NSTextAlignmentCenter, 100},                      // the old centre stays
      {NSTextAlignmentLeft, 50 + newWidth / 2},          // the old left edge stays
      {NSTextAlignmentNatural, 50 + newWidth / 2},
  };
  for (const Case& c : cases) {
    // A new root for each case keeps the label of the previous case out of the walk.
    root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto l = label("登录", CGRectMake(50, 100, 100, 40), c.alignment);
    root->addSubview(l);
    localize(true);
    EXPECT_EQ(l->text(), "Sign in");
    EXPECT_DOUBLE_EQ(l->frame().size.width, newWidth) << "alignment " << c.alignment;
    EXPECT_DOUBLE_EQ(l->center().x, c.centerX) << "alignment " << c.alignment;
    // The label starts at y 100 with a height of 40, so its centre is 120 whatever height it takes
    // on.
    EXPECT_DOUBLE_EQ(l->center().y, 120) << "the centre y stays";
  }
  // A text without an entry is still resized and moved.
  root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
  auto l = label("岚舟", CGRectMake(50, 100, 100, 40), NSTextAlignmentRight);
  root->addSubview(l);
  localize(true);
  EXPECT_EQ(l->text(), "岚舟");
  // Two full-width characters at 16 points make 32. With the right edge held at 150, the centre
  // moves to 134.
  EXPECT_EQ(l->frame().size.width, 32);
  EXPECT_EQ(l->center().x, 150 - 16);
}

namespace {
class Login : public NSObject {
  // The class exists for its name, which matches the Login.strings table written in SetUp.
  VELNORIA_OBJECT(Login, NSObject)
};
}  // namespace

TEST_F(LocalizeFixture, LocStringByKeyUsesTheTableNamedAfterTheClass) {
  Login login;
  EXPECT_EQ(NSObjectX::locStringByKey(login, "登录"), "Sign in");
  // A key without an entry comes back unchanged, just as it does when the whole table is missing,
  // as in the last check below.
  EXPECT_EQ(NSObjectX::locStringByKey(login, "无"), "无");
  NSObject plain;
  EXPECT_EQ(NSObjectX::locStringByKey(plain, "登录"), "登录") << "there is no NSObject table";
}
