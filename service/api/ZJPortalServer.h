#pragma once
// The speed-up portal endpoint: online the portal host (setting VELNORIA_PORTAL_SERVER_URL),
// offline the portal server's fixed address (VELNORIA_PORTAL_OFFLINE_URL); it parses replies.
#include <memory>

#include "service/api/ZJServer.h"
#include "service/api/ZJServerDataProcessProtocol.h"

class ZJPortalServer : public ZJServer, public ZJServerDataProcessProtocol {
  VELNORIA_OBJECT(ZJPortalServer, ZJServer)
 public:
  static std::shared_ptr<ZJPortalServer> sharedServer();
  // The configured addresses, read now.
  ZJPortalServer();
};
