/*
 * Keeps the cards in the user defaults without a cached copy: each operation reads the whole list
 * afresh, and one that changes it works on that copy and writes it back through store. Changing a
 * returned list therefore does not alter the entry. Positions shift as cards go, so removal checks
 * the record as well as the index.
 */
#include "promotions/DurationCards.h"

#include "platform/core/NSUserDefaults.h"
#include "platform/core/ThreadChecks.h"
#include "service/VZTools.h"

namespace {

std::optional<std::string> textFor(const Id& record, const char* key) {
  auto dictionary = cast<NSDictionary>(record);
  if (!dictionary) return std::nullopt;
  auto text = cast<NSString>(dictionary->objectForKey(key));
  if (!text) return std::nullopt;
  return platform::stringValue(text);
}

}  // namespace

std::shared_ptr<NSDictionary> DurationCardRecord::make(const std::optional<std::string>& startTime,
                                                       const std::optional<std::string>& endTime) {
  NSDictionary::Map fields;
  if (startTime) fields[kStartTime] = NSString::make(*startTime);
  if (endTime) fields[kEndTime] = NSString::make(*endTime);
  return NSDictionary::make(std::move(fields));
}

std::optional<std::string> DurationCardRecord::startTime(const Id& record) { return textFor(record, kStartTime); }

std::optional<std::string> DurationCardRecord::endTime(const Id& record) { return textFor(record, kEndTime); }

std::shared_ptr<NSDate> DurationCardRecord::day(const std::optional<std::string>& text) {
  return text ? VZTools::DateWithStringWithFormate(*text, kDatePattern) : nullptr;
}

std::shared_ptr<NSMutableArray> DurationCardList::cards() {
  platform::assertMainThread();
  auto stored = NSUserDefaults::standardUserDefaults()->arrayForKey(kConstantActivityArr);
  return stored ? NSMutableArray::make(stored->items()) : NSMutableArray::make();
}

bool DurationCardList::isExpired(const std::optional<std::string>& endTime) {
  auto end = DurationCardRecord::day(endTime);
  auto today = VZTools::todayDate();
  // A missing day on either side gives false, which keeps the card. If today is the 10th, an end
  // day of the 9th has expired and one of the 10th has not.
  return end && today && end->compare(*today) < 0;
}

std::shared_ptr<NSMutableArray> DurationCardList::pruneExpired() {
  auto list = cards();
  // Collected first and removed afterwards, so the list does not change while it is walked.
  std::vector<Id> expired;
  for (const auto& record : list->items())
    if (isExpired(DurationCardRecord::endTime(record))) expired.push_back(record);
  if (expired.empty()) return list;
  // One call removes all equal records, so for a duplicate the second call finds nothing.
  for (const auto& record : expired) list->removeObject(record);
  store(list);
  return list;
}

void DurationCardList::appendCards(const std::vector<Id>& records) {
  auto list = cards();
  for (const auto& record : records) list->addObject(record);
  store(list);
}

Id DurationCardList::cardAtIndex(std::int64_t index) {
  auto list = cards();
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= list->count()) return nullptr;
  return list->objectAtIndex(static_cast<std::size_t>(index));
}

bool DurationCardList::removeUsedCard(std::int64_t index, const Id& record) {
  if (!record) return false;
  auto list = cards();
  std::optional<std::size_t> at;
  if (index >= 0 && static_cast<std::size_t>(index) < list->count() &&
      NSObjectEqual(list->objectAtIndex(static_cast<std::size_t>(index)), record)) {
    at = static_cast<std::size_t>(index);
  } else {
    // Reached when the list has shifted: C was chosen at index 2 of A, B, C, then A expired; index
    // 2 is now outside the list and the search finds C at 1.
    for (std::size_t i = 0; i < list->count() && !at; ++i)
      if (NSObjectEqual(list->objectAtIndex(i), record)) at = i;
  }
  if (!at) return false;
  // Removal goes by index because removing by value would take every equal card.
  list->removeObjectAtIndex(*at);
  store(list);
  return true;
}

void DurationCardList::store(const std::shared_ptr<NSMutableArray>& cards) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(cards, kConstantActivityArr);
  defaults->synchronize();
}
