#include "service/api/ZJDefaultServer.h"

#include "service/ServiceSettings.h"

using service::settings::baseURL;

ZJDefaultServer::ZJDefaultServer() : ZJServer(baseURL(service::settings::kInterfaceAPIURL), baseURL(service::settings::kInterfaceAPIURL)) {}

std::shared_ptr<ZJDefaultServer> ZJDefaultServer::sharedServer() {
  static auto* shared = new std::shared_ptr<ZJDefaultServer>(std::make_shared<ZJDefaultServer>());
  return *shared;
}
