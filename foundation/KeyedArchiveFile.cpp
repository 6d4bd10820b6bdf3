/*
 * Stores one object under a key in an archive file and loads it back, with the whole archive held
 * in memory on the way.
 */
#include "foundation/KeyedArchiveFile.h"

#include "platform/core/NSKeyedArchiver.h"
#include "platform/core/PropertyCoding.h"

namespace foundation {

bool writeArchiveFileForKey(const Id& value, const std::string& path, const std::string& key) {
  NSKeyedArchiver archiver;
  archiver.encodeObjectForKey(value, key);
  archiver.finishEncoding();
  auto data = archiver.encodedData();
  // Without archive data the file at path is left untouched.
  return data && platform::coding::writeFileAtomically(path, data->toString(), 0644);
}

Id readArchiveFileForKey(const std::string& path, const std::string& key) {
  auto bytes = platform::coding::readFile(path);
  if (!bytes) return nullptr;
  NSKeyedUnarchiver unarchiver(*NSData::make(*bytes));
  Id v = unarchiver.decodeObjectForKey(key);
  unarchiver.finishDecoding();
  return v;
}

}  // namespace foundation
