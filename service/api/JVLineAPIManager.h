#pragma once
// The base of the second generation's five requests to the line's interface (bandwidth, trial
// query, upgrade, keepalive, recover): GET "<server>/v2/<name>" on the server given at creation,
// which never changes. Their replies are read by the portal's rules
// (ZJServerDataProcessProtocol) even when that server is a plain ZJServer, so a reply whose
// status code is not 0 reaches the delegate as a failure with that code, never as a success.
// Parameters go in the standard query encoding unless a subclass says otherwise.
#include <memory>
#include <optional>
#include <string>

#include "service/api/ZJBaseAPIManager.h"
#include "service/api/ZJServer.h"

class JVLineAPIManager : public ZJBaseAPIManager, public ZJAPIManagerProtocol {
  VELNORIA_OBJECT(JVLineAPIManager, ZJBaseAPIManager)
 public:
  // initWithServer:
  explicit JVLineAPIManager(std::shared_ptr<ZJServer> server) : server_(std::move(server)) {}

  std::optional<std::string> apiVersion() override { return "v2"; }
  std::string httpMethod() override { return "GET"; }
  std::shared_ptr<ZJServer> server() override { return server_; }

  long long requestQueryStringSerizlizationStyle() const { return 0; }

  // The server's own parser when it has one, else the portal's rules.
  void processReceivedDataErrorShouldRetry(const Id& reply, std::shared_ptr<NSError>* error,
                                           bool* shouldRetry) override;

  static void registerMethods(platform::MethodTable<JVLineAPIManager>& t) {
    t.method(kZJRequestQueryStringStyleSelector, &JVLineAPIManager::requestQueryStringSerizlizationStyle);
  }

 private:
  const std::shared_ptr<ZJServer> server_;
};
