/*
 * Drives the log writer, the logger switch in front of it and the masking of secrets, comparing
 * whole files and whole texts. A logged value is masked, formatted as a stamped record and
 * appended on a queue, so the cases run or wait for that queue before they read a file. The folder
 * has to exist before anything is written: switching the logger on or calling initialization()
 * makes it. Most file cases use the deterministic queue and the test clock, which makes stamps and
 * file names predictable; the threaded fixture is for concurrent appends and the crash hook.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Foundation.h"
#include "platform/core/NSException.h"
#include "platform/core/LogSecrets.h"
#include "service/log/ZJFileWritter.h"
#include "service/log/ZJSystemLogger.h"
#include "ServiceTestSupport.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// Builds the exact bytes expected for one record: the stamp and a colon, a dashed line, the text,
// a dashed line and an empty line. Records follow each other directly, so a file's expected
// content is the plain concatenation of these.
std::string record(const std::string& stamp, const std::string& text) {
  return stamp + ": \n--------------\n" + text + "\n--------------\n\n";
}

struct LogFixture : servicetest::ServiceFixture {
  explicit LogFixture(testkit::TestEnvironment::GlobalQueue mode = testkit::TestEnvironment::GlobalQueue::Deterministic)
      : ServiceFixture(mode) {}
  // The switch is static and outlives the fixture. This body runs before the base class destroys
  // the environment, so the logger is off by the time its home folder and queue go away.
  ~LogFixture() override { ZJSystemLogger::setEnable(false); }
  std::string folder() const { return env.homeFolder() + "/Documents/SystemLogs"; }
  // A file that is missing, empty or not readable as text gives "" here, so a comparison with an
  // expected record fails instead of throwing.
  std::string defaultFile() { return ZJFileWritter::contentOfFile(ZJFileWritter::instance()->fileName()).value_or(""); }
};

struct ThreadedLogFixture : LogFixture {
  ThreadedLogFixture() : LogFixture(testkit::TestEnvironment::GlobalQueue::Threads) {}
};
}  // namespace

TEST_F(LogFixture, OffByDefaultAndWritesNothing) {
  EXPECT_FALSE(ZJSystemLogger::instance()->enabled());
  ZJSystemLogger::write(str("dropped"));
  ZJSystemLogger::write(num(1));
  // Lets queued work run first; otherwise the missing folder could just mean that a write was
  // still waiting.
  env.runUntilIdle();
  EXPECT_FALSE(fs::exists(folder()));
  // Without a folder the list is null, which differs from the empty list given for a folder that
  // holds nothing.
  EXPECT_EQ(ZJSystemLogger::allLogFiles(), nullptr);
}

TEST_F(LogFixture, RecordsOfTextsAndDescriptionsWhileOn) {
  ZJSystemLogger::setEnable(true);
  EXPECT_TRUE(fs::is_directory(folder())) << "switching on creates the folder";
  EXPECT_EQ(ZJFileWritter::instance()->fileName(), "2026-01-15 08:00:00");
  ZJSystemLogger::write(str("line 1\nline 2"));
  // Moves the clock so that later records carry 08:00:05. The file keeps the name it got at
  // 08:00:00, so the records still land together.
  env.fastForwardBy(5);
  ZJSystemLogger::write(num(42));
  // A null value leaves no record: four writes, three records expected below.
  ZJSystemLogger::write(Id());
  ZJSystemLogger::write(NSDictionary::make({{"k", str("v")}}));
  env.runUntilIdle();
  EXPECT_EQ(defaultFile(), record("2026-01-15 08:00:00", "line 1\nline 2") + record("2026-01-15 08:00:05", "42") +
                               record("2026-01-15 08:00:05", "{k = v}"));

  ZJSystemLogger::setEnable(false);
  ZJSystemLogger::write(str("after off"));
  env.runUntilIdle();
  EXPECT_EQ(defaultFile().find("after off"), std::string::npos);
  auto files = ZJSystemLogger::allLogFiles();
  ASSERT_TRUE(files);
  ASSERT_EQ(files->count(), 1u);
  EXPECT_EQ(stringValue(files->firstObject()), "2026-01-15 08:00:00");
}

TEST_F(LogFixture, WritersNeverCreateTheFolder) {
  ZJFileWritter::writeTextToFile("lost");
  ZJFileWritter::writeTextToFileFileName("lost too", "serverLog_1_20260115");
  env.runUntilIdle();
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_FALSE(fs::exists(env.homeFolder() + "/Documents"));

  ZJFileWritter::deleteAllFiles();  // a missing folder: the removal fails, nothing is created
  EXPECT_FALSE(fs::exists(folder()));

  ZJFileWritter::initialization();
  // Only "kept" may appear in the file: the text sent to the same name before the folder existed
  // is dropped, not held back for later.
  ZJFileWritter::writeTextToFileFileName("kept", "serverLog_1_20260115");
  env.runUntilIdle();
  EXPECT_EQ(ZJFileWritter::contentOfFile("serverLog_1_20260115"), record("2026-01-15 08:00:00", "kept"));
  EXPECT_EQ(ZJFileWritter::filePath("serverLog_1_20260115"), folder() + "/serverLog_1_20260115");
  // No name means the current default file, the same path that the instance reports.
  EXPECT_EQ(ZJFileWritter::filePath(std::nullopt), folder() + "/2026-01-15 08:00:00");
  EXPECT_EQ(ZJFileWritter::instance()->filePath(), folder() + "/2026-01-15 08:00:00");

  ZJFileWritter::deleteAllFiles();
  // Deleting all files leaves an empty folder behind, so writing can go on without another
  // initialization().
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(ZJFileWritter::allLogFiles()->count(), 0u);
}

TEST_F(LogFixture, ReadingAndDeletingFiles) {
  ZJFileWritter::initialization();
  // Writes raw bytes past the writer, so the files hold no stamp or dashes and can contain invalid
  // text.
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder() + "/" + name, std::ios::binary) << bytes;
  };
  put("empty", "");
  // A lone E9 byte is "é" in Latin-1 but an incomplete sequence in UTF-8, so the reader refuses
  // the whole file.
  put("latin1", "caf\xE9");
  put("text", "\xE4\xB8\xAD ok");
  fs::create_directory(folder() + "/sub");
  EXPECT_EQ(ZJFileWritter::contentOfFile("missing"), std::nullopt);
  // An empty file reads as no content, just like a missing one; callers cannot tell the two apart
  // by this result.
  EXPECT_EQ(ZJFileWritter::contentOfFile("empty"), std::nullopt);
  EXPECT_EQ(ZJFileWritter::contentOfFile("latin1"), std::nullopt);
  EXPECT_EQ(ZJFileWritter::contentOfFile("text"), "\xE4\xB8\xAD ok");
  EXPECT_EQ(ZJSystemLogger::contentsOfFile("text"), "\xE4\xB8\xAD ok");

  ZJSystemLogger::removeLogFileNamed("text");
  ZJFileWritter::deleteFileNamed("missing");
  ZJFileWritter::deleteFileNamed("sub");  // folders are not log files
  // An empty name joined to the folder's path would point at the folder itself, which must
  // survive.
  ZJFileWritter::deleteFileNamed("");
  EXPECT_FALSE(fs::exists(folder() + "/text"));
  EXPECT_TRUE(fs::is_directory(folder() + "/sub"));
  // "empty", "latin1" and "sub" remain: the list counts folders too, although deleting by name
  // passes over them.
  EXPECT_EQ(ZJFileWritter::allLogFiles()->count(), 3u);

  ZJSystemLogger::removeAllLogFiles();
  // Unlike deletion by name, removing everything also takes the subfolder "sub".
  EXPECT_EQ(ZJFileWritter::allLogFiles()->count(), 0u);
}

TEST(LogSecrets, SecretValuesInURLsAreMaskedWhole) {
  using platform::log::maskedText;
  struct Case {
    // The text as given and as it may be logged. The first four characters of a secret stay and
    // "***" replaces the rest, whatever its length. Characters are counted, not bytes: four
    // Chinese characters (12 bytes) followed by "x" keep all four and lose only the "x". The name
    // may carry a prefix, as "mysessionid" does.
    std::string in, out;
  } cases[] = {
      {"http://h/v2/keepalive?peerid=AB12&userid=7&sessionid=0123456789&dial_account=a1",
       "http://h/v2/keepalive?peerid=AB12&userid=7&sessionid=0123***&dial_account=a1"},
      // A value with escaped "&", "=", blanks and quotes, or with ";" and a quote as they are: all of it is masked.
      {"http://h/v2/upgrade?sessionid=se%26ss%3D1%20x%22y&userid=7", "http://h/v2/upgrade?sessionid=se%2***&userid=7"},
      {"http://h/x?password=a;b'c\"d&x=1#frag", "http://h/x?password=a;b'***&x=1#frag"},
      // A fragment's pairs are pairs too (a token handed back in one).
      {"http://h/x?token=abcdef#sessionid=zzzzzz", "http://h/x?token=abcd***#sessionid=zzzz***"},
      {"constant_login_sessenid=9f8e7d6c", "constant_login_sessenid=9f8e***"},
      {"sessionid=&userid=0", "sessionid=&userid=0"},
      {"sessionid=\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87x", "sessionid=\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87***"},
      {"mysessionid=abcdef&appKey=0123456789", "mysessionid=abcd***&appKey=0123***"},
      // 4 characters or fewer show none of them.
      {"http://h/?pwd=abcd&token=abcde", "http://h/?pwd=***&token=abcd***"},
      {"http://h/v2/queryportal", "http://h/v2/queryportal"},
      {"sessionid", "sessionid"},
      {"", ""},
      // A text with blanks: its pairs end at a blank too.
      {"peerid: AB12 sessionid=abcdefgh", "peerid: AB12 sessionid=abcd***"},
  };
  for (auto& c : cases) EXPECT_EQ(maskedText(c.in), c.out) << c.in;
  EXPECT_EQ(platform::log::maskedSecret("abcde"), "abcd***");
  // Too short to show a part: with "abc" the four kept characters would be the whole secret. An
  // empty value stays empty, which tells the reader that none was set.
  EXPECT_EQ(platform::log::maskedSecret("abc"), "***");
  EXPECT_EQ(platform::log::maskedSecret(""), "");
}

TEST(LogSecrets, SecretValuesInValueTreesAreMaskedBeforeTheyAreDescribed) {
  using platform::log::loggableText;
  // Values holding a blank, ";", "&", "=" or a quote, which a search of the formatted text
  // would cut short and show the tail of.
  Id reply = dict({{"password", str("hunter 22; rest = more")},
                   {"sessionid", str("ab&cd=ef\"gh")},
                   {"userid", num(7)},
                   {"session_token", num(12345678)},
                   {"empty_token", str("")},
                   {"null_key", NSNull::null()},
                   {"nested", dict({{"appKey", str("0123456789abcdef")}, {"list", arr({dict({{"token", str("t0k3n value")}})})}})},
                   {"url", str("http://h/?sessionid=abcdefgh&u=1")}});
  // Names come out in sorted order, which keeps the text stable. A number under a secret name is
  // masked by its digits (12345678 gives 1234***), while null and empty values show as they are.
  // The url has a harmless name, yet the pair inside its text is masked.
  EXPECT_EQ(loggableText(reply),
            "{empty_token = ; nested = {appKey = 0123***; list = ({token = t0k3***})}; null_key = <null>; "
            "password = hunt***; session_token = 1234***; sessionid = ab&c***; url = http://h/?sessionid=abcd***&u=1; "
            "userid = 7}");
  EXPECT_EQ(loggableText(arr({str("sessionid=abcdefgh"), num(1)})), "(sessionid=abcd***, 1)");
  EXPECT_EQ(loggableText(str("http://h/?pwd=secret1")), "http://h/?pwd=secr***");
  // A text is masked by its shapes, as the console masks them: JSON carried in a string, XML, a
  // plain answer; under a name that names no secret too.
  EXPECT_EQ(loggableText(str(R"({"data":"{\"token\":\"ABCDEFGH\"}"})")), R"({"data":"{\"token\":\"ABCD***\"}"})");
  EXPECT_EQ(loggableText(str("<xml><sessionKey>D293EF6A41</sessionKey></xml>")), "<xml><sessionKey>D293***</sessionKey></xml>");
  // maskSecrets answers a tree of the same shape instead of a text, so the result can be cast back
  // and read by key.
  auto answers = cast<NSDictionary>(platform::log::maskSecrets(
      dict({{"body", str(R"({"appkey":"A7F3","data":{"token":"t0k3n value"}})")}, {"plain", str("access_token=abcdefgh&n=1")}})));
  ASSERT_TRUE(answers);
  // In JSON the value runs to its closing quote, so the blank in "t0k3n value" does not end the
  // masking early; "A7F3" has just four characters and shows none.
  EXPECT_EQ(stringValue(answers->objectForKey("body")), R"({"appkey":"***","data":{"token":"t0k3***"}})");
  EXPECT_EQ(stringValue(answers->objectForKey("plain")), "access_token=abcd***&n=1");
  auto error = NSError::make("NSURLErrorDomain", -1001,
                             NSDictionary::make({{"NSLocalizedDescription", str("The request timed out.")}}));
  EXPECT_EQ(loggableText(error), error->description());
  EXPECT_EQ(loggableText(Id()), "");
  // Masking must not touch the caller's own tree, which may still be needed with its real
  // password.
  EXPECT_EQ(stringValue(cast<NSDictionary>(reply)->objectForKey("password")), "hunter 22; rest = more")
      << "the value logged is a masked copy";
}

TEST_F(LogFixture, LogFilesNeverHoldASessionIdInTheClear) {
  ZJSystemLogger::setEnable(true);
  // The escaped blank and semicolon belong to the value, so the mask has to run on to the end of
  // the text.
  ZJSystemLogger::write(str("http://127.0.0.1:81/v2/keepalive?peerid=AB&userid=1&sessionid=S3ss10n%20Secret%3B"));
  // The same kind of secret as a dictionary value, with the blank and semicolon unescaped. Masking
  // the value before formatting keeps "; Secret" from looking like a further entry.
  ZJSystemLogger::write(dict({{"sessionid", str("S3ss 10n; Secret")}, {"errno", num(0)}}));
  env.runUntilIdle();
  EXPECT_EQ(defaultFile(),
            record("2026-01-15 08:00:00", "http://127.0.0.1:81/v2/keepalive?peerid=AB&userid=1&sessionid=S3ss***") +
                record("2026-01-15 08:00:00", "{errno = 0; sessionid = S3ss***}"));
  EXPECT_EQ(defaultFile().find("Secret"), std::string::npos);
}

// A JSON text whose members' names are written with escapes, and the device account's password
// ("psw"), reach the log file masked as any other secret.
TEST_F(LogFixture, LogFilesNeverHoldAMemberNamedWithEscapesOrTheDeviceAccountsPasswordInTheClear) {
  ZJSystemLogger::setEnable(true);
  ZJSystemLogger::write(str(R"({"pass\u0077ord":"Hunter22Secret","to\u006ben":"T0K3N5EC12"})"));
  ZJSystemLogger::write(dict({{"userid", str("30001")}, {"psw", str("88959331700B0D97")}}));
  env.runUntilIdle();
  EXPECT_EQ(defaultFile(), record("2026-01-15 08:00:00", R"({"pass\u0077ord":"Hunt***","to\u006ben":"T0K3***"})") +
                               record("2026-01-15 08:00:00", "{psw = 8802***; userid = 30001}"));
  for (const char* secret : {"Hunter22Secret", "T0K3N5EC12", "88959331700B0D97"})
    EXPECT_EQ(defaultFile().find(secret), std::string::npos) << secret;
}

TEST_F(ThreadedLogFixture, AppendsFromManyThreadsStayWholeAndInOrder) {
  // The folder is made directly, with the logger switch left off: these writes go straight to the
  // file writer, which does not create it.
  ZJFileWritter::initialization();
  constexpr int kThreads = 4, kRecords = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kRecords; ++i) ZJFileWritter::writeTextToFile("writer " + std::to_string(t) + " record " + std::to_string(i));
    });
  }
  for (auto& w : writers) w.join();
  // The joins only prove that the calls returned; the appends may still be queued, so the file is
  // read after they are done.
  ASSERT_TRUE(ZJFileWritter::waitUntilWritten(10));
  std::string all = defaultFile();
  // For each writer, the number its next record must have. Writers may interleave freely, but each
  // one's own records must count up from 0.
  std::vector<int> next(kThreads, 0);
  std::size_t pos = 0;
  int seen = 0;
  // The test clock is not moved, so every record has the same stamp and this fixed start.
  const std::string head = "2026-01-15 08:00:00: \n--------------\nwriter ";
  while (pos < all.size()) {
    ASSERT_EQ(all.compare(pos, head.size(), head), 0) << "a whole record starts at " << pos;
    // The closing dashes are followed by an empty line and the opening ones by text, so this
    // cannot stop at the opening line.
    std::size_t end = all.find("\n--------------\n\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string text = all.substr(pos + head.size(), end - pos - head.size());
    // The text left is like "2 record 17": the writer's number ends at the first blank and the
    // record's number starts after the last one.
    int t = std::stoi(text.substr(0, text.find(' ')));
    int i = std::stoi(text.substr(text.rfind(' ') + 1));
    EXPECT_EQ(i, next[t]) << "records of one writer keep their order";
    // Going on from the number found makes one lost record fail once, not for each record after
    // it.
    next[t] = i + 1;
    ++seen;
    // 17 is the length of the closing part: a line break, 14 dashes and two line breaks. The next
    // record must start right there.
    pos = end + 17;
  }
  // Catches records lost at the end of a writer's run, which the order check cannot notice.
  EXPECT_EQ(seen, kThreads * kRecords);
}

TEST_F(ThreadedLogFixture, TheCrashHookWritesItsRecordBeforeReturning) {
  ZJSystemLogger::setEnable(true);
  auto hook = NSGetUncaughtExceptionHandler();
  ASSERT_TRUE(hook);
  // Called directly, as if an exception had gone uncaught. The file is read next without any wait,
  // because a process that is about to end gives a queued write no time.
  hook("std::runtime_error: boom");
  EXPECT_EQ(defaultFile(), record("2026-01-15 08:00:00", "std::runtime_error: boom"));
  // The handler belongs to the whole process, so it is cleared before other cases run.
  NSSetUncaughtExceptionHandler(nullptr);
}
