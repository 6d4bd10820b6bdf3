#pragma once
// A two-level store: a list of sections, each a list of values in insertion order. Section and
// row indexes are positions in these lists; nothing fails loudly: an index outside answers
// nothing (or -1, 0, false) and changes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/UIKit.h"

class ZJTableViewDataIndexHelper : public NSObject {
  VELNORIA_OBJECT(ZJTableViewDataIndexHelper, NSObject)
 public:
  // A comparison of a stored value with the sought one: 0 for the same (NSOrderedSame).
  using Comparator = std::function<std::int64_t(const Id& stored, const Id& sought)>;

  ZJTableViewDataIndexHelper() = default;

  const std::vector<std::vector<Id>>& valueData() const { return valueData_; }

  // Appends an empty section; its index.
  std::int64_t addSection();
  void removeSection(std::int64_t section);
  std::int64_t sectionCount() const { return static_cast<std::int64_t>(valueData_.size()); }
  // Appends the value to the section; its row, -1 for a null value or a section outside.
  std::int64_t addValueToSection(const Id& value, std::int64_t section);
  std::int64_t valueCountOfSection(std::int64_t section) const;
  std::int64_t totalValueCount() const;
  // Replaces the value at an existing position (a null value removes that row); false, and
  // nothing changed, for a position that does not exist.
  bool setValueAtRowOfSection(const Id& value, std::int64_t row, std::int64_t section);
  bool setValueAtIndexPath(const Id& value, const std::shared_ptr<NSIndexPath>& indexPath);
  Id valueAtRowOfSection(std::int64_t row, std::int64_t section) const;
  Id valueAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const;
  // The first position, sections then rows in order, whose value the comparator finds the same;
  // null when none.
  std::shared_ptr<NSIndexPath> indexPathOfValueWithComparator(const Id& value, const Comparator& comparator) const;
  // The same by identity (the very same object).
  std::shared_ptr<NSIndexPath> indexPathOfValue(const Id& value) const;
  void clearAll() { valueData_.clear(); }

 private:
  bool exists(std::int64_t row, std::int64_t section) const;
  std::vector<std::vector<Id>> valueData_;
};
