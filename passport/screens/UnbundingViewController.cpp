/*
 * Relays the page's unbinding message unchanged to observers through the default notification
 * center.
 */
#include "passport/screens/UnbundingViewController.h"

#include "platform/core/NSNotificationCenter.h"

void UnbundingViewController::pageReportedUnbinding(const std::shared_ptr<NSDictionary>& message) {
  NSNotificationCenter::defaultCenter()->postNotificationNameObject(kUnbindlingResultNotification, message);
}
