/*
 * Supplies a shared server with one setting for both addresses, so the online switch has no effect
 * until a setter changes one.
 */
#include "service/api/ZJDefaultServer.h"

#include "platform/home/SharedObject.h"
#include "service/ServiceSettings.h"

using service::settings::baseURL;

ZJDefaultServer::ZJDefaultServer() : ZJServer(baseURL(service::settings::kInterfaceAPIURL), baseURL(service::settings::kInterfaceAPIURL)) {}

std::shared_ptr<ZJDefaultServer> ZJDefaultServer::sharedServer() {
  static auto& slot = platform::SharedObject<ZJDefaultServer>::make();
  return slot.get();
}
