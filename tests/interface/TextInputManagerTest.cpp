// The text input manager: the order of the collected inputs, the previous/next control's states
// and moves, Done, and the toolbar on top of the keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/ZJTextInputManagerView.h"
#include "tests/interface/InterfaceTestSupport.h"

using platform::testkit::TestEnvironment;

namespace {
// A window with the input container under test, and the tagged inputs put into it. Tests add the
// inputs, call show() to put the container in the window, then move the focus and read the result
// back as tags. The toolbar and its control exist only after a first keyboard, so states(),
// press() and done() need an input to have been focused before.
struct Form {
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
  std::shared_ptr<ZJTextInputManagerView> manager =
      std::make_shared<ZJTextInputManagerView>(CGRectMake(0, 20, 300, 400));
  std::vector<std::shared_ptr<UIView>> inputs;

  // The type picks which inputs are managed: 1 for ZJTextField, 2 for ZJTextView, 3 for both; the
  // other values tried below, 0 and 7, manage none.
  explicit Form(int type = 3) {
    window->makeKeyAndVisible();
    manager->setTextInputManageType(type);
  }
  // Frames are in the container's coordinates, and the tag is how the other helpers name an input.
  template <typename T = ZJTextField>
  std::shared_ptr<T> add(CGRect frame, int tag) {
    auto v = std::make_shared<T>(frame);
    v->setTag(tag);
    manager->addSubview(v);
    inputs.push_back(v);
    return v;
  }
  void show() { window->addSubview(manager); }
  std::vector<std::int64_t> order() const {
    std::vector<std::int64_t> tags;
    for (const auto& v : manager->managedInputs()) tags.push_back(v->tag());
    return tags;
  }
  // Answers -1 when nothing has the focus, which is how the tests see that editing has ended.
  std::int64_t focusedTag() const {
    auto v = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
    return v ? v->tag() : -1;
  }
  // Segment 0 is previous and segment 1 is next; "prev/-" means that only previous can be pressed.
  std::string states() const {
    auto c = manager->nextPreviousControl();
    return std::string(c->isEnabledForSegmentAtIndex(0) ? "prev" : "-") + "/" +
           (c->isEnabledForSegmentAtIndex(1) ? "next" : "-");
  }
  void press(std::int64_t segment) { manager->nextPreviousControl()->simulateTapOnSegment(segment); }
  // Done is the last toolbar item and is pressed through the view the toolbar shows for it. A
  // failed ASSERT leaves only this helper, so the calling test carries on after it.
  void done() {
    ASSERT_FALSE(manager->keyboardToolbar()->items().empty());
    auto done = manager->keyboardToolbar()->items().back();
    ASSERT_EQ(done->title(), "完成");
    auto button = cast<UIControl>(manager->keyboardToolbar()->viewForItem(done));
    ASSERT_TRUE(button);
    button->simulateTap();
  }
};
}  // namespace

