// The sandbox keeps its own copy of every key, sign constant and code the protocol fixes
// (sandbox/PeerSettings.h), so a value changed on the client's side alone must show somewhere:
// here, each pair is held equal (setting name and built-in value), and the formats both sides
// speak (the store's receipt, the Alipay answer's sign) are written by the client's code and read
// by the sandbox's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "member/MemberVipStatus.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/alipay_sign/AlipayAnswerSign.h"
#include "platform/home/Settings.h"
#include "platform/store/receipt/StoreReceipt.h"
#include "purchase/pay/ZjPaySettings.h"
#include "sandbox/AlipaySignService.h"
#include "sandbox/Digests.h"
#include "sandbox/PeerSettings.h"
#include "sandbox/SandboxSettings.h"
#include "sandbox/StoreReceipt.h"

namespace {

namespace peer = sandbox::peer;

struct Pair {
  const char* constant;  // the client's name for it
  const char* clientName;
  const char* clientBuiltIn;
  peer::Setting sandbox;
};

const Pair kPairs[] = {
    {"zjmember::settings::kSignKey", zjmember::settings::kSignKey.name, zjmember::settings::kSignKey.builtIn,
     peer::kMemberSignKey},
    {"zjmember::settings::kSmsSignKey", zjmember::settings::kSmsSignKey.name, zjmember::settings::kSmsSignKey.builtIn,
     peer::kSmsSignKey},
    {"zjmember::settings::kDeviceSignGuid", zjmember::settings::kDeviceSignGuid.name,
     zjmember::settings::kDeviceSignGuid.builtIn, peer::kDeviceSignGuid},
    {"zjmember::settings::kGatewaySignSeed", zjmember::settings::kGatewaySignSeed.name,
     zjmember::settings::kGatewaySignSeed.builtIn, peer::kGatewaySignSeed},
    {"zjpay::settings::kRechargeSign", zjpay::settings::kRechargeSign.name, zjpay::settings::kRechargeSign.builtIn,
     peer::kRechargeSign},
    {"zjpay::settings::kReceiptSign", zjpay::settings::kReceiptSign.name, zjpay::settings::kReceiptSign.builtIn,
     peer::kReceiptSign},
    {"platform::store::StoreReceipt::kBuiltInKey", platform::store::StoreReceipt::kKeySetting,
     platform::store::StoreReceipt::kBuiltInKey, peer::kStoreReceiptKey},
    {"platform::alipay::kBuiltInAnswerKey", platform::alipay::kAnswerKeySetting, platform::alipay::kBuiltInAnswerKey,
     peer::kAlipayAnswerKey},
};

TEST(PeerSettings, EveryKeyAndSignConstantIsTheClientsSettingWithTheSameBuiltInValue) {
  for (const Pair& p : kPairs) {
    EXPECT_STREQ(p.clientName, p.sandbox.name) << p.constant << ": the sandbox reads another setting";
    EXPECT_STREQ(p.clientBuiltIn, p.sandbox.builtIn) << p.constant << ": the sandbox's built-in value differs";
  }
}

TEST(PeerSettings, MembershipStatesAreTheClients) {
  EXPECT_EQ(MemberVipStatuses::notMember, peer::vip::kNotMember) << "MemberVipStatuses::notMember";
  EXPECT_EQ(MemberVipStatuses::active, peer::vip::kActive) << "MemberVipStatuses::active";
  EXPECT_EQ(MemberVipStatuses::suspended, peer::vip::kSuspended) << "MemberVipStatuses::suspended";
}

// The keys in force, the built-in ones and one a setting names on each side (the client's in its
// settings, the sandbox's in its own): the receipt the store writes passes the receipt service's
// check only under the key it was signed with, and the Alipay sign service's sign is the Alipay
// application's.
TEST(PeerSettings, TheFormatsBothSidesSpeakAgreeUnderTheKeysInForce) {
  for (const char* key : {"", "another key"}) {
    SCOPED_TRACE(*key ? "keys set" : "built-in keys");
    for (const auto* setting : {&peer::kStoreReceiptKey, &peer::kAlipayAnswerKey}) {
      platform::Settings::set(setting->name, key);
      sandbox::SandboxSettings::set(setting->name, key);
    }

    platform::store::StoreReceipt written;
    written.transactions = {{"1000001", "", "com.dorvik.velnoria.vas5.month1", "2026-12-15 08:00:00"},
                            {"1000002", "1000001", "com.dorvik.velnoria.vas204.month3", "2026-12-15 09:30:00"}};
    const auto read = sandbox::StoreReceipt::read(written.text(), peer::value(peer::kStoreReceiptKey));
    ASSERT_TRUE(read) << "the receipt service refuses the store's receipt";
    EXPECT_EQ(read->bundleId, written.bundleId);
    ASSERT_EQ(read->transactions.size(), 2u);
    EXPECT_EQ(read->transactions[1].transactionId, "1000002");
    EXPECT_EQ(read->transactions[1].originalTransactionId, "1000001");
    EXPECT_EQ(read->transactions[1].productId, "com.dorvik.velnoria.vas204.month3");
    EXPECT_EQ(read->transactions[1].purchaseDate, "2026-12-15 09:30:00");
    EXPECT_FALSE(sandbox::StoreReceipt::read(written.text("a key of no store"), peer::value(peer::kStoreReceiptKey)));

    const std::string data = "success=\"true\"&auth_code=\"A1\"&result_code=\"200\"";
    const std::string sign = platform::alipay::answerSign(data);
    EXPECT_EQ(sandbox::AlipaySignService::answerSign(data, peer::value(peer::kAlipayAnswerKey)), sign);
    EXPECT_TRUE(sandbox::AlipaySignService::answerSignMatches(data, sign, peer::value(peer::kAlipayAnswerKey)));
    EXPECT_FALSE(sandbox::AlipaySignService::answerSignMatches(data + "&x", sign, peer::value(peer::kAlipayAnswerKey)));
  }
  for (const auto* setting : {&peer::kStoreReceiptKey, &peer::kAlipayAnswerKey}) {
    platform::Settings::forget(setting->name);
    sandbox::SandboxSettings::forget(setting->name);
  }
}

// What the receipt service refuses before it looks at a transaction.
TEST(PeerSettings, TheReceiptServiceRefusesWhatIsNoSignedReceipt) {
  const std::string key = "k";
  platform::store::StoreReceipt written;
  const std::string file = written.file(key);
  const auto hexMac = [&](const std::string& bytes) {
    const std::string mac = sandbox::hmacSha256(key, bytes);
    return sandbox::hexText(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no Base64", "not base64!"},
      {"Base64 of no JSON", sandbox::base64("payload")},
      {"a document without a signature", sandbox::base64(R"({"payload":"{}"})")},
      {"a member named twice", sandbox::base64(R"({"payload":"{}","payload":"{}","signature":")" + hexMac("{}") + "\"}")},
      {"the file cut short", sandbox::base64(file.substr(0, file.size() - 2))},
      {"a signed payload that is no object", sandbox::base64(R"({"payload":"[]","signature":")" + hexMac("[]") + "\"}")},
  };
  for (const auto& c : cases) EXPECT_FALSE(sandbox::StoreReceipt::read(c.text, key)) << c.what;
  EXPECT_TRUE(sandbox::StoreReceipt::read(sandbox::base64(file), key));
}

}  // namespace
