#pragma once
// A fixture with a test environment (time zone UTC, 2026-01-15 08:00), Wi-Fi, and the member
// facade's record put back to "no core" at the end.
#include <gtest/gtest.h>

#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/testing/TestEnvironment.h"

namespace passporttest {

struct PassportFixture : ::testing::Test {
  PassportFixture() {
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "home", "00:11:22:33:44:55");
  }
  ~PassportFixture() override {
    ZjMemberIosAdapter::instance()->setUserRecordForTesting(std::nullopt);
    NSUserDefaults::resetStandardUserDefaults();
    NSTimeZone::setDefaultTimeZone(nullptr);
  }
  platform::testkit::TestEnvironment env;
  std::shared_ptr<ZjMemberIosAdapter> member = ZjMemberIosAdapter::instance();
};

}  // namespace passporttest
