#pragma once
// The activity list through the request-manager base: GET "<interface API host>/
// mobile_promote/manage/self_gets" on the default server, whose parser reads the reply. The
// service sends it and hands the outcome to its delegate (held weakly), when the delegate
// answers the message by name:
//
//   auto service = std::make_shared<JVActivityService>();
//   service->setDelegate(screen);   // answers "finishRequestWithData:" and "finishRequestWithError:"
//   service->requestActivityData();
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "service/api/ZJBaseAPIManager.h"
#include "service/api/ZJBaseService.h"

// The delegate's two callbacks, by message name: the reply, or the error.
struct JVActivityServiceDelegate {
  static constexpr char finishRequestWithData[] = "finishRequestWithData:";
  static constexpr char finishRequestWithError[] = "finishRequestWithError:";
};

class JVActivityAPIManager : public ZJBaseAPIManager, public ZJAPIManagerProtocol {
  VELNORIA_OBJECT(JVActivityAPIManager, ZJBaseAPIManager)
 public:
  JVActivityAPIManager() = default;
  std::string apiName() override { return "mobile_promote/manage/self_gets"; }
  std::optional<std::string> apiVersion() override { return std::nullopt; }
  std::string httpMethod() override { return "GET"; }
  // Always ZJDefaultServer::sharedServer.
  std::shared_ptr<ZJServer> server() override;
};

class JVActivityService : public ZJBaseService, public ZJAPIManagerDelegate, public ZJBaseServiceProtocol {
  VELNORIA_OBJECT(JVActivityService, ZJBaseService)
 public:
  JVActivityService() = default;

  // Created on first use, with the service as its delegate.
  std::shared_ptr<JVActivityAPIManager> apiManager();
  // "system_type" 1, "user_type" 1, "version" the bundle version, "province" and "operator"
  // "no_limit".
  void requestActivityData();

  // ---- ZJAPIManagerDelegate
  void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>& manager, const Id& data) override;
  void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                 const std::shared_ptr<NSError>& error) override;
  // Transport failures: nothing.
  void apiManagerHttpRequestFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                            const std::shared_ptr<NSError>& error) override;

  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& delegate) { delegate_ = delegate; }

 private:
  void tellDelegate(const char* selector, const Id& value);
  WeakId delegate_;
  std::shared_ptr<JVActivityAPIManager> apiManager_;
};
