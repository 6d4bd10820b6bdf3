#pragma once
// The duration-card screen. Using a card hands its index in the user-defaults array
// "constant_activity_arr" to the main screen, reached by message name through the application
// delegate ("rootVC", then "useShichangkaUpdate:"), and reports statistics event 130.
#include <cstdint>

#include "main/base/JVViewController.h"

inline constexpr const char* kConstantActivityArr = "constant_activity_arr";

class ShichangKaViewController : public JVViewController {
  VELNORIA_OBJECT(ShichangKaViewController, JVViewController)
 public:
  ShichangKaViewController() = default;
  void viewDidLoad() override { addNavigationBackButton(); }

  // A tap on the card at `index`.
  void useCardAtIndex(std::int64_t index);
};
