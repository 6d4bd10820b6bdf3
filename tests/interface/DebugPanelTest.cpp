// The debug panel: the hidden touch sequence, switches that persist, registering a key twice, the
// device page's lines and saving them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/NSFileManager+X.h"
#include "foundation/UIApplication+X.h"
#include "foundation/UIDevice+X.h"
#include "interface/ZJDebugMan.h"
#include "interface/ZJDebugManGestureRecognizer.h"
#include "interface/ZJDebugManSysInfoViewController.h"
#include "interface/ZJDebugManViewController.h"
#include "platform/device/DeviceState.h"
#include "tests/interface/InterfaceTestSupport.h"

namespace {
using platform::device::DeviceState;

// Binary mode keeps the bytes as written, so the text can be compared exactly. A file that cannot
// be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(DebugPanelGesture, TwoCrossesThenOneTapRunTheHostsBlock) {
  // A cross is a right swipe followed by a down swipe, and the tap must come straight after the
  // second one. Extra swipes before a fresh start do no harm, as in RRDRDT. It is not enough that
  // the last two crosses precede the tap: three crosses run nothing, while five run the block
  // once.
  struct Case {
    const char* sequence;  // R a right swipe, D a down swipe, T a tap
    int runs;
  };
  const Case cases[] = {
      {"RDRDT", 1},   {"RRDRDT", 1},  {"DRDRDT", 1},   {"TRDRDT", 1}, {"RDRDTT", 1},
      {"RDRDRDT", 0}, {"RDT", 0},     {"RDRDDT", 0},   {"RDTRDT", 0}, {"RDRDRDRDRDT", 1},
      {"DDRDRDT", 1}, {"RDDRDT", 0},  {"RDRDTRDRDT", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    // Each sequence gets its own environment and view, so progress left over from one case cannot
    // count towards the next.
    platform::testkit::TestEnvironment env;
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    int runs = 0;
    Id seen;
    auto man = ZJDebugMan::sharedInstance();
    // The block refers to the loop's local variables, so the gesture has to be detached before
    // they go out of scope at the end of the case.
    man->attachGestureToViewActionBlockUserInfo(view, [&](const Id& info) {
      ++runs;
      seen = info;
    }, platform::str("info"));
    auto recognizer = man->recognizer();
    for (const char* p = c.sequence; *p; ++p) {
      bool recognised = false;
      // Each letter goes to its own recogniser and exactly one of the three tests matches. The
      // assertion below makes sure that a count of 0 comes from the order of touches and not from
      // a touch that was missed.
      if (*p == 'R') recognised = recognizer->horzSwipeGest()->simulateSwipe(UISwipeGestureRecognizerDirectionRight);
      if (*p == 'D') recognised = recognizer->vertSwipeGest()->simulateSwipe(UISwipeGestureRecognizerDirectionDown);
      if (*p == 'T') recognised = recognizer->tapGest()->simulateTap();
      ASSERT_TRUE(recognised) << *p;
    }
    EXPECT_EQ(runs, c.runs);
    // The user info arrives only through the block, so there is nothing to compare when it did not
    // run.
    if (runs) {
      EXPECT_EQ(platform::stringValue(seen), "info");
    }
    man->detachGestureFromView();
    EXPECT_TRUE(view->gestureRecognizers().empty());
  }
}

TEST(DebugPanel, ASwitchToggledByATapKeepsItsValueInALaterRun) {
  platform::testkit::TestEnvironment env;
  auto man = ZJDebugMan::sharedInstance();
  // The default is true, so a false read later can only come from a stored change.
  man->addBoolValueForKeyDefaultValueDisplayTitle("debug.log", true, "日志");
  EXPECT_TRUE(man->boolValueOfKey("debug.log"));
  EXPECT_FALSE(man->boolValueOfKey("never.registered"));
  NSUserDefaults::standardUserDefaults()->setBoolForKey(true, "never.registered");
  EXPECT_FALSE(man->boolValueOfKey("never.registered")) << "only registered keys are read";
  // Writing follows the same rule as reading: a key that was never registered leaves nothing in
  // the user defaults.
  man->setBoolValueForKey(true, "also.unregistered");
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("also.unregistered"), nullptr);

