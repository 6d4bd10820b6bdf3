#pragma once
// A fixture with a test environment (time zone UTC, 2026-01-15 08:00) and Wi-Fi; users sign in
// through the member facade (tests/support/MemberTestAccounts.h), whose core the environment's
// end stops.
#include <gtest/gtest.h>

#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/testing/TestEnvironment.h"
#include "tests/support/MemberTestAccounts.h"

namespace passporttest {

struct PassportFixture : ::testing::Test {
  PassportFixture() {
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    platform::device::DeviceState::setNetwork(platform::device::NetworkKind::WiFi, "home", "00:11:22:33:44:55");
  }
  ~PassportFixture() override {
    NSUserDefaults::resetStandardUserDefaults();
    NSTimeZone::setDefaultTimeZone(nullptr);
  }
  platform::testkit::TestEnvironment env;
  std::shared_ptr<ZjMemberIosAdapter> member = ZjMemberIosAdapter::instance();
};

}  // namespace passporttest