TEST(TextInputManager, InputsAreOrderedLeftToRightAndTopToBottomWithoutASort) {
  TestEnvironment env;
  struct Case {
    const char* what;
    std::vector<CGRect> frames;  // in subview order, tagged 1, 2, ...
    std::vector<std::int64_t> order;
  };
  // Fields lying apart sideways go left to right, and those sharing a column go top to bottom. The
  // grid therefore reads 1, 3 down the left side and then 2, 4 down the right. In the last case
  // field 2 starts further left and higher, but the two overlap both ways, so neither is moved
  // ahead.
  const Case cases[] = {
      {"a row", {CGRectMake(200, 0, 80, 30), CGRectMake(0, 0, 80, 30), CGRectMake(100, 0, 80, 30)}, {2, 3, 1}},
      {"a column", {CGRectMake(0, 100, 80, 30), CGRectMake(0, 0, 80, 30)}, {2, 1}},
      {"a 2x2 grid goes by columns",
       {CGRectMake(0, 0, 80, 30), CGRectMake(100, 0, 80, 30), CGRectMake(0, 50, 80, 30), CGRectMake(100, 50, 80, 30)},
       {1, 3, 2, 4}},
      {"overlapping fields keep their subview order", {CGRectMake(50, 10, 80, 30), CGRectMake(0, 0, 80, 30)}, {1, 2}},
  };
  for (const auto& c : cases) {
    Form f;
    // Tags start at 1 in the order of adding, so the expected order lists positions in the subview
    // list.
    for (std::size_t i = 0; i < c.frames.size(); ++i) f.add(c.frames[i], static_cast<int>(i + 1));
    f.show();
    EXPECT_EQ(f.order(), c.order) << c.what;
  }

  // The kinds each type collects.
  struct Kinds {
    int type;
    std::vector<std::int64_t> order;
  };
  // The same three inputs are added for each type, so only the type decides which tags are
  // collected.
  for (const Kinds& k : {Kinds{1, {1}}, Kinds{2, {2}}, Kinds{3, {1, 2}}, Kinds{0, {}}, Kinds{7, {}}}) {
    Form f(k.type);
    f.add(CGRectMake(0, 0, 80, 30), 1);
    f.add<ZJTextView>(CGRectMake(0, 50, 80, 30), 2);
    f.add<UITextField>(CGRectMake(0, 100, 80, 30), 3);  // a plain field is never managed
    f.show();
    EXPECT_EQ(f.order(), k.order) << k.type;
  }
}

TEST(TextInputManager, PreviousAndNextFollowTheFocusWithAndWithoutLooping) {
  TestEnvironment env;
  for (bool loop : {false, true}) {
    Form f(1);
    f.manager->setLoopFocus(loop);
    // The fields are 80 wide and 100 apart, so they do not overlap and are managed as 1, 2, 3.
    for (int i = 0; i < 3; ++i) f.add(CGRectMake(100.0 * i, 0, 80, 30), i + 1);
    f.show();
    // The focus brings up the keyboard, and with it the toolbar and its control.
    ASSERT_TRUE(f.inputs[0]->becomeFirstResponder());
    ASSERT_TRUE(f.manager->nextPreviousControl()) << "made with the toolbar at the first keyboard";
    EXPECT_TRUE(f.manager->nextPreviousControl()->isMomentary());
    struct Step {
      std::int64_t press;  // -1: none
      std::int64_t focused;
      const char* states;
    };
    // With looping, previous at field 1 goes to 3, next at 3 goes back to 1, and both segments
    // stay enabled. Without it, a press at either end leaves the focus where it is: previous at 1
    // stays at 1, next at 3 stays at 3.
    const std::vector<Step> steps =
        loop ? std::vector<Step>{{-1, 1, "prev/next"}, {0, 3, "prev/next"}, {1, 1, "prev/next"}, {1, 2, "prev/next"}}
             : std::vector<Step>{{-1, 1, "-/next"}, {0, 1, "-/next"}, {1, 2, "prev/next"}, {1, 3, "prev/-"},
                                 {1, 3, "prev/-"}, {0, 2, "prev/next"}};
    for (const auto& s : steps) {
      // The first step presses nothing, so it checks the states set by the focus alone.
      if (s.press >= 0) f.press(s.press);
      EXPECT_EQ(f.focusedTag(), s.focused) << loop << " after " << s.press;
      EXPECT_EQ(f.states(), s.states) << loop << " at " << s.focused;
    }
    // The control is momentary, so the presses leave no segment selected.
    EXPECT_EQ(f.manager->nextPreviousControl()->selectedSegmentIndex(), UISegmentedControlNoSegment);
    f.done();  // the keyboard goes down for the next round
  }
}

