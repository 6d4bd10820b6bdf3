#pragma once
// The least purchase screen: the pay source it was opened with (its statistics "referfrom") and
// the price refreshes asked of it while shown. The Alipay and WeChat Pay screen stands on it
// until its own pay flow arrives.
#include <string>
#include <vector>

#include "main/base/JVViewController.h"

class PurchaseScreen : public JVViewController {
  VELNORIA_OBJECT(PurchaseScreen, JVViewController)
 public:
  explicit PurchaseScreen(std::string framSource) : framSource_(std::move(framSource)) {}

  // On the screen already shown: takes the new pay source and asks the prices again.
  void refreshPrice(const std::string& framSource);

  const std::string& framSource() const { return framSource_; }
  // The pay sources of the refreshes asked so far, oldest first.
  const std::vector<std::string>& priceRefreshes() const { return priceRefreshes_; }

  void viewDidLoad() override;

  static void registerMethods(platform::MethodTable<PurchaseScreen>& t) {
    t.method("refreshPrice:", &PurchaseScreen::refreshPrice);
  }

 private:
  std::string framSource_;
  std::vector<std::string> priceRefreshes_;
};
