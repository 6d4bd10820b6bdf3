#include "service/log/ZJSystemLogger.h"

#include "platform/ui/UIKit.h"

#include "platform/core/NSException.h"
#include "service/log/LogSecrets.h"
#include "service/log/ZJFileWritter.h"

namespace {
// How long the crash-report hook waits for its record before the process goes on to end.
constexpr double kCrashRecordWaitSeconds = 2.0;

void onUncaughtException(const std::string& description) {
  ZJSystemLogger::write(NSString::make(description));
  ZJFileWritter::waitUntilWritten(kCrashRecordWaitSeconds);
}
}  // namespace

std::shared_ptr<ZJSystemLogger> ZJSystemLogger::instance() {
  static auto* shared = new std::shared_ptr<ZJSystemLogger>(std::make_shared<ZJSystemLogger>());
  return *shared;
}

void ZJSystemLogger::setEnable(bool enable) {
  instance()->setEnabled(enable);
  if (!enable) return;
  NSSetUncaughtExceptionHandler(onUncaughtException);
  ZJFileWritter::initialization();
}

void ZJSystemLogger::write(const Id& object) {
  if (!object || !instance()->enabled()) return;
  ZJFileWritter::writeTextToFile(service::log::loggableText(object));
}

std::shared_ptr<NSArray> ZJSystemLogger::allLogFiles() { return ZJFileWritter::allLogFiles(); }

std::optional<std::string> ZJSystemLogger::contentsOfFile(const std::string& fileName) {
  return ZJFileWritter::contentOfFile(fileName);
}

void ZJSystemLogger::removeLogFileNamed(const std::string& fileName) { ZJFileWritter::deleteFileNamed(fileName); }

void ZJSystemLogger::removeAllLogFiles() { ZJFileWritter::deleteAllFiles(); }

namespace {
ZJSystemLogger::BrowserFactory& browserFactory() {
  static auto* f = new ZJSystemLogger::BrowserFactory();
  return *f;
}
}  // namespace

void ZJSystemLogger::setLogFilesBrowserFactory(BrowserFactory factory) { browserFactory() = std::move(factory); }

void ZJSystemLogger::activeDevelopUI() {
  if (!instance()->enabled() || !browserFactory()) return;
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return;
  auto browser = browserFactory()();
  if (!browser) return;
  root->presentViewControllerAnimatedCompletion(UINavigationController::initWithRootViewController(browser), true, nullptr);
}