  auto panel = man->debugManViewController();
  EXPECT_EQ(panel->title(), ZJDebugManViewController::kTitle);
  // Asking for the view loads it, and only then is the table fetched. The order of the two
  // matters.
  auto table = panel->view() ? panel->tableView() : nullptr;
  ASSERT_TRUE(table);
  // No window shows the panel here, so the appearance calls are made by hand.
  panel->viewDidAppear(false);
  // The item's tag serves as the cell type, which is how a key is traced to its row.
  auto row = panel->indexPathOfCellType(ZJDebugManCore::sharedInstance()->itemOfKey("debug.log")->tag());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->section(), man->switchSec());
  auto cell = cast<ZJDebugManViewCell>(table->cellForRowAtIndexPath(row));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->mainTitleLabel()->text(), "日志");
  EXPECT_TRUE(cell->boolSwitch()->isOn());
  EXPECT_FALSE(cell->boolSwitch()->isHidden());

  // A tap anywhere on the row flips the value from true to false, and the switch in the visible
  // cell has to follow.
  ASSERT_TRUE(table->simulateTapRowAtIndexPath(row));
  EXPECT_FALSE(man->boolValueOfKey("debug.log"));
  EXPECT_FALSE(cell->boolSwitch()->isOn());
  EXPECT_EQ(table->indexPathForSelectedRow(), nullptr) << "the row is deselected";

  // The switch itself stores what it shows.
  ASSERT_TRUE(cell->boolSwitch()->simulateTap());
  EXPECT_TRUE(man->boolValueOfKey("debug.log"));
  // The first tap on the switch brought the value back to true, and this one stores false. Ending
  // on the opposite of the default is what makes the later run meaningful.
  ASSERT_TRUE(cell->boolSwitch()->simulateTap());
  panel->viewDidDisappear(false);

  // A later run: the shared objects are new and the key is registered again.
  env.resetSharedObjects();
  auto again = ZJDebugMan::sharedInstance();
  // The old object is still held by this test, so the new one cannot have the same address by
  // chance.
  ASSERT_NE(again, man);
  // Registering again with a default of true must not overwrite the stored false.
  again->addBoolValueForKeyDefaultValueDisplayTitle("debug.log", true, "日志");
  EXPECT_FALSE(again->boolValueOfKey("debug.log"));
  EXPECT_EQ(ZJDebugManCore::sharedInstance()->itemOfKey("debug.log")->tag(), 1) << "tags start over";
}

TEST(DebugPanel, AKeyRegisteredTwiceKeepsOneItemAndOneRowWithTheSecondTitle) {
  platform::testkit::TestEnvironment env;
  auto man = ZJDebugMan::sharedInstance();
  int runs = 0;
  // The two blocks add different amounts, so the final count tells which ran: 1 for the first, 10
  // for the second, 11 for both.
  man->addActionForKeyActionBlockUserInfoDisplayTitle("clear", [&](const Id&) { ++runs; }, nullptr, "first");
  man->addActionForKeyActionBlockUserInfoDisplayTitle("clear", [&](const Id&) { runs += 10; }, nullptr, "second");
  man->addBoolValueForKeyDefaultValueDisplayTitle("flag", false, "flag");
  man->addBoolValueForKeyDefaultValueDisplayTitle("flag", false, "flag again");
  // Four registrations with two distinct keys leave two items, one action and one switch.
  EXPECT_EQ(ZJDebugManCore::sharedInstance()->itemDict().size(), 2u);
  auto panel = man->debugManViewController();
  EXPECT_EQ(panel->dih()->valueCountOfSection(man->actionSec()), 1);
  EXPECT_EQ(panel->dih()->valueCountOfSection(man->switchSec()), 1);

  panel->view();
  panel->viewDidAppear(false);
  auto table = panel->tableView();
  auto action = ZJDebugManCore::sharedInstance()->itemOfKey("clear");
  auto cell = cast<ZJDebugManViewCell>(table->cellForRowAtIndexPath(panel->indexPathOfCellType(action->tag())));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->mainTitleLabel()->text(), "second");
  // An action row uses the same cell class as a switch row, so the switch must be hidden and an
  // arrow shown in its place.
  EXPECT_TRUE(cell->boolSwitch()->isHidden());
  EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
  ASSERT_TRUE(table->simulateTapRowAtIndexPath(panel->indexPathOfCellType(action->tag())));
  EXPECT_EQ(runs, 10) << "the second block runs";
  EXPECT_EQ(ZJDebugManCore::sharedInstance()->itemOfTag(action->tag()), action);
  // A tag that was never given out finds nothing and yields null.
  EXPECT_EQ(ZJDebugManCore::sharedInstance()->itemOfTag(99), nullptr);
}

