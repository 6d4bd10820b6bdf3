// The stored card list: pruning by the local calendar day on the mock clock, appending, and the
// removal of a used card when the list changed after it was chosen.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/core/NSDateFormatter.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/testing/TestEnvironment.h"
#include "promotions/DurationCards.h"

namespace {

// Counts the writes of the user-defaults file: each one renames a new file onto it.
class DefaultsWrites {
 public:
  // Watches the directory and not the file, because a rename puts a different file under the name
  // and a watch on the old one would miss later writes. For "/a/b.plist" the directory is "/a" and
  // the name to match "b.plist".
  DefaultsWrites() {
    const std::string path = NSUserDefaults::standardUserDefaults()->path();
    name_ = path.substr(path.rfind('/') + 1);
    // Non-blocking, so count() can read until the queue is empty and then return instead of
    // waiting for a next write.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, path.substr(0, path.rfind('/')).c_str(), IN_MOVED_TO);
  }
  // Closing the descriptor also ends its watch.
  ~DefaultsWrites() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  DefaultsWrites(const DefaultsWrites&) = delete;
  DefaultsWrites& operator=(const DefaultsWrites&) = delete;

  // Takes in the events queued since the last call and returns the total since construction, not
  // the difference.
  int count() {
    // The bytes are read in place as inotify_event, so the buffer needs that type's alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      // An empty queue makes read() return -1, which ends the loop; one read may deliver several
      // events.
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Other files renamed into the same directory are reported too and must not count.
        if (event->len > 0 && name_ == event->name) ++count_;
        // Events vary in length: a fixed header, then `len` bytes of name with its padding. With a
        // header of 16 bytes and a `len` of 16 the next event starts 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }
  bool watching() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string name_;
  int count_ = 0;
};

// A null pointer means an absent date, while "" is stored as an empty text.
Id card(const char* start, const char* end) {
  return DurationCardRecord::make(start ? std::optional<std::string>(start) : std::nullopt,
                                  end ? std::optional<std::string>(end) : std::nullopt);
}
Id ending(const char* end) { return card("2026-01-01", end); }

// A record without a readable end date appears as "-", so it still takes its place in a
// comparison. A null list gives the same result as an empty one.
std::vector<std::string> endTimes(const std::shared_ptr<NSArray>& list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (const auto& r : list->items()) out.push_back(DurationCardRecord::endTime(r).value_or("-"));
  return out;
}

struct DurationCards : ::testing::Test {
  platform::testkit::TestEnvironment env;

  // The defaults object is shared by the whole process; without the reset the next test would find
  // this test's cards.
  void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }

  // Puts the device in `zone` at the local wall time "yyyy-MM-dd HH:mm".
  void setLocalTime(const char* zone, const char* wallTime) {
    // The zone comes first because the formatter reads the wall time in it. Midnight on 15 January
    // 2026 is 08:00 UTC that day in Los Angeles, but 16:00 UTC on the 14th in Shanghai.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(zone));
    NSDateFormatter f;
    f.setDateFormat("yyyy-MM-dd HH:mm");
    auto when = f.dateFromString(wallTime);
    // Guards the dereference below; on failure only this helper returns, and the calling test goes
    // on.
    ASSERT_TRUE(when) << wallTime;
    env.clock().set(when->timeIntervalSince1970());
  }
  void store(std::vector<Id> cards) {
    NSUserDefaults::standardUserDefaults()->setObjectForKey(NSMutableArray::make(std::move(cards)), kConstantActivityArr);
  }
  std::shared_ptr<NSArray> stored() { return NSUserDefaults::standardUserDefaults()->arrayForKey(kConstantActivityArr); }
};

// A card is good through the whole of its last day, by the device's calendar. An end date of 15
// January is kept at 23:59 that day and dropped at 00:00 on the 16th. What cannot be read as a
// yyyy-MM-dd date is kept.
TEST_F(DurationCards, PruningDropsCardsWhoseLastDayIsBeforeTodayAndWritesOnlyWhenOneWent) {
  struct Case {
    const char* what;
    const char* now;  // local wall time
    std::vector<Id> cards;
    std::vector<std::string> left;
    int writes;
  };
  const Id odd = NSString::make("not a record");
  // The number has the digits of a past date, but it is not text, so it must not be taken for an
  // expired card.
  const Id wrongType = NSDictionary::make({{"endtime", NSNumber::make(20160214)}});
  // `writes` is 0 when nothing was dropped and 1 however many were: four expired cards still make
  // a single write.
  const std::vector<Case> cases = {
      {"last day today", "2026-01-15 12:00", {ending("2026-01-15")}, {"2026-01-15"}, 0},
      {"last day today, a minute before midnight", "2026-01-15 23:59", {ending("2026-01-15")}, {"2026-01-15"}, 0},
      {"last day today, just after midnight", "2026-01-15 00:00", {ending("2026-01-15")}, {"2026-01-15"}, 0},
      {"last day yesterday", "2026-01-15 00:01", {ending("2026-01-14"), ending("2026-01-16")}, {"2026-01-16"}, 1},
      {"yesterday's card at the first minute of today", "2026-01-16 00:00", {ending("2026-01-15")}, {}, 1},
      {"no end date", "2026-01-15 12:00", {card(nullptr, nullptr), card("2016-01-17", nullptr)}, {"-", "-"}, 0},
      {"another pattern", "2026-01-15 12:00",
       {ending("2016/02/14"), ending("20160214"), ending("2016.02.14"), ending("")},
       {"2016/02/14", "20160214", "2016.02.14", ""}, 0},
      {"no record, or a date that is no text", "2026-01-15 12:00", {odd, wrongType}, {"-", "-"}, 0},
      {"four equal expired cards", "2026-01-15 12:00",
       {ending("2016-02-14"), ending("2016-02-14"), ending("2026-02-01"), ending("2016-02-14"), ending("2016-02-14")},
       {"2026-02-01"}, 1},
      {"every card expired", "2026-01-15 12:00", {ending("2016-02-14"), ending("2025-12-31")}, {}, 1},
  };
  // The zones lie on both sides of UTC. At 00:01 in Shanghai it is still yesterday in UTC, and at
  // 23:59 in Los Angeles it is already tomorrow, so a comparison by UTC day would fail in one of
  // them.
  for (const char* zone : {"Asia/Shanghai", "America/Los_Angeles"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.what);
      setLocalTime(zone, c.now);
      store(c.cards);
      env.runUntilIdle();  // the cards stored above reach the file before the count starts
      DefaultsWrites writes;
      ASSERT_TRUE(writes.watching()) << errno;
      auto left = DurationCardList::pruneExpired();
      // The list returned and the list stored must agree, since a caller may go on with either.
      EXPECT_EQ(endTimes(left), c.left);
      EXPECT_EQ(endTimes(stored()), c.left);
      env.runUntilIdle();  // user defaults reach their file at the end of the main queue's turn
      EXPECT_EQ(writes.count(), c.writes);
    }
  }
}

