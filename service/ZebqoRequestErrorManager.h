#pragma once
// The two tables through which a failed portal reply becomes a reaction: whether it is worth a
// retry, and which short text to show. Pure functions; any thread.
#include <optional>
#include <string>

#include "platform/core/Values.h"
#include "service/PortalErrorCode.h"

class ZebqoRequestErrorManager : public NSObject {
  VELNORIA_OBJECT(ZebqoRequestErrorManager, NSObject)
 public:
  // YES exactly for 500, 503, 705, 707, 711, 712, 713, 714, 716, 804, 805, 809, 810 and 815.
  static bool isNeedRetryError(PortalErrorCode code);
  // For the codes of the tip table (518, 715, 717, 718, 720): the server's message when it is
  // not empty (a text of spaces counts), else the table's text. Nil for every other code.
  static std::optional<std::string> onlyNeedTipMessageErrorErrCode(const std::optional<std::string>& serverMessage,
                                                                   PortalErrorCode code);
};
