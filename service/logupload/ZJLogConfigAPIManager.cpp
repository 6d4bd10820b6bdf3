/*
 * Describes one GET request on the media server by overriding the parts of the base request
 * manager that name it.
 */
#include "service/logupload/ZJLogConfigAPIManager.h"

#include "service/api/ZJMediaServer.h"

std::string ZJLogConfigAPIManager::apiName() { return "ZJNetAccPush/logs_control/logs_conf.js"; }

std::optional<std::string> ZJLogConfigAPIManager::apiVersion() { return ""; }

std::string ZJLogConfigAPIManager::httpMethod() { return "GET"; }

std::shared_ptr<ZJServer> ZJLogConfigAPIManager::server() { return ZJMediaServer::sharedServer(); }
