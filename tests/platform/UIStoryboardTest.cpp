// Storyboards, segues and nibs with owners; objects made by class name; switches, text views,
// table section headers, the device's name, memory warnings and presentation answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/NSNotificationCenter.h"
#include "platform/device/DeviceState.h"
#include "platform/device/UIDevice.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"

using platform::testkit::TestEnvironment;

namespace {
// Counts its wake-ups, so that a view woken twice or not at all shows. The method is entered in
// the method table under its own name.
class Woken : public UIView {
  VELNORIA_OBJECT(Woken, UIView)
 public:
  int wakes = 0;
  void awakeFromNib() { ++wakes; }
  static void registerMethods(platform::MethodTable<Woken>& t) { t.method("awakeFromNib", &Woken::awakeFromNib); }
};

// Has no constructor without arguments, so the runtime can know the class but cannot make an
// object of it by name.
class NoDefault : public NSObject {
  VELNORIA_OBJECT(NoDefault, NSObject)
 public:
  explicit NoDefault(int) {}
};

class RecordingSegue : public UIStoryboardSegue {
  VELNORIA_OBJECT(RecordingSegue, UIStoryboardSegue)
 public:
  // One list for the whole process, written by segues and by Source alike, so that the order of
  // preparing and performing shows. A test that compares it has to clear it first.
  static std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
  }
  void perform() override {
    log().push_back("perform " + identifier() + " to " +
                    (destinationViewController() ? destinationViewController()->title() : "nil"));
  }
};

class Source : public UIViewController {
  VELNORIA_OBJECT(Source, UIViewController)
 public:
  using UIViewController::UIViewController;
  void prepareForSegueSender(const std::shared_ptr<UIStoryboardSegue>& segue, const Id& sender) override {
    // The suffix appears just when the sender is a control, which tells a tapped button from a
    // call in code.
    RecordingSegue::log().push_back("prepare " + segue->identifier() + (cast<UIControl>(sender) ? " from a control" : ""));
  }
  int warnings = 0;
  void didReceiveMemoryWarning() override { ++warnings; }
};

std::shared_ptr<UIViewController> titled(const std::string& t) {
  auto vc = std::make_shared<UIViewController>();
  vc->setTitle(t);
  return vc;
}
}  // namespace

TEST(Runtime, MakesObjectsOfKnownClassesByName) {
  TestEnvironment env;
  // Asking for each class object first makes the classes known by name. NoDefault is included so
  // that its null below comes from the missing constructor and not from an unknown name.
  Woken::staticClass();
  NoDefault::staticClass();
  UIViewController::staticClass();
  EXPECT_TRUE(cast<Woken>(platform::Runtime::createInstanceOfClassNamed("Woken")));
  EXPECT_TRUE(cast<UIViewController>(platform::Runtime::createInstanceOfClassNamed("UIViewController")));
  EXPECT_EQ(platform::Runtime::createInstanceOfClassNamed("ZJNeverDefined"), nullptr);
  EXPECT_EQ(platform::Runtime::createInstanceOfClassNamed("NoDefault"), nullptr) << "no way to make one";
}

