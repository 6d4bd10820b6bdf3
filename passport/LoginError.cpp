/*
 * Turns a sign-in result code into an error whose description can be shown to the user: listed
 * codes have fixed texts, and the others get a text chosen by the network state at the moment of
 * the call.
 */
#include "passport/LoginError.h"

#include "foundation/ZJReachabilityHelper.h"

LoginError::LoginError(std::int32_t code, const std::string& description)
    : NSError("LoginError", code, NSDictionary::make({{"NSLocalizedDescription", NSString::make(description)}})) {}

std::shared_ptr<LoginError> LoginError::loginErrorWithCode(std::int32_t code) {
  const char* text = nullptr;
  switch (code) {
    case 0: return nullptr;
    case 1: text = "非法的SesssionId"; break;
    case 2: text = "账号不存在"; break;
    case 3: text = "密码错误"; break;
    case 4: text = "SesssionId不存在！该账号可能已在别处登录"; break;
    case 5: text = "Sesssion超时"; break;
    case 6: text = "账号异常，请输入正确的验证码重新登录"; break;
    case 7: text = "该账号已被锁定"; break;
    case 8: text = "系统繁忙，请稍后重试"; break;
    case 9: text = "登录超时！"; break;
    case 101: text = "微信拒绝授权"; break;
    case 102: text = "微信用户取消登录"; break;
    default: break;
  }
  if (text) return std::make_shared<LoginError>(code, text);
  // The network is asked only after the table, so code 3 reports a wrong password even offline,
  // while an unlisted 105 with a network gives "登录错误码 105".
  if (ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus() != NotReachable)
    return std::make_shared<LoginError>(code, "登录错误码 " + std::to_string(code));
  return std::make_shared<LoginError>(code, "未连接至互联网");
}
