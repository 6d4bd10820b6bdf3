/*
 * Keeps log records in files of one folder. Writers work out the path on their own thread and hand
 * the record to a serial queue, where it is stamped and written. Listing, reading and deleting run
 * at once on the caller's thread, so they see only what the queue has finished by then;
 * waitUntilWritten closes that gap. The folder path, the formatter and the default name are made
 * on first use and guarded by one mutex.
 */
#include "service/log/ZJFileWritter.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <unistd.h>

#include "platform/home/AppHome.h"
#include "platform/home/SharedObject.h"
#include "platform/core/PropertyCoding.h"
#include "platform/core/Text.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kStampFormat = "yyyy-MM-dd HH:mm:ss";

bool appendBytes(const std::string& path, const std::string& bytes) {
  // Without O_CREAT the open fails when the file is missing; append makes a new file by another
  // route.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t off = 0;
  while (ok && off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    // A call interrupted by a signal wrote nothing and is repeated. A short write moves off
    // forward, and the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else off += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}
}  // namespace

ZJFileWritter::ZJFileWritter() : appends_(platform::DispatchQueue::createSerial("ZJFileWritter.appends")) {}

std::shared_ptr<ZJFileWritter> ZJFileWritter::instance() {
  static auto& slot = platform::SharedObject<ZJFileWritter>::make();
  return slot.get();
}

std::string ZJFileWritter::folderPath() {
  std::lock_guard<std::mutex> g(m_);
  if (!folderPath_) folderPath_ = platform::AppHome::documents() + "/SystemLogs";
  return *folderPath_;
}

std::shared_ptr<NSDateFormatter> ZJFileWritter::formatter() {
  std::lock_guard<std::mutex> g(m_);
  if (!formatter_) {
    formatter_ = std::make_shared<NSDateFormatter>();
    formatter_->setDateFormat(kStampFormat);
  }
  return formatter_;
}

void ZJFileWritter::setFormatter(std::shared_ptr<NSDateFormatter> formatter) {
  std::lock_guard<std::mutex> g(m_);
  formatter_ = std::move(formatter);
}

std::string ZJFileWritter::fileName() {
  // Fetched before the lock is taken: formatter() locks the same mutex, and a std::mutex locked
  // twice by one thread would block for ever.
  auto f = formatter();
  std::lock_guard<std::mutex> g(m_);
  if (!fileName_) fileName_ = f ? f->stringFromDate(NSDate::date()) : std::string();
  return *fileName_;
}

std::string ZJFileWritter::filePath() { return filePath(std::nullopt); }

std::string ZJFileWritter::filePath(const std::optional<std::string>& name) {
  auto w = instance();
  return w->folderPath() + "/" + (name ? *name : w->fileName());
}

void ZJFileWritter::initialization() {
  auto w = instance();
  // Called for its effect: the name is fixed at this moment, not at the first record.
  w->fileName();
  platform::AppHome::lookUpFolder(w->folderPath());
}

void ZJFileWritter::writeTextToFile(const std::string& text) { writeTextToFileFileName(text, std::nullopt); }

void ZJFileWritter::writeTextToFileFileName(const std::string& text, const std::optional<std::string>& name) {
  append(filePath(name), text);
}

void ZJFileWritter::append(const std::string& path, const std::string& text) {
  auto w = instance();
  // Makes the formatter now if there is none. The block asks for it again, so one set in the
  // meantime stamps the record.
  w->formatter();
  w->appends_->async([w, path, text] {
    w->appendSequence_.check();
    auto f = w->formatter();
    std::string stamp = f ? f->stringFromDate(NSDate::date()) : std::string();
    std::string record = stamp + ": \n--------------\n" + text + "\n--------------\n\n";
    std::error_code ec;
    // The first record becomes the whole content of a new file, readable and writable by its owner
    // alone; later records are appended to it.
    const bool written = fs::exists(path, ec) ? appendBytes(path, record)
                                              : platform::coding::writeFileAtomically(path, record, 0600);
    // A record that cannot be written (into a missing folder: no writer makes it) is dropped.
    static_cast<void>(written);
  });
}

std::shared_ptr<NSArray> ZJFileWritter::allLogFiles() {
  std::error_code ec;
  fs::directory_iterator it(instance()->folderPath(), ec);
  if (ec) return nullptr;
  auto names = NSMutableArray::make();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return nullptr;
    names->addObject(NSString::make(it->path().filename().string()));
  }
  return names;
}

std::optional<std::string> ZJFileWritter::contentOfFile(const std::string& name) {
  auto bytes = platform::coding::readFile(filePath(name));
  if (!bytes || bytes->empty() || !platform::text::isValidUtf8(*bytes)) return std::nullopt;
  return bytes;
}

void ZJFileWritter::deleteFileNamed(const std::string& name) {
  std::string path = filePath(name);
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to a folder does not count as a folder and
  // the link is removed.
  if (fs::is_directory(fs::symlink_status(path, ec))) return;
  fs::remove(path, ec);
}

void ZJFileWritter::deleteAllFiles() {
  std::string folder = instance()->folderPath();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return;  // nothing removed: no folder is made
  fs::remove_all(folder, ec);
  if (!ec) platform::AppHome::lookUpFolder(folder);
}

bool ZJFileWritter::waitUntilWritten(double realSeconds) {
  // The marker runs after the appends queued before it. The block shares ownership of the promise,
  // because it may run after this call has timed out and returned.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  instance()->appends_->async([done] { done->set_value(); });
  return future.wait_for(std::chrono::duration<double>(realSeconds)) == std::future_status::ready;
}