TEST(Storyboards, ScenesAwakeAndSeguesArePreparedByNameThenPerformed) {
  TestEnvironment env;
  RecordingSegue::staticClass();
  RecordingSegue::log().clear();
  // The registration holds the identifier of the initial scene and a factory for each scene. The
  // "next" template has a known segue class, asked for above, and a factory for its destination;
  // "bad" names a class that is not defined.
  UIStoryboard::registerStoryboardNamed("Main", {"first", {{"first", [] {
                                                             auto s = std::make_shared<Source>();
                                                             s->setTitle("first");
                                                             s->addSegueTemplate({"next", "RecordingSegue", [] { return titled("next"); }});
                                                             s->addSegueTemplate({"bad", "NoSuchSegue", nullptr});
                                                             return std::static_pointer_cast<UIViewController>(s);
                                                           }}}});
  EXPECT_EQ(UIStoryboard::storyboardWithNameBundle("Other", nullptr), nullptr);
  auto board = UIStoryboard::storyboardWithNameBundle("Main", nullptr);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->instantiateViewControllerWithIdentifier("missing"), nullptr);
  auto first = cast<Source>(board->instantiateInitialViewController());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->storyboard(), board);

  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 10, 10));
  // Makes the tap perform the segue with the button as sender, hence "from a control" in the log.
  UIStoryboardConnectControlToSegue(button, first, "next");
  ASSERT_TRUE(button->simulateTap());
  // Neither of these two calls adds a line: without a segue object there is nothing to prepare or
  // perform.
  first->performSegueWithIdentifierSender("bad", nullptr);
  first->performSegueWithIdentifierSender("unknown", nullptr);
  EXPECT_EQ(RecordingSegue::log(), (std::vector<std::string>{"prepare next from a control", "perform next to next"}));

  // The preparation is an operation of the method table: a replacement reaches every segue.
  auto& cls = UIViewController::staticClass();
  // The class object is shared beyond this test, so the original is kept and put back. That
  // happens before the assertions, since a failed one would leave the test early.
  auto original = cls.instanceMethod("prepareForSegue:sender:");
  cls.replaceInstanceMethod("prepareForSegue:sender:", std::make_shared<const platform::ImpFunction>(
                                                           [](NSObject*, const std::vector<Id>&) -> Id {
                                                             RecordingSegue::log().push_back("replaced");
                                                             return nullptr;
                                                           }));
  first->performSegueWithIdentifierSender("next", nullptr);
  cls.replaceInstanceMethod("prepareForSegue:sender:", original);
  ASSERT_FALSE(RecordingSegue::log().empty());
  EXPECT_EQ(RecordingSegue::log().back(), "perform next to next");
  // The replacement, set on the base class, ran directly before the segue was performed, although
  // the controller is a Source.
  EXPECT_EQ(RecordingSegue::log()[RecordingSegue::log().size() - 2], "replaced");
  UIStoryboard::registerStoryboardNamed("Main", {});
}

TEST(Nibs, AControllerWithANibNameTakesItsViewFromTheNibAndItsObjectsAwake) {
  TestEnvironment env;
  // Kept outside the factory so that the inner view, which is not in the returned list, can be
  // looked at after loading.
  std::shared_ptr<Woken> inner;
  UINib::registerNibNamed("Panel", [&inner](const Id&) {
    auto top = std::make_shared<Woken>();
    inner = std::make_shared<Woken>();
    top->addSubview(inner);
    // The plain object in front must be passed over: the controller takes the first object that is
    // a view.
    return std::vector<Id>{std::make_shared<NSObject>(), top};
  });
  auto vc = std::make_shared<Source>("Panel", nullptr);
  EXPECT_EQ(vc->nibName(), "Panel");
  auto view = cast<Woken>(vc->view());
  ASSERT_TRUE(view) << "the first top-level view";
  // The inner view wakes through its place under the top one, and neither may be woken twice.
  EXPECT_EQ(view->wakes, 1);
  EXPECT_EQ(inner->wakes, 1);
  auto missing = std::make_shared<Source>("NoSuchNib", nullptr);
  EXPECT_TRUE(missing->view()) << "a plain view when the nib gives none";
  // The factory refers to the local inner pointer, so it is replaced before the test returns.
  UINib::registerNibNamed("Panel", nullptr);
}

TEST(Switches, ATapFlipsTheSwitchAndSendsValueChangedCodeDoesNot) {
  TestEnvironment env;
  auto s = std::make_shared<UISwitch>(CGRectMake(5, 6, 100, 100));
  // The size asked for, 100 by 100, gives way to the switch's fixed one; the origin is kept.
  EXPECT_TRUE(CGRectEqualToRect(s->frame(), CGRectMake(5, 6, UISwitch::kWidth, UISwitch::kHeight)));
  int changes = 0;
  s->addBlockForControlEvents([&](UIControl&) { ++changes; }, UIControlEventValueChanged);
  s->setOn(true);
  EXPECT_EQ(changes, 0);
  // The switch was turned on by code, so this tap turns it off and sends the first event.
  ASSERT_TRUE(s->simulateTap());
  EXPECT_FALSE(s->isOn());
  EXPECT_EQ(changes, 1);
  s->setEnabled(false);
  EXPECT_FALSE(s->simulateTap());
  EXPECT_FALSE(s->isOn());
}

