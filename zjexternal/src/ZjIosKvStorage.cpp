/*
 * Keeps a store's values in memory and carries its edits to a property-list file. The getters read
 * only the copy in memory; set and remove edit that copy and also record the change, and flush
 * replays the recorded changes over a fresh read of the file, then takes the merged result as the
 * new copy. Until a store is opened, the getters return their defaults and edits are ignored. open
 * and flush both take the name's lock first and the folder lock second, and hold both while they
 * use the file.
 */
#include "zjexternal/src/ZjIosKvStorage.h"

#include <cerrno>
#include <cstring>

#include "platform/home/AppHome.h"
#include "platform/home/AtomicFile.h"
#include "zjexternal/src/ZjStoreFiles.h"

namespace zjexternal {
namespace {

constexpr char kFolderName[] = "zj_sdks_kvstorage";

// A store name names a file inside the stores' folder: no "/" (nor a NUL, which would end the
// path early) can take it elsewhere.
bool isStoreName(const std::string& name) { return name.find_first_of(std::string("/\0", 2)) == std::string::npos; }

}  // namespace

ZjIosKvStorage::ZjIosKvStorage() : folder_(storeFolder(kFolderName)) {}

std::string ZjIosKvStorage::pathForName(const std::string& name) {
  return platform::AppHome::library() + "/" + kFolderName + "/" + name + ".plist";
}

std::optional<ZjKVDictionary> ZjIosKvStorage::loadLocked(const std::string& path) {
  std::string bytes;
  ZjKVDictionary dictionary;
  switch (platform::readWholeFile(path, bytes)) {
    case platform::FileRead::Missing:
      return dictionary;
    case platform::FileRead::Read:
      if (readPropertyList(bytes, dictionary)) return dictionary;
      break;
    case platform::FileRead::Failed:
      break;
  }
  // Reached for a file that could not be read or did not parse. Moving it aside keeps its bytes
  // and frees the path, so the empty dictionary returned below may be written there.
  if (!moveStoreFileAside(path)) return std::nullopt;
  return ZjKVDictionary{};
}

bool ZjIosKvStorage::open(const std::string& name) {
  if (!isStoreName(name)) {
    storeLog("key-value store: the name \"%s\" would leave the stores' folder; not opened", name.c_str());
    return false;
  }
  if (opened_ && !flush()) {
    storeLog("key-value store %s: changes not written before opening %s are dropped", path_.c_str(), name.c_str());
  }
  path_ = folder_ + "/" + name + ".plist";
  // Changes left by a failed flush belong to the previous store; kept, they would be written into
  // the one being opened.
  changes_.clear();
  {
    std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
    platform::FolderLock folderLock(path_);
    // A file that can neither be read nor set aside reads as empty; flush will not write over it.
    dictionary_ = loadLocked(path_).value_or(ZjKVDictionary{});
  }
  opened_ = true;
  return true;
}

int64_t ZjIosKvStorage::getInteger(const std::string& key, int64_t defaultValue) const {
  if (!dictionary_) return defaultValue;
  auto it = dictionary_->find(key);
  if (it == dictionary_->end()) return defaultValue;
  // A value stored under the key as another type counts as absent: an integer asked of a key
  // holding text gives the default.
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
  // Recorded even when this view lacks the key, because another object may have written it to the
  // file since; flush then erases it there.
  changes_[key] = std::nullopt;
}

bool ZjIosKvStorage::flush() {
  if (!opened_) return false;
  std::lock_guard<std::recursive_mutex> guard(storeFileLock(path_));
  if (!platform::AppHome::ensureFolder(folder_)) {
    storeLog("key-value store %s: flush failed: %s", path_.c_str(), std::strerror(errno));
    return false;
  }
  // The file as it is now, with this object's changes on top, written while no other process
  // (nor store object) can write it in between.
  platform::FolderLock folderLock(path_);
  std::optional<ZjKVDictionary> stored = loadLocked(path_);
  if (!stored) {
    storeLog("key-value store %s: flush refused: the file cannot be read nor set aside", path_.c_str());
    return false;
  }
  ZjKVDictionary merged = std::move(*stored);
  // A file holding a=1, b=2 with the changes b removed and c=3 becomes a=1, c=3; a key not in
  // changes_ keeps the file's value, even where this object's view is older.
  for (const auto& [key, change] : changes_) {
    if (change) {
      merged[key] = *change;
    } else {
      merged.erase(key);
    }
  }
  std::string bytes;
  if (!writePropertyList(merged, bytes)) {
    storeLog("key-value store %s: flush failed: the values cannot be written as a property list", path_.c_str());
    return false;
  }
  if (!platform::writeFileAtomically(path_, bytes, 0600)) {
    storeLog("key-value store %s: flush failed: %s", path_.c_str(), std::strerror(errno));
    return false;
  }
  // From here the view also shows what other objects wrote. The changes are forgotten only after
  // the write succeeded, so every failure return above leaves them for the next flush.
  dictionary_ = std::move(merged);
  changes_.clear();
  return true;
}

ZjKVStorage* newIosKvStorage() { return new ZjIosKvStorage(); }

// pathForName has to build the same path as open does, or the guard would ask for another lock
// than open and flush take.
ZjKVStorageGuard::ZjKVStorageGuard(const std::string& name)
    : guard_(storeFileLock(ZjIosKvStorage::pathForName(name))) {}

}  // namespace zjexternal
