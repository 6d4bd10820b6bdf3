#pragma once
// Additions to arrays: the first element, emptiness, keyed archiving to a file and back,
// block filters and a mapping, and removal by condition.
#include <functional>
#include <memory>
#include <string>

#include "platform/Foundation.h"

namespace NSArrayX {

using Test = std::function<bool(const Id&)>;

// Null for an empty array, else the element at index 0.
Id firstObject(const NSArray& array);
bool isEmpty(const NSArray& array);
// Archives the array under `key` and writes the archive to `path` atomically.
bool writeToFileForKey(const NSArray& array, const std::string& path, const std::string& key);
// True at the first element the block accepts; later elements are not tested.
bool containsObjectWithBlock(const NSArray& array, const Test& test);
// The elements the block accepts, in order.
std::shared_ptr<NSArray> subarrayWithBlock(const NSArray& array, const Test& test);
// The block's results for the elements in order, leaving out null results.
std::shared_ptr<NSMutableArray> arrayGenWithBlock(const NSArray& array, const std::function<Id(const Id&)>& block);

}  // namespace NSArrayX

namespace NSMutableArrayX {

// The object stored under `key` in the archive file at `path`, as it was stored; null when the
// file is missing or unreadable or the key is absent.
Id arrayWithContentsOfFileForKey(const std::string& path, const std::string& key);
// Removes the element at index 0 of a non-empty array.
void removeFirstObject(NSMutableArray& array);
// Walks the array from index 0; where the block accepts an element, every element equal to it
// is removed and the same index is tested again.
void removeObjectsWithCondition(NSMutableArray& array, const NSArrayX::Test& test);

}  // namespace NSMutableArrayX
