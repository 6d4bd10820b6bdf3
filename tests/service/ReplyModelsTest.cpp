/*
 * Pins the values that newly built reply models hold before a reply fills them, so that code 0
 * can't be taken for no reply at all.
 */
#include <gtest/gtest.h>

#include "service/BWProvideServerInfo.h"
#include "service/BandWidthInfoModel.h"
#include "service/BandWidthKeepAliveInfoModel.h"
#include "service/BandWidthTryInfoModel.h"

TEST(ReplyModels, StartValuesTellAMissingReplyFromCodeZero) {
  BandWidthInfoModel info;
  EXPECT_EQ(info.errorCode, -1);
  EXPECT_FALSE(info.errorMsg);
  EXPECT_FALSE(info.canUpgrade);
  // ASSERT ends the test here, because the next check dereferences the pair.
  ASSERT_TRUE(info.bandwidth && info.maxbandwidth) << "the rate pairs exist from the start";
  EXPECT_EQ(info.bandwidth->downstream, 0);
  // Compared as pointers: with one shared object, writing one rate would change the other.
  EXPECT_NE(info.bandwidth, info.maxbandwidth);
  EXPECT_NE(BandWidthInfoModel().bandwidth, info.bandwidth) << "each model has its own pairs";

  BandWidthTryInfoModel trial;
  EXPECT_EQ(trial.errorCode, -1);
  EXPECT_EQ(trial.number_of_try, -1);
  EXPECT_EQ(trial.try_duration, -1);

  BandWidthKeepAliveInfoModel alive;
  EXPECT_EQ(alive.errorCode, -1);
  EXPECT_EQ(alive.updateType, 0);
  EXPECT_FALSE(alive.updateClientType);

  BWProvideServerInfo portal;
  EXPECT_EQ(portal.errorCode, -1);
  EXPECT_FALSE(portal.serviceProvider_name);
  EXPECT_TRUE(portal.isKindOfClass(BandWidthBaseInfoModel::staticClass()));
}
