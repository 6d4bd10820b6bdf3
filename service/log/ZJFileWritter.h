#pragma once
// The log folder (Documents/SystemLogs) and its files: appending records, listing, reading and
// deleting. The local debug log (ZJSystemLogger) and the server-controlled log write here.
//
// A record is the time stamp "yyyy-MM-dd HH:mm:ss" taken when the append runs, ": ", a line
// break, 14 hyphens, a line break, the text, a line break, 14 hyphens, a line break and an
// empty line, in UTF-8. The text is written as it is: the loggers mask secrets in the values
// before they format it (platform/core/LogSecrets.h).
//
// Appends run in the background on one serial queue, so records reach a file whole and in the
// order they were written. No writer creates the log folder: only initialization and
// deleteAllFiles do; an append into a missing folder is dropped.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/NSDateFormatter.h"
#include "platform/core/ThreadChecks.h"
#include "platform/core/Values.h"

class ZJFileWritter : public NSObject {
  VELNORIA_OBJECT(ZJFileWritter, NSObject)
 public:
  static std::shared_ptr<ZJFileWritter> instance();

  // Filled on first read, then kept.
  // <Documents>/SystemLogs
  std::string folderPath();
  // The formatter of time stamps and of the default file's name: "yyyy-MM-dd HH:mm:ss", the
  // device's time zone.
  std::shared_ptr<NSDateFormatter> formatter();
  void setFormatter(std::shared_ptr<NSDateFormatter> formatter);
  // The default file's name: the date and time of its first use ("2016-08-15 10:23:45").
  std::string fileName();
  // The default file's path.
  std::string filePath();

  // Fixes the default file's name and creates the log folder (with its parents) when missing.
  static void initialization();
  // Queues one record for the named file (nullopt: the default file) and returns.
  static void writeTextToFileFileName(const std::string& text, const std::optional<std::string>& fileName);
  static void writeTextToFile(const std::string& text);
  // The log folder, "/" and the name (nullopt: the default file's name).
  static std::string filePath(const std::optional<std::string>& fileName);
  // The names of the folder's entries, as the file system lists them; null when the folder
  // cannot be read.
  static std::shared_ptr<NSArray> allLogFiles();
  // The whole file as UTF-8 text; nullopt when it is missing, empty or not UTF-8.
  static std::optional<std::string> contentOfFile(const std::string& fileName);
  // Removes the file (not a folder); errors are ignored.
  static void deleteFileNamed(const std::string& fileName);
  // Removes the log folder with everything in it; when that succeeded, creates it again, empty.
  static void deleteAllFiles();
  // Waits, at most `realSeconds` of real time, until the appends queued so far are written;
  // true when they are.
  static bool waitUntilWritten(double realSeconds);

  ZJFileWritter();

 private:
  static void append(const std::string& path, const std::string& text);
  std::mutex m_;
  std::optional<std::string> folderPath_;
  std::shared_ptr<NSDateFormatter> formatter_;
  std::optional<std::string> fileName_;
  std::shared_ptr<platform::DispatchQueue> appends_;
  platform::SequenceChecker appendSequence_;  // files are written on appends_ only
};