namespace {
struct TextViewLog : UITextViewDelegate {
  std::vector<std::string> calls;
  bool refuseReturn = true;
  bool textViewShouldChangeTextInRangeReplacementText(UITextView&, NSRange range, const std::string& text) override {
    calls.push_back("should " + std::to_string(range.location) + " '" + text + "'");
    // Refuses a line break alone, and only while refuseReturn is set; the question is logged
    // either way.
    return !(refuseReturn && text == "\n");
  }
  void textViewDidChange(UITextView& v) override { calls.push_back("changed '" + v.text() + "'"); }
  void textViewDidBeginEditing(UITextView&) override { calls.push_back("begin"); }
  void textViewDidEndEditing(UITextView&) override { calls.push_back("end"); }
};
}  // namespace

TEST(TextViews, TypingAsksTheDelegateAndTheReturnKeyTypesALineBreak) {
  TestEnvironment env;
  auto view = std::make_shared<UITextView>(CGRectMake(0, 0, 100, 100));
  auto log = std::make_shared<TextViewLog>();
  view->setDelegate(log);
  std::vector<std::string> keyboard;
  auto center = NSNotificationCenter::defaultCenter();
  auto token = center->addObserverForNameObjectQueueUsingBlock(
      UIKeyboardWillShowNotification, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>&) { keyboard.push_back("show"); });
  ASSERT_TRUE(view->simulateTyping("好a"));
  // The key press succeeds although the delegate refuses the line break; the refusal shows as a
  // "should" without a "changed" after it.
  ASSERT_TRUE(view->simulateReturnKey());
  log->refuseReturn = false;
  ASSERT_TRUE(view->simulateReturnKey());
  ASSERT_TRUE(view->simulateDeleteBackward());
  EXPECT_TRUE(view->resignFirstResponder());
  // Positions count characters: 好 is one, so the a goes in at 1 and a break at 2. The deletion
  // asks at 2 with an empty text, because the break is the third character.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"begin", "should 0 '好'", "changed '好'", "should 1 'a'", "changed '好a'",
                                                  "should 2 '\n'", "should 2 '\n'", "changed '好a\n'", "should 2 ''",
                                                  "changed '好a'", "end"}));
  EXPECT_EQ(keyboard, (std::vector<std::string>{"show"}));
  EXPECT_FALSE(UIKeyboard::isVisible());
  view->setEditable(false);
  EXPECT_FALSE(view->simulateTyping("x"));
  center->removeObserver(token.get());
}

namespace {
// Sections 0, 1 and 2 have one, no and one row, and headers 10, 20 and 30 high; the last has a
// height but no view.
struct Headers : UITableViewDataSource, UITableViewDelegate {
  std::int64_t numberOfSectionsInTableView(UITableView&) override { return 3; }
  std::int64_t tableViewNumberOfRowsInSection(UITableView&, std::int64_t s) override { return s == 1 ? 0 : 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>&) override {
    return std::make_shared<UITableViewCell>();
  }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, std::int64_t s) override {
    return s == 2 ? nullptr : std::make_shared<UIView>();
  }
  CGFloat tableViewHeightForHeaderInSection(UITableView&, std::int64_t s) override { return 10.0 * (s + 1); }
};
}  // namespace

