#pragma once
// The states of a membership, as the member service sends them ("isVip", "other_isVip") and the
// member facade answers them (isVip, otherIsVip). The sandbox's member service sets the same
// states, so this header stands alone: no library to link.
#include <cstdint>

using MemberVipStatus = std::int64_t;

namespace MemberVipStatuses {
inline constexpr MemberVipStatus notMember = 0;
inline constexpr MemberVipStatus active = 1;
inline constexpr MemberVipStatus suspended = 2;
}  // namespace MemberVipStatuses
