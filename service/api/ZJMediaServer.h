#pragma once
// The media endpoint of the log-control configuration (setting VELNORIA_MEDIA_URL, online and
// offline alike); its replies are not parsed.
#include <memory>

#include "service/api/ZJServer.h"

class ZJMediaServer : public ZJServer {
  VELNORIA_OBJECT(ZJMediaServer, ZJServer)
 public:
  static std::shared_ptr<ZJMediaServer> sharedServer();
  // The configured addresses, read now.
  ZJMediaServer();
};
