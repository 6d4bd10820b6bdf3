/*
 * Keeps the newest pay source and logs each refresh request, repeats included.
 */
#include "purchase/PurchaseScreen.h"

void PurchaseScreen::refreshPrice(const std::string& framSource) {
  framSource_ = framSource;
  priceRefreshes_.push_back(framSource);
}

void PurchaseScreen::viewDidLoad() {
  JVViewController::viewDidLoad();
  addNavigationBackButton();
}
