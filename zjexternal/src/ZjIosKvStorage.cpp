#include "zjexternal/src/ZjIosKvStorage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AppHome.h"
#include "platform/AtomicFile.h"
#include "zjexternal/src/ZjStoreFiles.h"

namespace zjexternal {
namespace {

constexpr char kFolderName[] = "zj_sdks_kvstorage";

enum class ReadResult { Read, Missing, Failed };

ReadResult readWholeFile(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  bytes.clear();
  char buffer[16384];
  ReadResult result = ReadResult::Read;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      result = ReadResult::Failed;
      break;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

ZjIosKvStorage::ZjIosKvStorage() : folder_(storeFolder(kFolderName)) {}

std::string ZjIosKvStorage::pathForName(const std::string& name) {
  return platform::AppHome::library() + "/" + kFolderName + "/" + name + ".plist";
}

ZjKVDictionary ZjIosKvStorage::loadLocked(const std::string& path) {
  std::string bytes;
  ZjKVDictionary dictionary;
  switch (readWholeFile(path, bytes)) {
    case ReadResult::Missing:
      return dictionary;
    case ReadResult::Read:
      if (readPropertyList(bytes, dictionary)) return dictionary;
      break;
    case ReadResult::Failed:
      break;
  }
  moveStoreFileAside(path);
  return {};
}

bool ZjIosKvStorage::open(const std::string& name) {
  if (opened_) flush();
  path_ = folder_ + "/" + name + ".plist";
  changes_.clear();
  {
    std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
    dictionary_ = loadLocked(path_);
  }
  opened_ = true;
  return true;
}

int64_t ZjIosKvStorage::getInteger(const std::string& key, int64_t defaultValue) const {
  if (!dictionary_) return defaultValue;
  auto it = dictionary_->find(key);
  if (it == dictionary_->end()) return defaultValue;
  const int64_t* number = std::get_if<int64_t>(&it->second);
  return number != nullptr ? *number : defaultValue;
}

std::string ZjIosKvStorage::getString(const std::string& key, const std::string& defaultValue) const {
  if (!dictionary_) return defaultValue;
  auto it = dictionary_->find(key);
  if (it == dictionary_->end()) return defaultValue;
  const std::string* text = std::get_if<std::string>(&it->second);
  return text != nullptr ? *text : defaultValue;
}

void ZjIosKvStorage::set(const std::string& key, ZjKVValue value) {
  if (!opened_) return;
  if (!isPropertyListText(key)) {
    storeLog("key-value store %s: a key that is not text is not stored", path_.c_str());
    return;
  }
  (*dictionary_)[key] = value;
  changes_[key] = std::move(value);
}

void ZjIosKvStorage::setInteger(const std::string& key, int64_t value) { set(key, value); }

void ZjIosKvStorage::setString(const std::string& key, const std::string& value) { set(key, value); }

void ZjIosKvStorage::remove(const std::string& key) {
  if (!opened_ || key.empty()) return;
  dictionary_->erase(key);
  changes_[key] = std::nullopt;
}

bool ZjIosKvStorage::flush() {
  if (!opened_) return false;
  std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
  ZjKVDictionary merged = loadLocked(path_);
  for (const auto& [key, change] : changes_) {
    if (change) {
      merged[key] = *change;
    } else {
      merged.erase(key);
    }
  }
  std::string bytes;
  platform::AppHome::ensureFolder(folder_);
  if (!writePropertyList(merged, bytes) || !platform::writeFileAtomically(path_, bytes, 0600)) {
    storeLog("key-value store %s: flush failed", path_.c_str());
    return false;
  }
  dictionary_ = std::move(merged);
  changes_.clear();
  return true;
}

ZjKVStorage* newIosKvStorage() { return new ZjIosKvStorage(); }

ZjKVStorageGuard::ZjKVStorageGuard(const std::string& name)
    : guard_(storeFileLock(ZjIosKvStorage::pathForName(name))) {}

}  // namespace zjexternal