TEST(DebugPanelDevicePage, SevenLinesFromTheDeviceState) {
  platform::testkit::TestEnvironment env;
  // Name and version are set to known values so that they can be written out literally below. The
  // remaining values are asked from the same helpers at run time, which keeps the test independent
  // of the simulated device model.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_DEVICE_NAME", "小明的 iPhone"));
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_SYSTEM_VERSION", "8.4"));
  struct Case {
    platform::device::NetworkKind network;
    const char* line;
  };
  const Case cases[] = {
      {platform::device::NetworkKind::WiFi, "网络类型：Wi-Fi"},
      {platform::device::NetworkKind::Cellular, "网络类型：3G"},
      {platform::device::NetworkKind::None, "网络类型：未连接"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Set before the page is fetched and reset, so that the text is made from this network state.
    ASSERT_TRUE(DeviceState::setNetwork(c.network, "home"));
    auto page = ZJDebugMan::sharedInstance()->sysInfoViewController();
    page->reset();
    // Each entry ends with an empty line, the last one too, and the UDID stands on a line of its
    // own below its label. An unknown hardware description appears as "(null)".
    const std::string expected =
        "设备名称：小明的 iPhone\n\n"
        "设备类型：" + UIDeviceX::hardwareDescription(*UIDevice::currentDevice()).value_or("(null)") + "\n\n" +
        "型号标识：" + UIDeviceX::hardwareType() + "\n\n" +
        "岚舟UDID：\n" + UIDeviceX::zjUDID() + "\n\n" +
        "iOS版本：8.4\n\n" +
        "软件版本：" + UIApplicationX::bundleVersion() + "\n\n" + c.line + "\n\n";
    EXPECT_EQ(page->infoString(), expected);
    // The view is loaded first, because the text is read from the text view inside it.
    EXPECT_EQ(page->view() ? page->textView()->text() : "", expected);
    // Drops the shared objects so that the next network kind is shown by a new page.
    env.resetSharedObjects();
  }
}

TEST(DebugPanelDevicePage, SavingTwiceLeavesOneFileWithTheNewestTextOrSaysItFailed) {
  platform::testkit::TestEnvironment env;
  auto page = ZJDebugMan::sharedInstance()->sysInfoViewController();
  page->view();
  auto save = page->navigationItem()->rightBarButtonItem();
  ASSERT_TRUE(save);
  EXPECT_EQ(save->systemItem(), UIBarButtonSystemItemSave);
  const std::string path = NSFileManagerX::pathInDocuments(ZJDebugManSysInfoViewController::kFileName);
  // The folder has to exist for the save to succeed, and the count of files below looks into it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());

  ASSERT_TRUE(save->tap());
  // Makes the second text differ from the first, so equality with the file proves that the newer
  // text replaced the older.
  page->addInfoLine("备注：第二次");
  ASSERT_TRUE(save->tap());
  EXPECT_EQ(readFile(path), page->infoString());
  EXPECT_NE(page->infoString().find("备注：第二次\n\n"), std::string::npos);
  std::size_t files = 0;
  // Counts everything in the folder, so a second file under another name would be noticed as well.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) ++files;
  EXPECT_EQ(files, 1u);
  auto alerts = UIModalAlert::shownAlerts();
  // One alert for each save. The message is checked on the last of them.
  ASSERT_EQ(alerts.size(), 2u);
  auto ok = cast<UIAlertView>(alerts.back());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->title(), "温馨提示");
  EXPECT_EQ(ok->message(), "信息已保存到本应用的文档目录，文件名为：ZJSysInfo.txt");
  EXPECT_EQ(ok->buttonTitles(), (std::vector<std::string>{"知道了"}));
  while (auto top = UIModalAlert::topmostAlert()) top->tapButtonAtIndex(0);

  // A folder where the file should be: the save fails and says so.
  std::filesystem::remove(path);
  // A folder now has the file's path, and the entry inside keeps it from being empty, so it cannot
  // simply be replaced by a file.
  std::filesystem::create_directories(path + "/blocked");
  ASSERT_TRUE(save->tap());
  // The earlier alerts were all dismissed, so the topmost one must belong to this failed save.
  auto failed = cast<UIAlertView>(UIModalAlert::topmostAlert());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->title(), "错误！");
  EXPECT_EQ(failed->message(), "文件保存失败！");
  EXPECT_EQ(failed->buttonTitles(), (std::vector<std::string>{"好吧，我知道了"}));
  failed->tapButtonAtIndex(0);
}

TEST(DebugPanelDevicePage, TheLongPressRunsTheBlockWhenItBegins) {
  platform::testkit::TestEnvironment env;
  auto page = ZJDebugMan::sharedInstance()->sysInfoViewController();
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
  int runs = 0;
  page->attachGestureToViewActionBlockUserInfo(view, [&](const Id&) { ++runs; }, nullptr);
  // The press has to be held for three seconds, which keeps ordinary touches from setting it off.
  EXPECT_EQ(page->recognizer()->minimumPressDuration(), 3.0);
  // One full press must run the block once, although a long press goes on to report its end as
  // well.
  ASSERT_TRUE(page->recognizer()->simulateLongPress());
  EXPECT_EQ(runs, 1) << "began, not ended";
  page->detachGestureFromView();
  EXPECT_TRUE(view->gestureRecognizers().empty());
  // After detaching, the recogniser has no view and so recognises nothing.
  EXPECT_FALSE(page->recognizer()->simulateLongPress());
}
