/*
 * Puts an on/off switch in front of the file writer. While the switch is on, write masks an
 * object's text and queues it for the default file, and an uncaught exception takes the same path
 * before the process ends. The file operations pass straight through to ZJFileWritter whether the
 * log is on or off. The screen that lists the files comes from a factory registered from outside.
 */
#include "service/log/ZJSystemLogger.h"

#include "platform/home/SharedObject.h"
#include "platform/ui/UIKit.h"

#include "platform/core/NSException.h"
#include "platform/core/LogSecrets.h"
#include "service/log/ZJFileWritter.h"

namespace {
// How long the crash-report hook waits for its record before the process goes on to end.
constexpr double kCrashRecordWaitSeconds = 2.0;

void onUncaughtException(const std::string& description) {
  ZJSystemLogger::write(NSString::make(description));
  // The record is only queued by the line above, so without this wait the process could end before
  // it is on disk.
  ZJFileWritter::waitUntilWritten(kCrashRecordWaitSeconds);
}
}  // namespace

std::shared_ptr<ZJSystemLogger> ZJSystemLogger::instance() {
  static auto& slot = platform::SharedObject<ZJSystemLogger>::make();
  return slot.get();
}

void ZJSystemLogger::setEnable(bool enable) {
  instance()->setEnabled(enable);
  if (!enable) return;
  // Switching the log off later leaves this hook in place; its write is then dropped by the flag.
  NSSetUncaughtExceptionHandler(onUncaughtException);
  ZJFileWritter::initialization();
}

void ZJSystemLogger::write(const Id& object) {
  if (!object || !instance()->enabled()) return;
  ZJFileWritter::writeTextToFile(platform::log::loggableText(object));
}

std::shared_ptr<NSArray> ZJSystemLogger::allLogFiles() { return ZJFileWritter::allLogFiles(); }

std::optional<std::string> ZJSystemLogger::contentsOfFile(const std::string& fileName) {
  return ZJFileWritter::contentOfFile(fileName);
}

void ZJSystemLogger::removeLogFileNamed(const std::string& fileName) { ZJFileWritter::deleteFileNamed(fileName); }

void ZJSystemLogger::removeAllLogFiles() { ZJFileWritter::deleteAllFiles(); }

namespace {
platform::SharedValue<ZJSystemLogger::BrowserFactory>& browserFactory() {
  static auto& slot = platform::SharedValue<ZJSystemLogger::BrowserFactory>::make();
  return slot;
}
}  // namespace

void ZJSystemLogger::setLogFilesBrowserFactory(BrowserFactory factory) {
  browserFactory().with([&](BrowserFactory& f) { f = std::move(factory); });
}

void ZJSystemLogger::activeDevelopUI() {
  BrowserFactory factory = browserFactory().copy();
  if (!instance()->enabled() || !factory) return;
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return;
  // The list is made only after a root view controller to present it on has been found.
  auto browser = factory();
  if (!browser) return;
  root->presentViewControllerAnimatedCompletion(UINavigationController::initWithRootViewController(browser), true, nullptr);
}
