#pragma once
// The second generation's recover (end of a speed-up): GET "<server>/v2/recover". Never
// retried: every failure is reported at once.
#include "service/api/JVLineAPIManager.h"

class JVRecoverAPIManager : public JVLineAPIManager {
  VELNORIA_OBJECT(JVRecoverAPIManager, JVLineAPIManager)
 public:
  using JVLineAPIManager::JVLineAPIManager;

  std::string apiName() override { return "recover"; }
  bool sendsAtMostOnce() override { return true; }
};
