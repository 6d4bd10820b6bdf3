#pragma once
// Alert shortcuts (class operations; nothing in the application calls them).
#include <memory>
#include <string>

#include "platform/ui/UIKit.h"

namespace UIAlertViewX {

// An alert without a title showing the message, with the button as its cancel button; shown,
// and returned.
std::shared_ptr<UIAlertView> messageBoxButtonTitle(const std::string& message, const std::string& buttonTitle);
// The same with a delegate, the first title as cancel button and the others added in order; an
// empty list gives an alert without buttons.
std::shared_ptr<UIAlertView> messageBoxButtonTitlesDelegate(const std::string& message,
                                                            const std::shared_ptr<NSArray>& buttonTitles,
                                                            const std::shared_ptr<UIAlertViewDelegate>& delegate);

}  // namespace UIAlertViewX
