/*
 * Adds small helpers to arrays: the filter and the mapping build new arrays, the removals change
 * the one given, and the file helpers pass through the keyed archive functions.
 */
#include "foundation/NSArray+X.h"

#include "foundation/KeyedArchiveFile.h"

namespace NSArrayX {

Id firstObject(const NSArray& array) { return isEmpty(array) ? nullptr : array.objectAtIndex(0); }

bool isEmpty(const NSArray& array) { return array.count() == 0; }

bool writeToFileForKey(const NSArray& array, const std::string& path, const std::string& key) {
  // An Id is needed, so the items go into a new NSArray, even when the array given is mutable.
  return foundation::writeArchiveFileForKey(NSArray::make(array.items()), path, key);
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

// Dropped nulls shift later results down, so indices need not match the input's.
std::shared_ptr<NSMutableArray> arrayGenWithBlock(const NSArray& array, const std::function<Id(const Id&)>& block) {
  auto out = NSMutableArray::make();
  for (const Id& e : array)
    if (Id r = block(e)) out->addObject(std::move(r));
  return out;
}

}  // namespace NSArrayX

namespace NSMutableArrayX {

Id arrayWithContentsOfFileForKey(const std::string& path, const std::string& key) {
  return foundation::readArchiveFileForKey(path, key);
}

void removeFirstObject(NSMutableArray& array) {
  if (array.count() > 0) array.removeObjectAtIndex(0);
}

void removeObjectsWithCondition(NSMutableArray& array, const NSArrayX::Test& test) {
  std::size_t i = 0;
  while (i < array.count()) {
    Id element = array.objectAtIndex(i);
    if (test(element)) {
      // All equal elements go at once and the rest close up, so i stays: accepting a in [a, b, a,
      // c] leaves [b, c] with i still 0.
      array.removeObject(element);
    } else {
      ++i;
    }
  }
}

}  // namespace NSMutableArrayX
