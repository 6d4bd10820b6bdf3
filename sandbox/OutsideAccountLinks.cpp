/*
 * Takes the account out of an outside credential's text, and makes the member account for an
 * outside account under a free user id.
 */
#include "sandbox/OutsideAccountLinks.h"

#include "sandbox/Digests.h"
#include "sandbox/MemberService.h"

namespace sandbox {

std::string outsideAccountOf(const std::string& credential, const std::string& kind) {
  const std::string prefix = kind + ".";
  if (credential.rfind(prefix, 0) != 0) return "";
  const std::string rest = credential.substr(prefix.size());
  const auto dot = rest.find('.');
  // Exactly one dot may be left, with text on both sides. For the kind "qq", "qq.ann.7" gives
  // "ann", while "qq.ann", "qq..7", "qq.ann." and "qq.a.b.7" give an empty text.
  if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size() || rest.find('.', dot + 1) != std::string::npos)
    return "";
  const std::string serial = rest.substr(dot + 1);
  if (serial.find_first_not_of("0123456789") != std::string::npos) return "";
  return rest.substr(0, dot);
}

uint64_t addOutsideMember(MemberService& members, uint64_t& nextUserId, const std::string& service,
                          const std::string& account) {
  MemberAccount member;
  while (members.account(nextUserId)) ++nextUserId;
  member.userId = nextUserId++;
  member.name = service + "_" + account;
  member.password = randomHex(8);
  member.profile["nickName"] = account;
  members.addAccount(member);
  return member.userId;
}

}  // namespace sandbox
