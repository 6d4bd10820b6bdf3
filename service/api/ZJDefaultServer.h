#pragma once
// The operator's interface API endpoint (setting VELNORIA_INTERFACE_API_URL, online and offline
// alike); it parses replies.
#include <memory>

#include "service/api/ZJServer.h"
#include "service/api/ZJServerDataProcessProtocol.h"

class ZJDefaultServer : public ZJServer, public ZJServerDataProcessProtocol {
  VELNORIA_OBJECT(ZJDefaultServer, ZJServer)
 public:
  static std::shared_ptr<ZJDefaultServer> sharedServer();
  // The configured addresses, read now.
  ZJDefaultServer();
};
