#pragma once
// Hears the member facade's sign-in and sign-out results (add it as an observer of
// ZjMemberIosAdapter). Used by the member test helpers and the sign-in benchmark.
#include <optional>

#include "member/ZjMemberIosAdapter.h"
#include "platform/core/Object.h"

class MemberResultWaiter : public NSObject, public ZjMemberEvents {
  VELNORIA_OBJECT(MemberResultWaiter, NSObject)
 public:
  std::optional<int> loginResult;
  bool loggedOut = false;
  void onLoginResult(int result) override { loginResult = result; }
  void onLogoutResultLogoutType(int, int) override { loggedOut = true; }
};
