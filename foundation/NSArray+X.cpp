#include "foundation/NSArray+X.h"

#include "platform/core/PropertyCoding.h"

namespace NSArrayX {

Id firstObject(const NSArray& array) { return isEmpty(array) ? nullptr : array.objectAtIndex(0); }

bool isEmpty(const NSArray& array) { return array.count() == 0; }

bool writeToFileForKey(const NSArray& array, const std::string& path, const std::string& key) {
  NSKeyedArchiver archiver;
  archiver.encodeObjectForKey(NSArray::make(array.items()), key);
  archiver.finishEncoding();
  auto data = archiver.encodedData();
  return data && platform::coding::writeFileAtomically(path, data->toString(), 0644);
}

bool containsObjectWithBlock(const NSArray& array, const Test& test) {
  for (const Id& e : array)
    if (test(e)) return true;
  return false;
}

std::shared_ptr<NSArray> subarrayWithBlock(const NSArray& array, const Test& test) {
  std::vector<Id> out;
  for (const Id& e : array)
    if (test(e)) out.push_back(e);
  return NSArray::make(std::move(out));
}

std::shared_ptr<NSMutableArray> arrayGenWithBlock(const NSArray& array, const std::function<Id(const Id&)>& block) {
  auto out = NSMutableArray::make();
  for (const Id& e : array)
    if (Id r = block(e)) out->addObject(std::move(r));
  return out;
}

}  // namespace NSArrayX

namespace NSMutableArrayX {

Id arrayWithContentsOfFileForKey(const std::string& path, const std::string& key) {
  auto bytes = platform::coding::readFile(path);
  if (!bytes) return nullptr;
  NSKeyedUnarchiver unarchiver(*NSData::make(*bytes));
  Id v = unarchiver.decodeObjectForKey(key);
  unarchiver.finishDecoding();
  return v;
}

void removeFirstObject(NSMutableArray& array) {
  if (array.count() > 0) array.removeObjectAtIndex(0);
}

void removeObjectsWithCondition(NSMutableArray& array, const NSArrayX::Test& test) {
  std::size_t i = 0;
  while (i < array.count()) {
    Id element = array.objectAtIndex(i);
    if (test(element)) {
      array.removeObject(element);
    } else {
      ++i;
    }
  }
}

}  // namespace NSMutableArrayX
