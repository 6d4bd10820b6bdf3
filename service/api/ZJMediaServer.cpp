#include "service/api/ZJMediaServer.h"

#include "service/ServiceSettings.h"

using service::settings::baseURL;

ZJMediaServer::ZJMediaServer() : ZJServer(baseURL(service::settings::kMediaURL), baseURL(service::settings::kMediaURL)) {}

std::shared_ptr<ZJMediaServer> ZJMediaServer::sharedServer() {
  static auto* shared = new std::shared_ptr<ZJMediaServer>(std::make_shared<ZJMediaServer>());
  return *shared;
}