// pruneExpired() gives an empty list and not null, both when the key is missing and when it holds
// something other than an array. Callers can therefore ask for the count without a check.
TEST_F(DurationCards, AnAbsentOrForeignEntryReadsAsNoCards) {
  DefaultsWrites writes;
  EXPECT_EQ(DurationCardList::pruneExpired()->count(), 0u);
  NSUserDefaults::standardUserDefaults()->setObjectForKey(NSString::make("cards"), kConstantActivityArr);
  const int before = writes.count();
  EXPECT_EQ(DurationCardList::pruneExpired()->count(), 0u);
  EXPECT_EQ(DurationCardList::cardAtIndex(0), nullptr);
  EXPECT_EQ(writes.count(), before) << "nothing expired, nothing written";
}

// The first call starts without a stored list and the second extends what the first one left. An
// index outside the list, negative or too large, gives null.
TEST_F(DurationCards, AppendedCardsGoAtTheEnd) {
  DurationCardList::appendCards({ending("2026-02-01"), ending("2026-02-02")});
  DurationCardList::appendCards({ending("2026-02-03")});
  EXPECT_EQ(endTimes(stored()), (std::vector<std::string>{"2026-02-01", "2026-02-02", "2026-02-03"}));
  // The expected record is built anew, so this compares content and not identity.
  EXPECT_TRUE(NSObjectEqual(DurationCardList::cardAtIndex(2), ending("2026-02-03")));
  EXPECT_EQ(DurationCardList::cardAtIndex(3), nullptr);
  EXPECT_EQ(DurationCardList::cardAtIndex(-1), nullptr);
}

// The index is tried first, and the chosen record is searched for when something else stands
// there. With b chosen at index 1 and the list now {x, a, b, c}, index 1 holds a, so b is removed
// at index 2.
TEST_F(DurationCards, AUsedCardIsRemovedOnlyWhereTheChosenRecordStillIs) {
  const Id a = ending("2026-02-01"), b = ending("2026-02-02"), c = ending("2026-02-03"), x = ending("2026-03-01");
  struct Case {
    const char* what;
    std::int64_t index;
    Id chosen;                  // the record at the index when the card was used
    std::vector<Id> atSuccess;  // the list when the upgrade succeeded
    std::vector<Id> left;
  };
  // Equal records show why the index still matters: from {b, a, b} with index 2 the last one goes,
  // leaving {b, a}, where a plain search would leave {a, b}. If the chosen record is gone or was
  // null, nothing is removed.
  const std::vector<Case> cases = {
      {"unchanged", 1, b, {a, b, c}, {a, c}},
      {"a card appended in front", 1, b, {x, a, b, c}, {x, a, c}},
      {"a card before it pruned", 1, b, {b, c}, {c}},
      {"equal records: the one at the index", 2, b, {b, a, b}, {b, a}},
      {"the chosen card gone", 1, b, {a, c}, {a, c}},
      {"the index beyond the list", 5, b, {a}, {a}},
      {"no record was at the index", 3, nullptr, {a, b}, {a, b}},
      {"the list emptied", 0, a, {}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    store(k.atSuccess);
    const bool removed = DurationCardList::removeUsedCard(k.index, k.chosen);
    // The result must be true exactly when the expected list is shorter than the one stored
    // before.
    EXPECT_EQ(removed, k.left.size() < k.atSuccess.size());
    EXPECT_EQ(endTimes(stored()), endTimes(NSArray::make(k.left)));
  }
}

}  // namespace
