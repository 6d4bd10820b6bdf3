/*
 * Fetches the shared portal server on each call, keeping no copy.
 */
#include "service/api/JVPortalInfoAPIManager.h"

#include "service/api/ZJPortalServer.h"

std::shared_ptr<ZJServer> JVPortalInfoAPIManager::server() { return ZJPortalServer::sharedServer(); }
