#pragma once
// The duration cards a user holds: one list in the user-defaults entry "constant_activity_arr",
// in the order the cards were added. A card is its index in that list; equal records may occur
// several times, each one card. Each record is a dictionary of texts, "starttime" (the first day
// of the promotion that granted it) and "endtime" (the last day it may be used), both
// "yyyy-MM-dd" calendar days of the device's time zone; either may be absent.
//
//   auto cards = DurationCardList::pruneExpired();        // the duration-card screen opening
//   DurationCardList::appendCards({record, record});     // a promotion granting cards
//   DurationCardList::removeUsedCard(index, keptRecord); // the main screen, once the upgrade succeeded
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Values.h"

inline constexpr const char* kConstantActivityArr = "constant_activity_arr";

// One card's record and its dates. A record that is no dictionary, or a date that is no text,
// reads as absent.
struct DurationCardRecord {
  static constexpr const char* kStartTime = "starttime";
  static constexpr const char* kEndTime = "endtime";
  static constexpr const char* kDatePattern = "yyyy-MM-dd";

  // A record of the dates given; an absent one is left out (both absent: the empty record).
  static std::shared_ptr<NSDictionary> make(const std::optional<std::string>& startTime,
                                            const std::optional<std::string>& endTime);
  static std::optional<std::string> startTime(const Id& record);
  static std::optional<std::string> endTime(const Id& record);
  // The day a date text names, read by a fresh formatter with only the pattern set; null when
  // the text is absent or does not parse.
  static std::shared_ptr<NSDate> day(const std::optional<std::string>& text);
};

class DurationCardList {
 public:
  // A fresh mutable copy of the stored list; empty when the entry is absent or holds no array.
  static std::shared_ptr<NSMutableArray> cards();
  // The card has expired: its end day parses and lies before today. A card stays usable through
  // its end day; one whose end day does not parse never expires.
  static bool isExpired(const std::optional<std::string>& endTime);
  // Drops every expired record (with it every record equal to it) and returns what is left. The
  // entry is written back, and the defaults synchronised, only when something expired.
  static std::shared_ptr<NSMutableArray> pruneExpired();
  // Adds the records at the end of the stored list.
  static void appendCards(const std::vector<Id>& records);
  // The record at `index` of the stored list; null outside it.
  static Id cardAtIndex(std::int64_t index);
  // Removes one used card: the record at `index` when it still equals `record`, else the first
  // record equal to it, else nothing (the list changed after the card was chosen). True when a
  // card was removed and the list stored.
  static bool removeUsedCard(std::int64_t index, const Id& record);

 private:
  static void store(const std::shared_ptr<NSMutableArray>& cards);
};
