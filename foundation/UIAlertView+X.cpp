/*
 * Builds an untitled alert, shows it at once and returns it, either with one button or with a list
 * of titles and a delegate.
 */
#include "foundation/UIAlertView+X.h"

namespace UIAlertViewX {

std::shared_ptr<UIAlertView> messageBoxButtonTitle(const std::string& message, const std::string& buttonTitle) {
  auto alert = std::make_shared<UIAlertView>("", message, nullptr, buttonTitle, std::vector<std::string>{});
  alert->show();
  return alert;
}

std::shared_ptr<UIAlertView> messageBoxButtonTitlesDelegate(const std::string& message,
                                                            const std::shared_ptr<NSArray>& buttonTitles,
                                                            const std::shared_ptr<UIAlertViewDelegate>& delegate) {
  std::vector<std::string> titles;
  // A null list is treated like an empty one.
  if (buttonTitles)
    for (const auto& t : *buttonTitles) titles.push_back(platform::stringValue(t));
  const std::string cancel = titles.empty() ? std::string() : titles.front();
  // Titles A, B, C give cancel A and others B, C. With no titles the range is end to end, as
  // begin() + 1 would be out of bounds.
  const std::vector<std::string> others(titles.empty() ? titles.end() : titles.begin() + 1, titles.end());
  auto alert = std::make_shared<UIAlertView>("", message, delegate, cancel, others);
  alert->show();
  return alert;
}

}  // namespace UIAlertViewX
