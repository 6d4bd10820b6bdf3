#pragma once
// The error handed to the login helper's observers with a failed sign-in: domain "LoginError",
// the member service's result code, and the text shown to the user as its localised description.
#include <cstdint>
#include <memory>

#include "platform/core/Values.h"

class LoginError : public NSError {
  VELNORIA_OBJECT(LoginError, NSError)
 public:
  // Null for 0 (success). Codes 1 to 9, 101 and 102 have texts of their own; any other code
  // gives "登录错误码 <code>" while a network is reachable and "未连接至互联网" without one.
  static std::shared_ptr<LoginError> loginErrorWithCode(std::int32_t code);

  LoginError(std::int32_t code, const std::string& description);
};
