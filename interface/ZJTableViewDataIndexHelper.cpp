/*
 * Stores values in a vector of vectors, where an index path's section picks the outer element and
 * its row the inner one. Reads and writes by position pass through exists, which builds on
 * valueCountOfSection, so one pair of range checks serves them. Searches walk the sections in
 * order and hand back an index path that stays right only until a removal shifts the positions.
 */
#include "interface/ZJTableViewDataIndexHelper.h"

std::int64_t ZJTableViewDataIndexHelper::addSection() {
  valueData_.emplace_back();
  return sectionCount() - 1;
}

void ZJTableViewDataIndexHelper::removeSection(std::int64_t section) {
  if (section < 0 || section >= sectionCount()) return;
  // Later sections move down by one: after removing section 1 of 0, 1, 2, the old section 2 is
  // section 1, and index paths obtained earlier may point elsewhere.
  valueData_.erase(valueData_.begin() + section);
}

std::int64_t ZJTableViewDataIndexHelper::addValueToSection(const Id& value, std::int64_t section) {
  // Refusing null keeps stored values non-null, so a null from valueAtRowOfSection can only mean
  // that the position does not exist.
  if (!value || section < 0 || section >= sectionCount()) return -1;
  auto& rows = valueData_[static_cast<std::size_t>(section)];
  rows.push_back(value);
  return static_cast<std::int64_t>(rows.size()) - 1;
}

std::int64_t ZJTableViewDataIndexHelper::valueCountOfSection(std::int64_t section) const {
  if (section < 0 || section >= sectionCount()) return 0;
  return static_cast<std::int64_t>(valueData_[static_cast<std::size_t>(section)].size());
}

std::int64_t ZJTableViewDataIndexHelper::totalValueCount() const {
  std::int64_t total = 0;
  for (const auto& rows : valueData_) total += static_cast<std::int64_t>(rows.size());
  return total;
}

bool ZJTableViewDataIndexHelper::exists(std::int64_t row, std::int64_t section) const {
  // A section outside has a count of 0, so this one comparison rejects bad sections as well as bad
  // rows, before callers cast the indexes to unsigned.
  return row >= 0 && row < valueCountOfSection(section);
}

bool ZJTableViewDataIndexHelper::setValueAtRowOfSection(const Id& value, std::int64_t row, std::int64_t section) {
  if (!exists(row, section)) return false;
  auto& rows = valueData_[static_cast<std::size_t>(section)];
  // Erasing moves the later rows up by one. A section that loses its last row remains, empty, so
  // the other section numbers do not change.
  if (value) rows[static_cast<std::size_t>(row)] = value;
  else rows.erase(rows.begin() + row);
  return true;
}

bool ZJTableViewDataIndexHelper::setValueAtIndexPath(const Id& value, const std::shared_ptr<NSIndexPath>& indexPath) {
  return indexPath && setValueAtRowOfSection(value, indexPath->row(), indexPath->section());
}

Id ZJTableViewDataIndexHelper::valueAtRowOfSection(std::int64_t row, std::int64_t section) const {
  if (!exists(row, section)) return nullptr;
  return valueData_[static_cast<std::size_t>(section)][static_cast<std::size_t>(row)];
}

Id ZJTableViewDataIndexHelper::valueAtIndexPath(const std::shared_ptr<NSIndexPath>& indexPath) const {
  return indexPath ? valueAtRowOfSection(indexPath->row(), indexPath->section()) : nullptr;
}

std::shared_ptr<NSIndexPath> ZJTableViewDataIndexHelper::indexPathOfValueWithComparator(
    const Id& value, const Comparator& comparator) const {
  // Calling an empty std::function would throw, so a missing comparator counts as no match.
  if (!comparator) return nullptr;
  for (std::size_t s = 0; s < valueData_.size(); ++s)
    for (std::size_t r = 0; r < valueData_[s].size(); ++r)
      if (comparator(valueData_[s][r], value) == 0)
        return NSIndexPath::indexPathForRowInSection(static_cast<std::int64_t>(r), static_cast<std::int64_t>(s));
  return nullptr;
}

std::shared_ptr<NSIndexPath> ZJTableViewDataIndexHelper::indexPathOfValue(const Id& value) const {
  // Two separate boxes of the same number do not match here; matching by content needs a
  // comparator of its own.
  return indexPathOfValueWithComparator(value, [](const Id& stored, const Id& sought) -> std::int64_t {
    return stored == sought ? 0 : -1;
  });
}
