#pragma once
// User defaults: typed values under text keys, kept in a file under the application's
// Library/Preferences folder (owner-only permissions). Changes are written to the file once per
// turn of the main queue, however many values changed in it (a write is queued on the main queue
// at the first change), at synchronize(), when the application enters the background or ends, and
// when the object goes; the standard object, which lives for the process, writes them at the
// process's normal end too (exit, the end of main). synchronize() writes what is not yet written
// and reports whether the file is up to date: a value synchronised survives the process being
// killed, one not yet written does not. Values are copied in: a
// container changed after it was stored does not change what is stored. Thread-safe.
//
// Two processes sharing one home lose none of each other's changes: a write applies this
// object's changes to the file as it is then, under the advisory lock of the folder, and takes
// up what the other process wrote. A file that cannot be read is set aside (".unreadable") and
// the defaults start empty; when even that fails, the file is left as it is and the changes
// stay in memory, unwritten (reported on standard error; synchronize() is false).
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Values.h"

class NSUserDefaults : public NSObject {
  VELNORIA_OBJECT(NSUserDefaults, NSObject)
 public:
  // The defaults of the application's current home folder (a test's fresh home gets its own).
  static std::shared_ptr<NSUserDefaults> standardUserDefaults();
  // Tests: write the loaded instance's changes and forget it, so the next call reads the file
  // again ("a new process").
  static void resetStandardUserDefaults();

  explicit NSUserDefaults(std::string path);
  // Writes the changes not yet written, when the home folder of the file (which lies in
  // <home>/Library/Preferences/) is still there.
  ~NSUserDefaults() override;
  // What the destructor does, for an object that is never destroyed (the standard one at exit).
  void writePendingWhileHomeRemains();

  Id objectForKey(const std::string& key);
  // Text for a text value, or a number's text (as the platform converts); empty when absent.
  std::string stringForKey(const std::string& key);
  long long integerForKey(const std::string& key);
  double doubleForKey(const std::string& key);
  bool boolForKey(const std::string& key);
  std::shared_ptr<NSArray> arrayForKey(const std::string& key);
  std::shared_ptr<NSDictionary> dictionaryForKey(const std::string& key);
  std::shared_ptr<NSData> dataForKey(const std::string& key);

  // A null value removes the key. A value of a kind that cannot be stored is refused (false).
  bool setObjectForKey(const Id& value, const std::string& key);
  void setIntegerForKey(long long v, const std::string& key) { setObjectForKey(NSNumber::make(v), key); }
  void setDoubleForKey(double v, const std::string& key) { setObjectForKey(NSNumber::make(v), key); }
  void setBoolForKey(bool v, const std::string& key) { setObjectForKey(NSNumber::make(v), key); }
  void removeObjectForKey(const std::string& key);
  // Writes what is not yet written; true when what is in memory is on disk (inside a write
  // batch: true, the write being the batch's, at its end).
  bool synchronize();

  // While one lives, the object's writes wait, synchronize's included; the last batch to end
  // writes once what changed. The application's end runs its handlers inside one, so that every
  // synchronize they call costs one write of the file in all.
  class WriteBatch {
   public:
    explicit WriteBatch(std::shared_ptr<NSUserDefaults> defaults);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

   private:
    std::shared_ptr<NSUserDefaults> defaults_;
  };

  std::shared_ptr<NSDictionary> dictionaryRepresentation();
  const std::string& path() const { return path_; }

 private:
  void loadLocked();
  // Records a change (a null value: a removal) and queues the write of the changes on the main
  // queue, unless one is queued already.
  void changeLocked(const std::string& key, const Id& value);
  // The queued write.
  void writeQueuedChanges();
  bool saveLocked();
  std::mutex m_;
  std::string path_;
  bool loaded_ = false;
  std::shared_ptr<NSMutableDictionary> values_;
  // Changes not yet in the file: a value, or null for a removal.
  std::map<std::string, Id> pending_;
  bool writeQueued_ = false;
  int batches_ = 0;  // write batches alive
};
