#include "service/api/ZJPortalServer.h"

#include "service/ServiceSettings.h"

using service::settings::baseURL;

ZJPortalServer::ZJPortalServer()
    : ZJServer(baseURL(service::settings::kPortalServerURL), baseURL(service::settings::kPortalOfflineURL)) {}

std::shared_ptr<ZJPortalServer> ZJPortalServer::sharedServer() {
  static auto* shared = new std::shared_ptr<ZJPortalServer>(std::make_shared<ZJPortalServer>());
  return *shared;
}
