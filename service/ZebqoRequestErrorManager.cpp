/*
 * Classifies portal status codes with two stateless switch tables. They share no code, so one that
 * has a tip text is never one marked for retry.
 */
#include "service/ZebqoRequestErrorManager.h"

#include "service/NSString+Categories.h"

bool ZebqoRequestErrorManager::isNeedRetryError(PortalErrorCode code) {
  switch (code) {
    case 500: case 503:
    case 705: case 707: case 711: case 712: case 713: case 714: case 716:
    case 804: case 805: case 809: case 810: case 815:
      return true;
    default:
      return false;
  }
}

std::optional<std::string> ZebqoRequestErrorManager::onlyNeedTipMessageErrorErrCode(
    const std::optional<std::string>& serverMessage, PortalErrorCode code) {
  const char* text = nullptr;
  switch (code) {
    case 518: text = "当前账号无效，无法提速"; break;
    case 715: text = "账号异常，请重新登录"; break;
    case 717: text = "账号在其他地方登录， 请重新登录"; break;
    case 718: text = "账号登录异常，请重新登录"; break;
    case 720: text = "当前账号已在其他宽带提速"; break;
    default: return std::nullopt;
  }
  // The code is checked first: 715 with an empty message gives the table's text, while 500 gives
  // nullopt even when the server sent a message.
  if (NSStringCategories::notEmpty(serverMessage)) return serverMessage;
  return text;
}
