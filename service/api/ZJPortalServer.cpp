/*
 * Gives a shared server separate online and offline settings, so the process-wide switch decides
 * which host the next url() call returns.
 */
#include "service/api/ZJPortalServer.h"

#include "platform/home/SharedObject.h"
#include "service/ServiceSettings.h"

using service::settings::baseURL;

ZJPortalServer::ZJPortalServer()
    : ZJServer(baseURL(service::settings::kPortalServerURL), baseURL(service::settings::kPortalOfflineURL)) {}

std::shared_ptr<ZJPortalServer> ZJPortalServer::sharedServer() {
  static auto& slot = platform::SharedObject<ZJPortalServer>::make();
  return slot.get();
}