TEST(TextInputManager, DoneEndsEditingAndUnmanagedFocusMovesNothing) {
  TestEnvironment env;
  Form f(1);
  f.add(CGRectMake(0, 0, 80, 30), 1);
  f.add(CGRectMake(100, 0, 80, 30), 2);
  auto text = f.add<ZJTextView>(CGRectMake(0, 50, 80, 30), 3);  // not of the managed kind
  f.show();
  f.inputs[1]->becomeFirstResponder();
  // The index is the place among the managed inputs, counted from 0, so the field tagged 2 answers
  // 1.
  EXPECT_EQ(f.manager->firstResponderIndex(), 1);
  f.done();
  EXPECT_EQ(f.focusedTag(), -1);

  text->becomeFirstResponder();
  // The text view is in the container but not among the managed inputs, so it has no index for
  // previous or next to start from.
  EXPECT_EQ(f.manager->firstResponderIndex(), static_cast<std::int64_t>(NSNotFound));
  EXPECT_EQ(f.states(), "prev/-") << "kept from the last managed focus";
  f.press(0);
  f.press(1);
  EXPECT_EQ(f.focusedTag(), 3) << "previous and next do nothing";
  f.done();
  EXPECT_EQ(f.focusedTag(), -1) << "Done still ends editing";

  // Nothing managed: the toolbar shows, and nothing it offers does anything.
  Form none(0);
  auto field = none.add(CGRectMake(0, 0, 80, 30), 1);
  none.show();
  field->becomeFirstResponder();
  ASSERT_TRUE(none.manager->keyboardToolbar());
  EXPECT_EQ(none.manager->keyboardToolbar()->superview(), none.window);
  none.press(1);
  none.press(0);
  none.done();
  // Done does not end editing here because the container manages nothing, unlike the text view
  // above, whose container does manage other inputs.
  EXPECT_EQ(none.focusedTag(), 1);
}

TEST(TextInputManager, TheToolbarSitsOnTheKeyboardWhileItIsUp) {
  TestEnvironment env;
  Form f;
  auto field = f.add(CGRectMake(0, 0, 80, 30), 1);
  f.show();
  EXPECT_FALSE(f.manager->keyboardToolbar()) << "made at the first keyboard";
  field->becomeFirstResponder();
  auto bar = f.manager->keyboardToolbar();
  ASSERT_TRUE(bar);
  const CGRect screen = UIScreen::mainScreen()->bounds();
  EXPECT_EQ(bar->superview(), f.window);
  ASSERT_FALSE(f.window->subviews().empty());
  EXPECT_EQ(f.window->subviews().back(), bar) << "in front";
  // The origin is worked out in the window: the screen's height less the keyboard and the bar's
  // own 44. The container's offset of 20 plays no part, and only its width of 300 carries over.
  EXPECT_EQ(bar->frame(), CGRectMake(0, screen.size.height - UIKeyboard::kHeight - 44, 300, 44))
      << "right on top of the keyboard, as wide as the container";
  EXPECT_EQ(bar->barStyle(), UIBarStyleBlackTranslucent);
  EXPECT_EQ(f.manager->nextPreviousControl()->titleForSegmentAtIndex(0), "前一项");
  EXPECT_EQ(f.manager->nextPreviousControl()->titleForSegmentAtIndex(1), "后一项");
  EXPECT_EQ(f.manager->nextPreviousControl()->segmentedControlStyle(), UISegmentedControlStyleBar);
  EXPECT_FALSE(bar->layer()->animationKeys().empty()) << "it moves with the keyboard";
  // Runs the clock just past the slide, so the keyboard is dismissed from a settled state.
  env.fastForwardBy(UIKeyboard::kAnimationDuration + 0.01);

  field->resignFirstResponder();
  EXPECT_FALSE(bar->superview()) << "out of the window once the keyboard hides";
  EXPECT_EQ(bar->alpha(), 0);

  // Any keyboard shows it while the container has a superview, and none after it has left.
  auto outside = std::make_shared<UITextField>(CGRectMake(0, 300, 80, 30));
  f.window->addSubview(outside);
  // This field is a child of the window, not of the container, yet its keyboard brings the same
  // bar back.
  outside->becomeFirstResponder();
  EXPECT_EQ(bar->superview(), f.window);
  EXPECT_EQ(bar->alpha(), 1);
  outside->resignFirstResponder();
  // Once out of its superview the container no longer answers the keyboard, so the next focus must
  // not put the bar back.
  f.manager->removeFromSuperview();
  outside->becomeFirstResponder();
  EXPECT_FALSE(bar->superview());
  outside->resignFirstResponder();
}
