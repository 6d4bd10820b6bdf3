#pragma once
// The second generation's upgrade (start of a speed-up): GET "<server>/v2/upgrade". Never
// retried: every failure is reported at once.
#include "service/api/JVLineAPIManager.h"

class JVUpgradeAPIManger : public JVLineAPIManager {
  VELNORIA_OBJECT(JVUpgradeAPIManger, JVLineAPIManager)
 public:
  using JVLineAPIManager::JVLineAPIManager;

  std::string apiName() override { return "upgrade"; }
  bool sendsAtMostOnce() override { return true; }
};
