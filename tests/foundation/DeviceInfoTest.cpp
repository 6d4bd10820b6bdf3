/*
 * Checks what a device reports about itself: version texts turned into numbers, rows of the
 * hardware model table, and the id made from a digest and a hash. Fixed texts with known answers
 * come first, then the values of the running system. Tests that need settings or a home folder
 * create a TestEnvironment before they ask for them. The two address tests build a small sys tree
 * in that home folder, point MachineNetwork at it, and tell from the printed message where a
 * look-up stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "foundation/UIDevice+X.h"
#include "foundation/ZJUDIDSolution.h"
#include "foundation/ZJUIDeviceHardwareItem.h"
#include "platform/device/MachineNetwork.h"
#include "platform/device/UIDevice.h"
#include "platform/home/InjectedFaults.h"
#include "platform/testing/TestEnvironment.h"

namespace {
// Both bounds are inclusive, and a single capital letter fails the text. The 40 to 48 asked of the
// id follow from its make-up: 32 digits of digest, then a 64-bit hash written with at least 8 and
// at most 16 digits.
bool isLowerHex(const std::string& s, std::size_t min, std::size_t max) {
  if (s.size() < min || s.size() > max) return false;
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

// Later parts are set down as decimal digits one behind the other: "7.1.2" is 7 + 0.1 + 0.02, and
// "7.0.12" is 7 + 0.012. So "6.1.10" and "6.1.1" both come to 6.11 and cannot be told apart. An
// empty or unreadable middle part keeps its place as 0, which makes "7..2" 7.02.
TEST(DeviceVersion, TheVersionNumberOfAVersionText) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"7.1.2", 7.12}, {"8.0", 8},       {"8.4.1", 8.41}, {"10.3", 10.3},  {"6.1.10", 6.11}, {"6.1.1", 6.11},
      {"7.0.12", 7.012}, {"9.10", 9.1}, {"9.1", 9.1},    {"9.3.2", 9.32}, {"7", 7},         {"", 0},
      {"abc", 0},      {"7..2", 7.02},  {"7.x.2", 7.02},
  };
  for (const auto& c : cases) EXPECT_NEAR(UIDeviceX::versionNumberOfString(c.text), c.expected, 1e-6) << c.text;
  // Odd parts take the handset's arithmetic (a whole-number conversion that never traps).
  for (const char* odd : {"7.-1", "7.1e40", "7.99999999999999999999", "7.nan", "7.1e40.3"})
    (void)UIDeviceX::versionNumberOfString(odd);
  // The sign belongs to the first part alone: -3 + 0.2 is -2.8.
  EXPECT_NEAR(UIDeviceX::versionNumberOfString("-3.2"), -2.8, 1e-6);
}

// The number at the start of the text counts and the rest is ignored: "7.1.2" ends at the second
// point, and "1e" is 1 because its exponent has no digits. A text without a number gives 0.
TEST(DeviceVersion, TheFloatValueOfAText) {
  struct Case {
    const char* text;
    float expected;
  } cases[] = {
      {"7.1.2", 7.1f}, {" 8", 8},  {"abc", 0},     {"-3.5x", -3.5f}, {"+2", 2}, {"1e3", 1000},
      {"1e", 1},       {".5", 0.5f}, {".", 0},     {"", 0},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(UIDeviceX::floatValueOfString(c.text), c.expected) << c.text;
  EXPECT_TRUE(std::isinf(UIDeviceX::floatValueOfString("1e400")));
  EXPECT_EQ(UIDeviceX::floatValueOfString("1e-400"), 0.0f);
}

TEST(DeviceVersion, TheSystemVersionComesFromTheSettingWithAHandsetDefault) {
  platform::testkit::TestEnvironment env;
  if (std::getenv("VELNORIA_SYSTEM_VERSION")) GTEST_SKIP() << "the environment names the version";
  EXPECT_EQ(UIDeviceX::iosVersionString(), "9.3.2");
  EXPECT_NEAR(UIDeviceX::iosVersion(), 9.32, 1e-9);
  // 9.3f widened to double differs from the double 9.3, so the expected value has to pass through
  // float too.
  EXPECT_DOUBLE_EQ(UIDeviceX::iosShortVersion(), static_cast<double>(9.3f));
  EXPECT_FALSE(UIDeviceX::isIPad());
  EXPECT_FALSE(UIDeviceX::isIphone_568()) << "the default screen is 375x667";
  EXPECT_EQ(UIDeviceX::deviceModel(), "iPhone");
}

TEST(DeviceHardware, TheModelTableWithItsDuplicateNumbers) {
  auto table = ZJUIDeviceHardwareItemManager::sharedInstance();
  EXPECT_EQ(table, ZJUIDeviceHardwareItemManager::sharedInstance());
  auto items = table->items();
  ASSERT_EQ(items->count(), 39u);
  std::map<int, int> uses;
  for (const Id& v : *items) {
    auto item = cast<ZJUIDeviceHardwareItem>(v);
    ASSERT_TRUE(item);
    ++uses[item->hardwareValue()];
  }
  std::set<int> twice;
  for (auto [number, n] : uses)
    if (n == 2) twice.insert(number);
  // 39 rows over 36 numbers leave three extra uses, and the three numbers found twice take them
  // up, so no number occurs three times. With 1 as the lowest and 36 as the highest, the 36
  // numbers also fill their range without a gap.
  EXPECT_EQ(twice, (std::set<int>{4, 19, 36}));
  ASSERT_EQ(uses.size(), 36u);
  EXPECT_EQ(uses.begin()->first, 1);
  EXPECT_EQ(uses.rbegin()->first, 36);

  struct Case {
    const char* type;
    const char* description;
    int value;
  } cases[] = {
      {"iPhone3,1", "iPhone 4", 4},      {"iPhone3,2", "iPhone 4", 4}, {"iPad2,4", "iPad 2", 19},
      {"iPad2,2", "iPad 2", 19},         {"x86_64", "Simulator", 36},  {"i386", "Simulator", 36},
      {"iPad1,2", "iPad 3G", 23},        {"iPhone6,2", "iPhone 5S (GSM+CDMA)", 12},
  };
  for (const auto& c : cases) {
    auto item = table->itemOfHardwareTypeString(c.type);
    ASSERT_NE(item, nullptr) << c.type;
    EXPECT_EQ(item->hardwareDescription(), c.description);
    EXPECT_EQ(item->hardwareValue(), c.value);
  }
  // The type must match exactly: other capitals or a trailing space find nothing, and the answer
  // is null, not a default row.
  for (const char* unknown : {"iPhone7,2", "", "IPHONE3,1", "iPhone3,1 "})
    EXPECT_EQ(table->itemOfHardwareTypeString(unknown), nullptr) << unknown;
}

TEST(DeviceHardware, ThisMachineAndRowsFromArrays) {
  auto device = UIDevice::currentDevice();
  std::string machine = UIDeviceX::hardwareString(*device);
  EXPECT_EQ(machine, platform::device::machineName());
  EXPECT_EQ(UIDeviceX::hardwareType(), machine);
  auto item = ZJUIDeviceHardwareItemManager::sharedInstance()->itemOfHardwareTypeString(machine);
  // A machine the table does not list counts as 0 and has no description, so the expected values
  // depend on where the test runs.
  EXPECT_EQ(UIDeviceX::hardware(*device), item ? item->hardwareValue() : 0);
  EXPECT_EQ(UIDeviceX::hardwareDescription(*device), item ? std::optional<std::string>(item->hardwareDescription()) : std::nullopt);
  // The machine name is read once, whichever thread is first.
  std::vector<std::string> seen(6);
  std::vector<std::thread> threads;
  // The threads write to separate elements of a vector that is sized beforehand, so they need no
  // lock; the joins must come before the elements are read.
  for (auto& s : seen) threads.emplace_back([&s, device] { s = UIDeviceX::hardwareString(*device); });
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_EQ(s, machine);

  // The array holds type, description and number, the number as text. Entries missing at the end
  // become an empty text and 0.
  auto row = ZJUIDeviceHardwareItem::itemWithArray(*NSArray::make({platform::str("iPod9,1"), platform::str("iPod"), platform::str("12")}));
  EXPECT_EQ(row->hardwareType(), "iPod9,1");
  EXPECT_EQ(row->hardwareValue(), 12);
  auto shortRow = ZJUIDeviceHardwareItem::itemWithArray(*NSArray::make({platform::str("x")}));
  EXPECT_EQ(shortRow->hardwareDescription(), "");
  EXPECT_EQ(shortRow->hardwareValue(), 0);
}

TEST(DeviceId, DigestsHashesAndTheIdsShape) {
  EXPECT_EQ(ZJUDIDSolution::md5StringFromString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(ZJUDIDSolution::md5StringFromString("中"), "aed1dfbc31703955e64806b799b67645");
  EXPECT_EQ(ZJUDIDSolution::md5StringFromString(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
  // Empty text gets an empty result here, although MD5 itself defines a digest for empty input.
  EXPECT_EQ(ZJUDIDSolution::md5StringFromString(""), "");
  EXPECT_EQ(ZJUDIDSolution::md5StringFromString(std::nullopt), "");
  EXPECT_EQ(ZJUDIDSolution::stringHash("abc"), 0xe71fa2190541574bULL);
  // The id is the digest followed by the hash in hex, here 32 + 16 = 48 characters.
  EXPECT_EQ(ZJUDIDSolution::udidOfSourceString("abc"), "900150983cd24fb0d6963f7d28e17f72e71fa2190541574b");
  EXPECT_EQ(ZJUDIDSolution::udidOfSourceString(std::nullopt), "00000000") << "no source: empty digest, hash 0";

  platform::testkit::TestEnvironment env;
  std::string id = ZJUDIDSolution::zjUDID();
  EXPECT_TRUE(isLowerHex(id, 40, 48)) << id;
  EXPECT_EQ(UIDeviceX::zjUDID(), id);
  EXPECT_TRUE(isLowerHex(ZJUDIDSolution::zjUDID_MD5(), 32, 32));
  EXPECT_EQ(id.substr(0, 32), ZJUDIDSolution::zjUDID_MD5());
  EXPECT_EQ(ZJUDIDSolution::zjUDID_HashToLength(0), std::nullopt);
  EXPECT_EQ(ZJUDIDSolution::zjUDID_HashToLength(-3), std::nullopt);
  // The length is taken from the end of the id, so 8 gives its last 8 characters. The full length
  // gives the whole id; one more, zero or less gives no value.
  EXPECT_EQ(ZJUDIDSolution::zjUDID_HashToLength(8), id.substr(id.size() - 8));
  EXPECT_EQ(ZJUDIDSolution::zjUDID_HashToLength(static_cast<std::int64_t>(id.size())), id);
  EXPECT_EQ(ZJUDIDSolution::zjUDID_HashToLength(static_cast<std::int64_t>(id.size()) + 1), std::nullopt);
  if (!std::getenv("VELNORIA_SYSTEM_VERSION")) {
    EXPECT_EQ(ZJUDIDSolution::zjUDIDSourceString_(), UIDevice::currentDevice()->identifierForVendor())
        << "from system version 6 on, the vendor identifier";
  }
}

TEST(DeviceId, EachFailingStepOfTheAddressTellsItsOwnMessage) {
  platform::testkit::TestEnvironment env;
  std::string root = env.homeFolder() + "/machine";
  platform::device::MachineNetwork::setRootsForTesting(root + "/proc", root + "/sys");
  std::filesystem::create_directories(root + "/sys/class/net/wlan0/wireless");
  std::ofstream(root + "/sys/class/net/wlan0/ifindex") << "3\n";
  std::ofstream(root + "/sys/class/net/wlan0/address") << "a0:b1:c2:0d:e4:f5\n";
  const std::pair<std::string, const char*> cases[] = {{"size", "Error: sysctl, take 1\n"},
                                                       {"allocation", "Could not allocate memory. error!\n"},
                                                       {"read", "Error: sysctl, take 2"}};
  for (const auto& [step, message] : cases) {
    SCOPED_TRACE(message);
    // The hook fails one named step and lets the others pass. The init-capture is needed because
    // C++17 does not allow a structured binding to be captured directly.
    platform::setFaultHookForTesting([step = step](platform::FaultSite site, const std::string& what) {
      return site == platform::FaultSite::InterfaceList && what == step;
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZJUDIDSolution::macAddress(), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
  }
  // Left in place, the last hook would go on failing the "read" step and the look-up below could
  // not succeed.
  platform::setFaultHookForTesting(nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZJUDIDSolution::macAddress(), "A0:B1:C2:0D:E4:F5");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  platform::device::MachineNetwork::setRootsForTesting("", "");
}

// The tree grows between the look-ups, so they get further in turn: no interface, then an index
// without an address, then the complete entry, whose small letters come back as capitals.
TEST(DeviceId, TheWifiInterfacesHardwareAddress) {
  platform::testkit::TestEnvironment env;
  std::string root = env.homeFolder() + "/machine";
  platform::device::MachineNetwork::setRootsForTesting(root + "/proc", root + "/sys");
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZJUDIDSolution::macAddress(), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: if_nametoindex error\n");
  std::filesystem::create_directories(root + "/sys/class/net/wlan0/wireless");
  std::ofstream(root + "/sys/class/net/wlan0/ifindex") << "3\n";
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZJUDIDSolution::macAddress(), std::nullopt) << "an interface without a link address";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: sysctl, take 1\n");
  std::ofstream(root + "/sys/class/net/wlan0/address") << "a0:b1:c2:0d:e4:f5\n";
  EXPECT_EQ(ZJUDIDSolution::macAddress(), "A0:B1:C2:0D:E4:F5");
  platform::device::MachineNetwork::setRootsForTesting("", "");
}
