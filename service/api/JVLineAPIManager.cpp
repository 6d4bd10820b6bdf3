/*
 * Picks the parser for a line reply: the server object if it implements
 * ZJServerDataProcessProtocol, otherwise one shared rules object, which also covers a null server.
 */
#include "service/api/JVLineAPIManager.h"

#include "service/api/ZJServerDataProcessProtocol.h"

void JVLineAPIManager::processReceivedDataErrorShouldRetry(const Id& reply, std::shared_ptr<NSError>* error,
                                                           bool* shouldRetry) {
  if (auto* own = dynamic_cast<const ZJServerDataProcessProtocol*>(server_.get())) {
    own->handleDataErrorShouldRetry(reply, error, shouldRetry);
    return;
  }
  static const auto* portalRules = new ZJServerDataProcessProtocol();  // stateless, kept for the process
  portalRules->handleDataErrorShouldRetry(reply, error, shouldRetry);
}
