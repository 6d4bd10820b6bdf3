#pragma once
// Turns a failed second-generation portal request into the view model its screen shows, and
// reports the statistics of failed upgrades and recovers. Class operations only; main thread.
//
// dealUpgradeError:withApiManger: reports first, by the manager that failed:
//   upgrade, 812        event 106 {provice_id, service_provider_id} from the reply's "province"
//                       and "sp" (each when present), then the timed event 105 begins
//   upgrade, 722        event 140, then event 111
//   upgrade, otherwise  event 140, then event 103 {result = "fail:<code>"}
//   recover             event 102 {result = "success"} for 812, else "fail:<code>"
// then gives a model by the code ("richMsg" is the server's text for the user, when it sent one):
//   500 503 707 712 713 714 716 724 804 805 809   state 4, label richMsg or "抱歉，服务器请求出错，请重试"
//   508                                         state 4, label richMsg or "您的试用次数已经用完", disabled
//   518 715 717 718 720                         state 1, tip from onlyNeedTipMessageError:errCode:, disabled
//   520                                         state 4, label richMsg or "当前宽带不支持提速"
//   any other (812 among them)                  none
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"
#include "service/PortalErrorCode.h"
#include "portal/RootViewModel.h"

class ZJBaseAPIManager;

class JVErrorManager : public NSObject {
  VELNORIA_OBJECT(JVErrorManager, NSObject)
 public:
  // YES for the reply parser's errors: -2000 (no object) and -2001 (no status code).
  static bool dealUniversalError(const std::shared_ptr<NSError>& error);
  // Reports the statistics above and returns the model, or null.
  static std::shared_ptr<RootViewModel> dealUpgradeErrorWithApiManger(const std::shared_ptr<NSError>& error,
                                                                     const std::shared_ptr<ZJBaseAPIManager>& manager);
  // For 518, 715, 717, 718 and 720: the server's text when it is present and not empty, else the
  // code's own text; null for any other code, whatever the text.
  static std::optional<std::string> onlyNeedTipMessageErrorErrCode(const std::optional<std::string>& message,
                                                                   PortalErrorCode errCode);
};
