#pragma once
// What the operator's services hold of the protocol on their own side: the signing keys and
// secrets with which they check what the client signs, and the membership states they send. The
// sandbox is the client's peer, so it keeps its own copy of each value and reads it from the same
// VELNORIA_ setting the client reads (through its own table, SandboxSettings), with the same built-in value (tests/sandbox/
// PeerSettingsTest.cpp holds each pair equal); it takes none of them from the client's libraries,
// so a value wrong on one side shows as a refused request.
//
//   sandbox::peer::value(sandbox::peer::kMemberSignKey)   // "0123456789abcdef0123456789abcdef"
#include <cstdint>
#include <string>

#include "sandbox/SandboxSettings.h"

namespace sandbox::peer {

struct Setting {
  const char* name;     // the environment variable
  const char* builtIn;  // the value without it (the built-in keys are placeholders)
};

// The member service: the request-signing key mixed into every command's device sign.
inline constexpr Setting kMemberSignKey{"VELNORIA_MEMBER_SIGN_KEY", "0123456789abcdef0123456789abcdef"};
// The registration gateway: the constant of the SMS request's sign and the GUID of the device sign.
inline constexpr Setting kSmsSignKey{"VELNORIA_SMS_SIGN_KEY", "fedcba9876543210fedcba9876543210"};
inline constexpr Setting kDeviceSignGuid{"VELNORIA_DEVICE_SIGN_GUID", "01234567-89AB-CDEF-0123-456789ABCDEF"};
// The outside accounts' sign-in gateway: the seed that begins every request sign's input.
inline constexpr Setting kGatewaySignSeed{"VELNORIA_GATEWAY_SIGN_SEED", "0123456789abcdefGATEWAY"};
// The pay service: the constant appended to the recharge's signed text; the receipt service: the
// one appended to the receipt report's.
inline constexpr Setting kRechargeSign{"VELNORIA_PAY_RECHARGE_SIGN", "0123456789abcdef"};
inline constexpr Setting kReceiptSign{"VELNORIA_PAY_RECEIPT_SIGN", "0123456789abcde"};
// The store's receipt key (HMAC-SHA256 over a receipt's payload), with which the receipt service
// checks a reported receipt.
inline constexpr Setting kStoreReceiptKey{"VELNORIA_STORE_RECEIPT_KEY", "0123456789abcdef0123456789abcdef"};
// The Alipay application's answer key (HMAC-SHA256, Base64), with which the Alipay sign service
// checks an authorisation answer.
inline constexpr Setting kAlipayAnswerKey{"VELNORIA_ALIPAY_ANSWER_KEY", "0123456789abcdef0123456789abcdef"};

// The setting's value when it is set and not empty (SandboxSettings: the sandbox's table, then the
// environment), else the built-in value.
inline std::string value(const Setting& setting) { return SandboxSettings::value(setting.name, setting.builtIn); }

// The states of a membership as the member service sends them ("isVip", "other_isVip").
namespace vip {
inline constexpr std::int64_t kNotMember = 0;
inline constexpr std::int64_t kActive = 1;
inline constexpr std::int64_t kSuspended = 2;
}  // namespace vip

}  // namespace sandbox::peer
