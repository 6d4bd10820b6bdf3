#pragma once
#include <map>
#include <optional>
#include <string>

#include "zjexternal/src/ZjKVStorage.h"
#include "zjexternal/src/ZjPropertyList.h"

namespace zjexternal {

// ZjKVStorage over property-list files <Library>/zj_sdks_kvstorage/<name>.plist.
//
// Store objects of one name may live on several threads, and in several processes sharing one
// home, at once. Each reads the file when it opens and keeps its own view; flush applies this
// object's changes (sets and removals since open or the last flush) to the file as it is then,
// under the name's lock and the advisory lock of the stores' folder (platform::FolderLock), and
// writes it whole with an atomic rename. So two objects that write different keys never lose
// each other's writes, and a key removed by one is not brought back by another. A file that
// cannot be read is moved aside; one that cannot be moved aside either is never written over
// (flush fails).
class ZjIosKvStorage : public ZjKVStorage {
 public:
  // Makes sure the stores' folder exists (a failure shows at flush).
  ZjIosKvStorage();

  bool open(const std::string& name) override;
  int64_t getInteger(const std::string& key, int64_t defaultValue) const override;
  void setInteger(const std::string& key, int64_t value) override;
  std::string getString(const std::string& key, const std::string& defaultValue) const override;
  // A key that is not UTF-8 text XML can hold (see isPropertyListText) cannot be written to the
  // file: setting it does nothing.
  void setString(const std::string& key, const std::string& value) override;
  void remove(const std::string& key) override;
  bool flush() override;

  // The file of a store name.
  static std::string pathForName(const std::string& name);

 private:
  void set(const std::string& key, ZjKVValue value);
  // The file's dictionary; empty when the file is missing, and when it is unreadable, which is
  // then moved aside; nullopt when it is unreadable and cannot be moved aside (nothing may be
  // written over it). Called with the name's lock held.
  static std::optional<ZjKVDictionary> loadLocked(const std::string& path);

  bool opened_ = false;
  std::string folder_;
  std::string path_;
  std::optional<ZjKVDictionary> dictionary_;  // absent until opened
  // Changes not yet flushed: a value set, or nullopt for a removal.
  std::map<std::string, std::optional<ZjKVValue>> changes_;
};

ZjKVStorage* newIosKvStorage();

}  // namespace zjexternal
