#pragma once
// The broadband-account unbinding page, opened with a pay source. When the page reports an
// unbinding it posts "UnbindlingResult" with the page's message {"errorCode" (0 = unbound),
// "errorMsg"} as the notification's object. For now an empty screen; the page's report is
// `pageReportedUnbinding`.
#include <memory>
#include <string>

#include "main/base/JVViewController.h"

inline constexpr const char* kUnbindlingResultNotification = "UnbindlingResult";

class UnbundingViewController : public JVViewController {
  VELNORIA_OBJECT(UnbundingViewController, JVViewController)
 public:
  // initWithFramSource:.
  explicit UnbundingViewController(std::string framSource) : framSource_(std::move(framSource)) {}
  void viewDidLoad() override { addNavigationBackButton(); }

  const std::string& framSource() const { return framSource_; }
  // The page's message: posted as "UnbindlingResult".
  void pageReportedUnbinding(const std::shared_ptr<NSDictionary>& message);

 private:
  std::string framSource_;
};
