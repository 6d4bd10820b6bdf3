/*
 * Checks how a peer identifier is derived from the vendor identifier, stored in the keychain and
 * reused, how a MAC address is read from an interface tree, and how ZjUtil hands out its shared
 * instance. The fixture sets a known vendor identifier before a test body runs, so the first
 * peerID call has a predictable result. Later calls must return the stored value, whatever has
 * happened to the defaults or the vendor identifier since. The MAC tests point the network code at
 * a directory tree under the test's home folder, which they fill in step by step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/device/MachineNetwork.h"
#include "platform/device/UIDevice.h"
#include "platform/home/InjectedFaults.h"
#include "platform/services/Keychain.h"
#include "service/GetPeerID.h"
#include "service/ZjUtil.h"
#include "service/log/ZJFileWritter.h"
#include "service/log/ZJSystemLogger.h"
#include "ServiceTestSupport.h"

using platform::device::DeviceState;

namespace {
constexpr const char* kVendorId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
// MD5 of the vendor identifier, then its 64-bit FNV-1a hash in hex.
constexpr const char* kItsPeerId = "bee5e60d21a218f89dbae4736eafea924daf3f4ce4addc31";

struct PeerIdFixture : servicetest::ServiceFixture {
  explicit PeerIdFixture(platform::testkit::TestEnvironment::GlobalQueue mode =
                             platform::testkit::TestEnvironment::GlobalQueue::Deterministic)
      : ServiceFixture(mode) {
    DeviceState::setSetting("VELNORIA_VENDOR_ID", std::string(kVendorId));
  }
  // Runs before the base destructor, so the shared defaults object is dropped while the
  // environment it was used in still exists.
  ~PeerIdFixture() override { NSUserDefaults::resetStandardUserDefaults(); }
  // Reads the keychain directly instead of through GetPeerID, so a test can tell a stored id from
  // one that was only returned. The service and account strings must match those peerID uses.
  static std::optional<std::string> kept() {
    return Keychain::passwordForServiceAccount("velnoria_ios", "com.dorvik.iphone.zebqo");
  }
};

// TEST_F default-constructs its fixture, so running with the threaded global queue takes a type of
// its own.
struct ThreadedPeerIdFixture : PeerIdFixture {
  ThreadedPeerIdFixture() : PeerIdFixture(platform::testkit::TestEnvironment::GlobalQueue::Threads) {}
};
}  // namespace

TEST_F(PeerIdFixture, MadeFromTheVendorIdentifierAndKeptInTheKeychain) {
  // Must come before the first peerID call, which writes the entry as a side effect.
  EXPECT_EQ(kept(), std::nullopt);
  EXPECT_EQ(GetPeerID::peerID(), kItsPeerId);
  EXPECT_EQ(kept(), kItsPeerId);
  EXPECT_EQ(GetPeerID::peerID(), kItsPeerId);

  // No string gives an empty result, while an empty string is hashed like other input and gives
  // the MD5 of zero bytes.
  EXPECT_EQ(GetPeerID::md5StringFromString(std::nullopt), "");
  EXPECT_EQ(GetPeerID::md5StringFromString(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(GetPeerID::md5StringFromString("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(PeerIdFixture, AKeptIdWinsWhateverTheVendorIdentifierIsNow) {
  // Eight digits instead of the 48 of a derived id: the stored text comes back as it is, with no
  // check of its shape and no new derivation.
  ASSERT_TRUE(Keychain::setPasswordForServiceAccount("0123abcd", "velnoria_ios", "com.dorvik.iphone.zebqo"));
  EXPECT_EQ(GetPeerID::peerID(), "0123abcd");
  EXPECT_EQ(kept(), "0123abcd");
}

TEST_F(PeerIdFixture, KeptAcrossAWipeOfUserDefaultsAndANewVendorIdentifier) {
  const std::string first = GetPeerID::peerID();
  // A re-installation: the application's defaults are gone and the vendor identifier is new;
  // the keychain stays.
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(platform::str("1"), "AppHasInstalled");
  ASSERT_TRUE(defaults->synchronize());  // on disk, then wiped
  std::filesystem::remove(defaults->path());
  NSUserDefaults::resetStandardUserDefaults();
  DeviceState::setSetting("VELNORIA_VENDOR_ID", std::string("11111111-2222-4333-8444-555555555555"));
  env.resetSharedObjects();  // a new process
  // Confirms that the wipe took effect; without this the next check could pass on leftover
  // defaults.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("AppHasInstalled"), nullptr);
  // The new vendor identifier would hash to something else, so equality means the id came from the
  // keychain.
  EXPECT_EQ(GetPeerID::peerID(), first);
}

TEST_F(ThreadedPeerIdFixture, ConcurrentFirstCallsMakeItOnce) {
  ZJSystemLogger::setEnable(true);
  // Sized before the threads start, so the elements do not move and each thread writes only to its
  // own.
  std::vector<std::string> ids(8);
  {
    std::vector<std::thread> threads;
    for (auto& id : ids) threads.emplace_back([&id] { id = GetPeerID::peerID(); });
    for (auto& t : threads) t.join();
  }
  // The log is written apart from the calls that fill it, so the file is read only after the
  // pending lines are out.
  ASSERT_TRUE(ZJFileWritter::waitUntilWritten(10));
  std::string log = ZJFileWritter::contentOfFile(ZJFileWritter::instance()->fileName()).value_or("");
  ZJSystemLogger::setEnable(false);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), std::set<std::string>{kItsPeerId});
  EXPECT_EQ(kept(), kItsPeerId);
  // Counts occurrences, resuming one character after each hit.
  auto count = [&log](const std::string& text) {
    std::size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // The leading newline ties the match to the start of a line, so the "## peerid: " line is not
  // counted here. One line with the vendor identifier and one with the result mean that a single
  // thread did the derivation and the other seven reused it.
  EXPECT_EQ(count("\npeerid: " + std::string(kVendorId) + "\n"), 1u) << log;
  EXPECT_EQ(count("\n## peerid: " + std::string(kItsPeerId) + "\n"), 1u) << log;
}

TEST_F(PeerIdFixture, TheMacAddressTellsEachFailingStepInItsOwnWords) {
  std::string root = env.homeFolder() + "/machine";
  platform::device::MachineNetwork::setRootsForTesting(root + "/proc", root + "/sys");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(getmacaddress(), std::nullopt);
  // The messages end in a slash and the letter n, not in a line break, and are compared exactly
  // so.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: if_nametoindex error/n");
  std::filesystem::create_directories(root + "/sys/class/net/wlan0/wireless");
  std::ofstream(root + "/sys/class/net/wlan0/ifindex") << "3\n";
  std::ofstream(root + "/sys/class/net/wlan0/address") << "a0:b1:c2:0d:e4:f5\n";
  const std::pair<std::string, const char*> cases[] = {{"size", "Error: sysctl, take 1/n"},
                                                       {"allocation", "Could not allocate memory. error!/n"},
                                                       {"read", "Error: sysctl, take 2"}};
  for (const auto& [step, message] : cases) {
    SCOPED_TRACE(message);
    // Fails one named step of the interface listing per round and lets the others through. The
    // init-capture copies step, since C++17 does not allow a structured binding to be captured by
    // name.
    platform::setFaultHookForTesting([step = step](platform::FaultSite site, const std::string& what) {
      return site == platform::FaultSite::InterfaceList && what == step;
    });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(getmacaddress(), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), message);
  }
  // The hook has to go before the success case, or the "read" step would still fail.
  platform::setFaultHookForTesting(nullptr);
  ::testing::internal::CaptureStdout();
  // The colons are dropped and the letters raised: a0:b1:c2:0d:e4:f5 becomes A0B1C20DE4F5.
  EXPECT_EQ(getmacaddress(), "A0B1C20DE4F5");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  platform::device::MachineNetwork::setRootsForTesting("", "");
}

TEST_F(PeerIdFixture, IdUtilities) {
  // The largest 64-bit value, 2^64 - 1, which a signed conversion would print as -1.
  EXPECT_EQ(ZjUtil::trasnUInt64ToString(18446744073709551615ull), "18446744073709551615");
  EXPECT_EQ(ZjUtil::trasnUInt64ToString(0), "0");

  // Has to precede sharedInstanceMethod: once the shared instance exists, allocWithZone returns
  // null.
  auto loose = ZjUtil::allocWithZone();
  ASSERT_TRUE(loose) << "an instance while no shared one exists";
  auto shared = ZjUtil::sharedInstanceMethod();
  EXPECT_NE(shared, loose);
  EXPECT_EQ(ZjUtil::sharedInstanceMethod(), shared);
  EXPECT_EQ(ZjUtil::allocWithZone(), nullptr) << "none once the shared one exists";
  EXPECT_EQ(shared->copyWithZone(), shared);

  // Three stages on one instance: no interface gives nothing, a readable address is returned and
  // remembered, and deleting the address file afterwards changes nothing. The output of the first
  // stage is captured only to keep it out of the test log.
  std::string root = env.homeFolder() + "/machine";
  platform::device::MachineNetwork::setRootsForTesting(root + "/proc", root + "/sys");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(shared->getMacAdress(), std::nullopt);
  ::testing::internal::GetCapturedStdout();
  std::filesystem::create_directories(root + "/sys/class/net/wlan0/wireless");
  std::ofstream(root + "/sys/class/net/wlan0/ifindex") << "3\n";
  std::ofstream(root + "/sys/class/net/wlan0/address") << "a0:b1:c2:0d:e4:f5\n";
  EXPECT_EQ(shared->getMacAdress(), "A0B1C20DE4F5") << "a failure is not kept";
  std::filesystem::remove(root + "/sys/class/net/wlan0/address");
  EXPECT_EQ(shared->getMacAdress(), "A0B1C20DE4F5") << "kept once made";
  platform::device::MachineNetwork::setRootsForTesting("", "");
}