TEST(TableHeaders, EachSectionsHeaderSitsAboveItsRows) {
  TestEnvironment env;
  auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 480));
  auto headers = std::make_shared<Headers>();
  table->setDataSource(headers);
  table->setDelegate(headers);
  table->reloadData();
  // From the top: header 0 ends at 10, its row of 44 at 54 and header 1 at 74. Section 1 has no
  // rows, so header 2 follows at once and ends at 104, where the last row starts; 104 + 44 = 148
  // is the content height.
  EXPECT_TRUE(CGRectEqualToRect(table->rectForHeaderInSection(0), CGRectMake(0, 0, 320, 10)));
  EXPECT_TRUE(CGRectEqualToRect(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)),
                                CGRectMake(0, 10, 320, 44)));
  EXPECT_TRUE(CGRectEqualToRect(table->rectForHeaderInSection(1), CGRectMake(0, 54, 320, 20)));
  EXPECT_TRUE(CGRectEqualToRect(table->headerViewForSection(1)->frame(), CGRectMake(0, 54, 320, 20)));
  EXPECT_EQ(table->headerViewForSection(1)->superview(), table);
  EXPECT_EQ(table->headerViewForSection(2), nullptr) << "a height without a view";
  EXPECT_TRUE(CGRectEqualToRect(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 2)),
                                CGRectMake(0, 104, 320, 44)));
  EXPECT_EQ(table->contentSize().height, 148);
  EXPECT_EQ(table->headerViewForSection(7), nullptr);
  // Holding the old header keeps it alive past the reload, so its missing superview can be read.
  auto old = table->headerViewForSection(0);
  table->reloadData();
  EXPECT_EQ(old->superview(), nullptr) << "a reload replaces the header views";
}

TEST(Device, TheNameComesFromTheDeviceState) {
  TestEnvironment env;
  EXPECT_EQ(UIDevice::currentDevice()->name(), "iPhone");
  // The second reading must see the new value, so the name cannot be kept from the first one.
  ASSERT_TRUE(platform::device::DeviceState::setSetting("VELNORIA_DEVICE_NAME", "Lin's pad"));
  EXPECT_EQ(UIDevice::currentDevice()->name(), "Lin's pad");
}

TEST(Controllers, AMemoryWarningReachesEveryLivingController) {
  TestEnvironment env;
  auto a = std::make_shared<Source>(), b = std::make_shared<Source>();
  {
    // Destroyed at the closing brace, so the warning below is sent after one controller has
    // already gone.
    auto gone = std::make_shared<Source>();
  }
  UIApplication::sharedApplication()->simulateMemoryWarning();
  EXPECT_EQ(a->warnings, 1);
  EXPECT_EQ(b->warnings, 1);
}

TEST(Controllers, APresentAnswersWhetherItPresentedAndAPendingUnanimatedOneEndsWhenAnotherIsAsked) {
  TestEnvironment env;
  auto window = std::make_shared<UIWindow>();
  auto root = titled("root");
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  env.runUntilIdle();
  auto a = titled("a"), b = titled("b");
  a->setModalPresentationStyle(UIModalPresentationFormSheet);
  std::vector<std::string> log;
  ASSERT_TRUE(root->presentViewControllerAnimatedCompletion(a, false, [&] { log.push_back("a shown"); }));
  EXPECT_TRUE(CGRectEqualToRect(a->view()->frame(), window->bounds())) << "a form sheet covers a phone's screen";
  // The transition to a is still pending when b is asked for. The request ends it first, which
  // logs "a shown", and is then refused because root has a in front.
  EXPECT_FALSE(root->presentViewControllerAnimatedCompletion(b, false, nullptr)) << "root presents a already";
  EXPECT_EQ(log, (std::vector<std::string>{"a shown"})) << "the pending transition ended first";
  a->dismissViewControllerAnimatedCompletion(false, [&] { log.push_back("a gone"); });
  // The dismissal is pending in the same way: asking for b completes it, so "a gone" is logged and
  // root is free to present. "b shown" is not there yet, as the animation needs time to pass.
  ASSERT_TRUE(root->presentViewControllerAnimatedCompletion(b, true, [&] { log.push_back("b shown"); }));
  EXPECT_EQ(log, (std::vector<std::string>{"a shown", "a gone"}));
  EXPECT_FALSE(root->presentViewControllerAnimatedCompletion(titled("d"), false, nullptr))
      << "refused during an animated transition";
  // One second is enough for the animation to end and its completion to run.
  env.fastForwardBy(1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "b shown");
}
