/*
 * Gives a shared server one setting as both addresses; with no parser adopted, a manager by
 * default takes each reply as a success.
 */
#include "service/api/ZJMediaServer.h"

#include "platform/home/SharedObject.h"
#include "service/ServiceSettings.h"

using service::settings::baseURL;

ZJMediaServer::ZJMediaServer() : ZJServer(baseURL(service::settings::kMediaURL), baseURL(service::settings::kMediaURL)) {}

std::shared_ptr<ZJMediaServer> ZJMediaServer::sharedServer() {
  static auto& slot = platform::SharedObject<ZJMediaServer>::make();
  return slot.get();
}
