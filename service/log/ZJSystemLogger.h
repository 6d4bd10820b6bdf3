#pragma once
// The local debug log: diagnostic text in files of the log folder, for developers. It is off
// unless switched on (setEnable(true)); while off, everything written to it is dropped.
//
//   ZJSystemLogger::write(NSString::make("HTTP request: ..."));   // dropped unless enabled
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Values.h"
#include "platform/ui/UIViewController.h"

class ZJSystemLogger : public NSObject {
  VELNORIA_OBJECT(ZJSystemLogger, NSObject)
 public:
  static std::shared_ptr<ZJSystemLogger> instance();

  bool enabled() const { return enabled_.load(); }
  void setEnabled(bool enabled) { enabled_.store(enabled); }

  // Switches the log. On: also installs the crash-report hook (an uncaught exception's
  // description is written, and waited for, before the process ends) and creates the log
  // folder. Off: only clears the flag.
  static void setEnable(bool enable);
  // Appends a record to the default file when the log is on: a text as it is, any other object
  // as its description, secrets in either masked first (platform/core/LogSecrets.h: loggableText).
  // Nil, or the log off: nothing.
  static void write(const Id& object);
  static void write(const std::string& text) { write(NSString::make(text)); }

  static std::shared_ptr<NSArray> allLogFiles();
  static std::optional<std::string> contentsOfFile(const std::string& fileName);
  static void removeLogFileNamed(const std::string& fileName);
  static void removeAllLogFiles();

  // When the log is on: shows the log-file list as the root of a new navigation controller,
  // presented (animated) on the key window's root view controller. Off: nothing.
  static void activeDevelopUI();
  // The log-file list's maker; the log browsers register theirs. Without one, nothing is shown.
  using BrowserFactory = std::function<std::shared_ptr<UIViewController>()>;
  static void setLogFilesBrowserFactory(BrowserFactory factory);

 private:
  std::atomic<bool> enabled_{false};
};
