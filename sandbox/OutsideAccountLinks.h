#pragma once
// What the sandbox's outside account services share: reading the outside credential the
// outside applications' stand-ins hand out ("<kind>.<account>.<serial>", see
// platform/services/OutsideAccounts.h), and the member account made for an outside account on
// its first sign-in.
#include <cstdint>
#include <string>

namespace sandbox {

class MemberService;

// The account of "<kind>.<account>.<serial>"; empty when the text has another form.
std::string outsideAccountOf(const std::string& credential, const std::string& kind);
// A new member account "<service>_<account>" (nick name the account, a random password) under
// the first free user id from `nextUserId` on, which moves past it; its user id.
uint64_t addOutsideMember(MemberService& members, uint64_t& nextUserId, const std::string& service,
                          const std::string& account);

}  // namespace sandbox
