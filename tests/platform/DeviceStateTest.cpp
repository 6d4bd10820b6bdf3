/*
 * Checks how the emulated handset's state is worked out: its network, Wi-Fi interface, version,
 * model, screen and vendor identifier. The network tests build a small /proc and /sys tree under
 * the test's home folder, point MachineNetwork at it, and read the outcome directly or through
 * DeviceState and the CaptiveNetwork calls. The settings tests cover which source wins: an entry
 * for this run, then the device-state file, then the process's settings or environment, then a
 * default. Each such test makes its own TestEnvironment first, because the settings file depends
 * on it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Foundation.h"
#include "platform/core/PropertyCoding.h"
#include "platform/device/CaptiveNetwork.h"
#include "platform/device/DeviceState.h"
#include "platform/device/MachineNetwork.h"
#include "platform/device/UIDevice.h"
#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"

using platform::device::DeviceState;
using platform::device::MachineNetwork;
using platform::device::NetworkKind;

namespace {

// Upper-case UUID text of version 4: 8-4-4-4-12 hex digits, "4" and one of "89AB" in place.
bool isUuidV4(const std::string& s) {
  // 32 digits and 4 dashes. Checking the length first also makes the fixed positions read below
  // valid.
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Compares both ways: a dash missing from its place and a dash anywhere else both fail.
    if (dash != (s[i] == '-')) return false;
    // The cast keeps std::isdigit defined for negative char values. Lower-case "a" to "f" fail
    // here.
    if (!dash && !std::isdigit(static_cast<unsigned char>(s[i])) && (s[i] < 'A' || s[i] > 'F')) return false;
  }
  // Position 14 opens the third group and holds the version; position 19 opens the fourth and
  // holds the variant.
  return s[14] == '4' && std::string("89AB").find(s[19]) != std::string::npos;
}

// The heading line of /proc/net/route. Rows below it write addresses as hex with the bytes
// reversed, so 0101A8C0 is 192.168.1.1.
constexpr char kRouteHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A machine of our own: /proc and /sys below the test's home folder.
struct MachineFixture : ::testing::Test {
  // Must stay above root, whose initialiser asks it for the home folder; members are initialised
  // in the order they are declared.
  platform::testkit::TestEnvironment env;
  std::string root = env.homeFolder() + "/machine";

  void SetUp() override { MachineNetwork::setRootsForTesting(root + "/proc", root + "/sys"); }
  // GoogleTest calls this before it destroys the fixture, so the roots stop naming the test's
  // folder while env still exists.
  void TearDown() override { MachineNetwork::setRootsForTesting("", ""); }

  // Replaces a file that is already there, so a test can change the machine by writing again. The
  // stream is a temporary and closes at the end of its statement, which puts the text on disk
  // before the next read.
  void write(const std::string& rel, const std::string& text) {
    std::filesystem::path p(root + "/" + rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // An interface is a folder below sys/class/net, and a "wireless" folder inside it marks it as
  // Wi-Fi. Calling this alone gives it neither an address nor an index.
  void interface(const std::string& name, bool wireless) {
    std::filesystem::create_directories(root + "/sys/class/net/" + name);
    if (wireless) std::filesystem::create_directories(root + "/sys/class/net/" + name + "/wireless");
  }
  // Destination and mask are zero, which makes it the default route; flags 0003 are up (1) and
  // gateway (2). The table is written anew, so the route of an earlier call is gone.
  void defaultRouteVia(const std::string& iface) {
    write("proc/net/route", std::string(kRouteHeader) + iface + "\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n");
  }
};

}  // namespace

TEST(MachineNetworkRoutes, DefaultRouteInterfaceFromTheRouteTables) {
  // A zero destination with prefix length 00 is the IPv6 default route. The flags come next to
  // last (3, up and gateway) and the interface last.
  const std::string v6Default =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth1\n";
  // Also a zero destination, but its flags contain 0x200, which marks a route that rejects
  // traffic.
  const std::string v6Reject =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n";
  struct Case {
    const char* name;
    std::string v4, v6;
    std::optional<std::string> expected;
  } cases[] = {
      {"no routes", kRouteHeader, "", std::nullopt},
      {"default via eth0", std::string(kRouteHeader) + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "", "eth0"},
      {"default route down", std::string(kRouteHeader) + "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n",
       "", std::nullopt},
      {"rejecting default", std::string(kRouteHeader) + "eth0\t00000000\t00000000\t0201\t0\t0\t100\t00000000\t0\t0\t0\n",
       "", std::nullopt},
      {"only a local network", std::string(kRouteHeader) + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       "", std::nullopt},
      {"lowest metric wins",
       std::string(kRouteHeader) + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n" +
           "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "", "eth0"},
      {"malformed lines skipped",
       std::string(kRouteHeader) + "garbage\n\teth9 zz\nwlan0\t00000000\t0101A8C0\tXYZ\t0\t0\t1\t00000000\n" +
           "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
       "", "wlan0"},
      {"IPv6 only", kRouteHeader, v6Reject + v6Default, "eth1"},
      {"IPv4 before IPv6", std::string(kRouteHeader) + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
       v6Default, "wlan0"},
      {"IPv6 reject on loopback only", "", v6Reject, std::nullopt},
  };
  // The function takes the tables as text, so this test needs no files and no fixture.
  for (const auto& c : cases) EXPECT_EQ(MachineNetwork::defaultRouteInterface(c.v4, c.v6), c.expected) << c.name;
}

TEST_F(MachineFixture, TheMachineIsOnWifiWhenTheDefaultRouteIsWireless) {
  // Has to come before the first defaultRouteVia, which creates the route table.
  EXPECT_EQ(MachineNetwork::read().kind, NetworkKind::None) << "no route table at all";
  interface("eth0", false);
  interface("wlan0", true);
  defaultRouteVia("eth0");
  // A wired default route is reported as Cellular. That wlan0 exists does not matter while the
  // route goes through eth0.
  EXPECT_EQ(MachineNetwork::read().kind, NetworkKind::Cellular);
  defaultRouteVia("wlan0");
  auto net = MachineNetwork::read();
  EXPECT_EQ(net.kind, NetworkKind::WiFi);
  EXPECT_EQ(net.interface, "wlan0");
  // An interface that only /proc/net/wireless lists is wireless too.
  interface("wlp2s0", false);
  // Two heading lines come first, and the name then stands after a space and before a colon, so
  // both have to be trimmed off.
  write("proc/net/wireless",
        "Inter-| sta-|   Quality        |   Discarded packets\n face | tus | link level noise |  nwid\n"
        " wlp2s0: 0000   70.  -40.  -256        0      0      0\n");
  defaultRouteVia("wlp2s0");
  EXPECT_EQ(MachineNetwork::read().kind, NetworkKind::WiFi);
  EXPECT_FALSE(MachineNetwork::isWireless("eth0"));
  EXPECT_FALSE(MachineNetwork::isWireless("../wlan0"));
}

TEST_F(MachineFixture, TheSettingOverridesTheMachineAndAnEmptyValueWithholds) {
  interface("eth0", false);
  defaultRouteVia("eth0");
  EXPECT_EQ(DeviceState::network().kind, NetworkKind::Cellular);
  EXPECT_EQ(CNCopyCurrentNetworkInfo("en0"), nullptr) << "not on Wi-Fi: no network information";

  // The route still goes through eth0, so the WiFi answers that follow can come only from the
  // setting.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", "a0:b1:c2:d3:e4:f5"));
  auto net = DeviceState::network();
  EXPECT_EQ(net.kind, NetworkKind::WiFi);
  EXPECT_EQ(net.ssid, "Home");
  EXPECT_EQ(net.bssid, "a0:b1:c2:d3:e4:f5");
  auto info = CNCopyCurrentNetworkInfo("en0");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(platform::stringValue(info->objectForKey(kCNNetworkInfoKeySSID)), "Home");
  EXPECT_EQ(platform::stringValue(info->objectForKey(kCNNetworkInfoKeyBSSID)), "a0:b1:c2:d3:e4:f5");
  // Only en0, the name the handset gives its Wi-Fi interface, has network information, whatever
  // the machine's own interface is called.
  EXPECT_EQ(CNCopyCurrentNetworkInfo("en1"), nullptr);
  EXPECT_EQ(platform::stringValue(CNCopySupportedInterfaces()->firstObject()), "en0");

  // Without a BSSID the network information still exists, but its dictionary has no entry under
  // that key.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", std::nullopt));
  EXPECT_EQ(DeviceState::network().bssid, std::nullopt);
  info = CNCopyCurrentNetworkInfo("en0");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->objectForKey(kCNNetworkInfoKeyBSSID), nullptr);

  // Taking the status setting away hands the network back to the machine.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_NETWORK", std::nullopt));
  EXPECT_EQ(DeviceState::network().kind, NetworkKind::Cellular);
  // Storing succeeds because the word is not checked on the way in; it is judged when the network
  // is read.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_NETWORK", "bogus"));
  EXPECT_EQ(DeviceState::network().kind, NetworkKind::Cellular) << "a word it does not know is no setting";
}

TEST_F(MachineFixture, TheHandsetWifiInterfaceAndItsAddress) {
  // Index 0 stands for no interface, and the fixture has none yet, so this check has to come
  // first.
  EXPECT_EQ(platform::device::interfaceIndex("en0"), 0u);
  interface("lo", false);
  write("sys/class/net/lo/address", "00:00:00:00:00:00\n");
  write("sys/class/net/lo/ifindex", "1\n");
  interface("eth0", false);
  write("sys/class/net/eth0/address", "52:54:00:12:34:56\n");
  write("sys/class/net/eth0/ifindex", "2\n");
  // lo is listed too, but its all-zero address does not count as one.
  EXPECT_EQ(MachineNetwork::handsetWifiInterface(), "eth0") << "no route, no Wi-Fi: the first with an address";
  interface("wlan0", true);
  write("sys/class/net/wlan0/address", "a0:b1:c2:d3:e4:f5\n");
  write("sys/class/net/wlan0/ifindex", "3\n");
  defaultRouteVia("eth0");
  EXPECT_EQ(MachineNetwork::handsetWifiInterface(), "wlan0") << "a wireless interface before the wired route";
  // en0 stands for the interface chosen above, so its index is the 3 in wlan0's ifindex file.
  unsigned index = platform::device::interfaceIndex("en0");
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(platform::device::linkAddressOfInterface(index),
            (std::vector<unsigned char>{0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}));
  EXPECT_EQ(platform::device::linkAddressOfInterface(1), std::nullopt) << "loopback has no address";
  EXPECT_EQ(platform::device::linkAddressOfInterface(99), std::nullopt);
  // The same through the system control's interface list.
  const auto listed = platform::device::readLinkAddressThroughInterfaceList(index);
  // An empty "failed" means that every step worked; otherwise it names the step that stopped the
  // read.
  EXPECT_EQ(listed.failed, std::nullopt);
  EXPECT_EQ(listed.address, (std::vector<unsigned char>{0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}));
  // No interface, the loopback and an index nobody has: all three stop at the same step, the one
  // for the size.
  for (unsigned none : {0u, 1u, 99u})
    EXPECT_EQ(platform::device::readLinkAddressThroughInterfaceList(none).failed,
              platform::device::InterfaceListStep::size)
        << none;
  // Five pairs where six are needed. This replaces the valid address written earlier.
  write("sys/class/net/eth0/address", "52:54:00:12:34\n");
  EXPECT_EQ(MachineNetwork::hardwareAddress("eth0"), std::nullopt) << "a short address is no address";
}

TEST(DeviceStateSettings, FileOverEnvironmentOverDefaultAndOtherLinesKept) {
  platform::testkit::TestEnvironment env;
  // A variable set in the environment of the test run would win over the default, so the defaults
  // are checked only where it is absent.
  if (!std::getenv("VELNORIA_SYSTEM_VERSION")) {
    EXPECT_EQ(UIDevice::currentDevice()->systemVersion(), "9.3.2");
  }
  if (!std::getenv("VELNORIA_DEVICE_IDIOM")) {
    EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPhone);
  }

  {
    // The enclosing block closes the stream, so the text is in the file before setSetting reads
    // and rewrites it. The spaces around "=" are there on purpose: the pad idiom must still be
    // understood.
    std::ofstream f(DeviceState::settingsPath());
    f << "# my handset\nVELNORIA_DEVICE_IDIOM = pad\n";
  }
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_SYSTEM_VERSION", "8.4.1"));
  EXPECT_EQ(UIDevice::currentDevice()->systemVersion(), "8.4.1");
  EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPad);
  auto text = platform::coding::readFile(DeviceState::settingsPath());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("# my handset"), std::string::npos) << *text;

  // The file has no model line yet, so the process's setting shows; once setSetting writes one,
  // the file wins.
  platform::Settings::set("VELNORIA_DEVICE_MODEL", "iPad");
  EXPECT_EQ(UIDevice::currentDevice()->model(), "iPad");
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_DEVICE_MODEL", "iPod touch"));
  EXPECT_EQ(UIDevice::currentDevice()->model(), "iPod touch") << "the file before the process's settings";
  platform::Settings::withhold("VELNORIA_DEVICE_MODEL");

  // The file keeps one NAME = value on each line, so a line break in a value or "=" in a name
  // could not be read back, and both are refused.
  EXPECT_FALSE(DeviceState::setSetting("VELNORIA_WIFI_SSID", std::string("two\nlines")));
  EXPECT_FALSE(DeviceState::setSetting("A=B", std::string("x")));

  // The form is width x height with an optional "@" and scale, so "414x736@3" gives 414 by 736 at
  // scale 3. A text that does not fit the form is stored, but reads as the default size.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_SCREEN", "320x568"));
  EXPECT_EQ(platform::device::mainScreenSize(), (std::pair<double, double>{320, 568}));
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_SCREEN", "414x736@3"));
  EXPECT_EQ(platform::device::mainScreenSize(), (std::pair<double, double>{414, 736}));
  EXPECT_EQ(DeviceState::screenScale(), 3);
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_SCREEN", "wide"));
  EXPECT_EQ(platform::device::mainScreenSize(), (std::pair<double, double>{375, 667})) << "the default";
}

// A change kept for this run only stands above the file and the environment and leaves the
// file as it was; the monitors hear it as any other change.
TEST(DeviceStateSettings, AChangeForThisRunOnlyLeavesTheFileAlone) {
  platform::testkit::TestEnvironment env;
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Home", "a0:b1:c2:d3:e4:f5"));
  // Taken after a change that does go to the file, so there is content to compare with later.
  const auto fileBefore = platform::coding::readFile(DeviceState::settingsPath());
  ASSERT_TRUE(fileBefore);

  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::None, std::nullopt, std::nullopt, DeviceState::Keep::ThisRun));
  EXPECT_EQ(DeviceState::network().kind, NetworkKind::None);
  EXPECT_EQ(platform::coding::readFile(DeviceState::settingsPath()), fileBefore) << "the file is untouched";
  // With no BSSID given, the run's entry hides the address in the file instead of letting it show
  // through.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::WiFi, "Cafe", std::nullopt, DeviceState::Keep::ThisRun));
  EXPECT_EQ(DeviceState::network().ssid, "Cafe");
  EXPECT_EQ(DeviceState::network().bssid, std::nullopt) << "withheld for this run";

  platform::Settings::set("VELNORIA_DEVICE_NAME", "from the process's settings");
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_DEVICE_NAME", "for this run", DeviceState::Keep::ThisRun));
  EXPECT_EQ(DeviceState::name(), "for this run");
  // Unlike setNetwork above, setSetting without a value removes the run's entry, so the next
  // source down answers again.
  ASSERT_TRUE(DeviceState::setSetting("VELNORIA_DEVICE_NAME", std::nullopt, DeviceState::Keep::ThisRun));
  EXPECT_EQ(DeviceState::name(), "from the process's settings") << "removed, the run's entry gives way";
  platform::Settings::withhold("VELNORIA_DEVICE_NAME");
  // The line-break rule holds here too, although this value would not go to the file.
  EXPECT_FALSE(DeviceState::setSetting("VELNORIA_WIFI_SSID", std::string("two\nlines"), DeviceState::Keep::ThisRun));

  // A file change under a run's entry does not show while the run's entry stands.
  ASSERT_TRUE(DeviceState::setNetwork(NetworkKind::Cellular));
  EXPECT_EQ(DeviceState::network().kind, NetworkKind::WiFi);
}

TEST(DeviceStateSettings, VendorIdentifierIsMadeOnceAndKept) {
  // Declared outside the block because it has to outlive the first environment for the comparison
  // at the end.
  std::string first;
  {
    platform::testkit::TestEnvironment env;
    // GTEST_SKIP returns from the whole test, so the second environment is not tried either; a
    // fixed identifier would be the same in both.
    if (std::getenv("VELNORIA_VENDOR_ID")) GTEST_SKIP() << "the environment names the identifier";
    first = UIDevice::currentDevice()->identifierForVendor();
    EXPECT_TRUE(isUuidV4(first)) << first;
    EXPECT_EQ(UIDevice::currentDevice()->identifierForVendor(), first);
    EXPECT_EQ(DeviceState::setting("VELNORIA_VENDOR_ID"), first) << "kept in the device-state file";
  }
  // Made only after the first environment has ended. It starts without the stored identifier, so a
  // new one has to be made.
  platform::testkit::TestEnvironment other;
  EXPECT_NE(UIDevice::currentDevice()->identifierForVendor(), first) << "another device, another identifier";
}
