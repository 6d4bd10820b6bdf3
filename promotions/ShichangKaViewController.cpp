#include "promotions/ShichangKaViewController.h"

#include "service/ReportManager.h"

void ShichangKaViewController::useCardAtIndex(std::int64_t index) {
  if (Id delegate = UIApplication::sharedApplication()->delegate()) {
    if (Id root = delegate->performSelector("rootVC")) root->performSelector("useShichangkaUpdate:", {NSNumber::make(static_cast<long long>(index))});
  }
  ReportManager::sharedInstance()->report(130);
}
