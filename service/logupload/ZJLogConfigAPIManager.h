#pragma once
// The log-control configuration request: a GET of the media host's base address, "/" and
// "ZJNetAccPush/logs_control/logs_conf.js" (no version segment). It offers no retry rule, so it
// is never repeated.
#include <memory>
#include <optional>
#include <string>

#include "service/api/ZJBaseAPIManager.h"

class ZJLogConfigAPIManager : public ZJBaseAPIManager, public ZJAPIManagerProtocol {
  VELNORIA_OBJECT(ZJLogConfigAPIManager, ZJBaseAPIManager)
 public:
  std::string apiName() override;
  std::optional<std::string> apiVersion() override;
  std::string httpMethod() override;
  // ZJMediaServer::sharedServer.
  std::shared_ptr<ZJServer> server() override;
};
