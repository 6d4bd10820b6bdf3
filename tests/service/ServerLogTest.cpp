/*
 * Tests a log capture that appends lines to a file for each user and day and uploads those files,
 * deleting one when its reply carries code 0. The test environment supplies the clock and the home
 * folder, and the sandbox answers the HTTP requests. Capture is switched on by the reply to the
 * control request that setup() sends, or directly by inForce(). Writes and uploads end later, so
 * tests run the environment idle or call settle() before they look at files. Shared objects keep
 * their state, and restart() replaces them where a case needs a new capture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "tests/support/ClientSettings.h"
#include "tests/support/MemberTestAccounts.h"
#include "member/ZjMemberIosAdapter.h"
#include "platform/Foundation.h"
#include "platform/device/DeviceState.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "service/GetPeerID.h"
#include "service/api/ZJMediaServer.h"
#include "service/api/ZJRequestGenerator.h"
#include "service/log/ZJFileWritter.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "ServiceTestSupport.h"

namespace fs = std::filesystem;
using platform::str;

namespace {
// Today on the test clock: 2026-01-15 (UTC).
constexpr const char* kToday = "20260115";

struct ServerLogFixture : ::testing::Test {
  ServerLogFixture() {
    testsupport::applyClientSettings(sandbox);
    configure();
  }
  // The process state the tests start from (again after a reset of the shared objects).
  void configure() {
    // File names carry a calendar day, so the time zone must not depend on the machine.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    // Both addresses lead to the sandbox, so it doesn't matter here which way the online switch
    // stands.
    ZJMediaServer::sharedServer()->setOnlineURL(sandbox.baseURL());
    ZJMediaServer::sharedServer()->setOfflineURL(sandbox.baseURL());
  }
  // A new process: a new capture, off.
  void restart() {
    env.resetSharedObjects();
    configure();
  }

  static void signIn(std::uint64_t userId) {
    MemberTestAccount r;
    r.signedIn = true;
    r.userId = userId;
    signInForTest(r);
  }
  // The folder exists only after ZJFileWritter::initialization(); tests that put files here or
  // expect lines call that first.
  std::string folder() const { return env.homeFolder() + "/Documents/SystemLogs"; }
  std::string file(const std::string& name) const { return folder() + "/" + name; }
  // A file that doesn't exist reads as an empty text, so a find() that fails may also mean that
  // there is no file.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits until `count` requests reached `path` (a request whose connection was dropped may be
  // sent again by the HTTP client) and the session lists no task (every completion is queued
  // then), then runs the callbacks they queued.
  void settle(const std::string& path, std::size_t count) {
    auto session = ZJRequestGenerator::sharedInstance()->httpSesstionManager();
    // An empty task list alone would not do, because the list is also empty before the first
    // request has been sent.
    ASSERT_TRUE(env.runUntil([&] { return sandbox.server().requestCount(path) >= count && session->tasks().empty(); }));
    env.runUntilIdle();
  }
  // Puts the capture in force with the threshold, as a configuration reply would.
  static void inForce(std::int32_t level) {
    auto capture = ZJLogWriteToServer::instance();
    capture->setLevel(level);
    capture->setIsNeedPost(true);
  }

  // Members are destroyed in reverse order, so the environment is there before the sandbox is
  // built and until after it is gone.
  platform::testkit::TestEnvironment env;
  sandbox::OperatorSandbox sandbox;
};
}  // namespace

TEST_F(ServerLogFixture, TheControlWindowIncludesBothOfItsDays) {
  // body chooses the source of the reply: empty uses the sandbox's line state, "500" gives a
  // server error, and other text is sent as JSON just as it stands. start and end matter only in
  // the first case.
  struct Case {
    const char* name;
    std::string body;  // empty: the sandbox's own answer for the line state below
    std::string start, end;
    int level;
    bool inForce;
  };
  // With today at 20260115, a window of 20260116 to 20260120 is off, 20260115 to 20260120 is on,
  // 20260110 to 20260115 is on, and 20260110 to 20260114 is off. Days may come as numbers instead
  // of text, the level may be negative, and a further empty entry does no harm. Replies without a
  // usable window leave the capture off.
  const Case cases[] = {
      {"the day before the first day", "", "20260116", "20260120", 1, false},
      {"the first day", "", kToday, "20260120", 2, true},
      {"the last day", "", "20260110", kToday, 0, true},
      {"the day after the last day", "", "20260110", "20260114", 1, false},
      {"numbers, a negative level", R"([{"valid_start":20260115,"valid_end":20260115,"log_level":-3},{}])", "", "", -3,
       true},
      {"no window", R"([{"log_level":1}])", "", "", 0, false},
      {"an empty array", "[]", "", "", 0, false},
      {"an entry that is no object", R"([20260115])", "", "", 0, false},
      {"an object, not an array", R"({"valid_start":"20260101","valid_end":"20261231","log_level":1})", "", "", 0,
       false},
      {"a failed request", "500", "", "", 0, false},
  };
  // Runs on over all rows, because restart() leaves the sandbox alone and its request count keeps
  // growing.
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture that is once in force stays so, and without a new one an earlier row's result
    // would carry over into this row.
    restart();
    if (c.body.empty()) {
      sandbox::LineState s = sandbox.state();
      s.logValidStart = c.start;
      s.logValidEnd = c.end;
      s.logLevel = c.level;
      sandbox.setState(s);
    } else if (c.body == "500") {
      sandbox.server().enqueue("/ZJNetAccPush/logs_control/logs_conf.js", servicetest::answer(500, "{}"));
    } else {
      sandbox.server().enqueue("/ZJNetAccPush/logs_control/logs_conf.js", servicetest::json(c.body));
    }
    ZJLogWriteToServer::setup();
    settle("/ZJNetAccPush/logs_control/logs_conf.js", ++sent);
    auto capture = ZJLogWriteToServer::instance();
    EXPECT_EQ(capture->isNeedPost(), c.inForce);
    // A reply outside its window must not change the level either: the first row sends 1 and still
    // expects 0.
    EXPECT_EQ(capture->level(), c.inForce ? c.level : 0);
  }
  auto requests = sandbox.server().requests("/ZJNetAccPush/logs_control/logs_conf.js");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/ZJNetAccPush/logs_control/logs_conf.js");

  // Once in force, it stays so for the process, past the last day.
  restart();
  sandbox::LineState s = sandbox.state();
  s.logValidStart = s.logValidEnd = kToday;
  s.logLevel = 1;
  sandbox.setState(s);
  ZJLogWriteToServer::setup();
  settle("/ZJNetAccPush/logs_control/logs_conf.js", ++sent);
  env.advanceClock(3 * 86400);
  EXPECT_TRUE(ZJLogWriteToServer::instance()->isNeedPost());
  auto config = cast<NSDictionary>(ZJLogWriteToServer::instance()->config());
  ASSERT_TRUE(config) << "the configuration in force is kept";
  EXPECT_TRUE(platform::boolValue(config->objectForKey("log_level")));
}

TEST_F(ServerLogFixture, LinesGoToTheUsersFileOfTheDayWhileInForce) {
  ZJLogWriteToServer::writeLogLevelType(str("before the configuration"), 1);
  ZJFileWritter::initialization();
  // The folder is there by now, so only the capture being off keeps this line out.
  ZJLogWriteToServer::writeLogLevelType(str("off: dropped"), 1);
  // A queued write would be finished after this, so the missing file shows that the lines were
  // dropped and not just late.
  env.runUntilIdle();
  EXPECT_FALSE(fs::exists(file(std::string("serverLog_0_") + kToday)));

  inForce(1);
  ZJLogWriteToServer::writeLogLevelType(str("signed out"), 1);
  // A null object must be tolerated; the checks below don't look at what it writes.
  ZJLogWriteToServer::writeLogLevelType(Id(), 1);
  ZJLogWriteToServer::writeLogLevelType(str("level 0: below the threshold"), 0);
  // The file name now carries 12; lines written while signed out go under user 0.
  signIn(12);
  ZJLogWriteToServer::writeLogLevelType(str("url?peerid=ab&sessionid=s3cr3tvalue&x=1"), 1);
  ZJLogWriteToServer::writeLogLevelType(platform::num(42), 2);
  // The test clock starts at 08:00 UTC, so 16 hours lead exactly to 00:00 on 2026-01-16.
  env.advanceClock(16 * 3600);  // midnight: a new file
  ZJLogWriteToServer::writeLogLevelType(str("next day"), 1);
  // The files are read only after both the user and the day have changed, so each line must have
  // kept the user and the day of its own call.
  env.runUntilIdle();

  const std::string signedOut = read(file(std::string("serverLog_0_") + kToday));
  EXPECT_NE(signedOut.find("\nsigned out\n"), std::string::npos) << signedOut;
  EXPECT_EQ(signedOut.find("below"), std::string::npos);
  const std::string user = read(file(std::string("serverLog_12_") + kToday));
  // Masking keeps the first four characters and puts three stars for the rest: s3cr3tvalue becomes
  // s3cr***. The parameters before and after it stay as they are.
  EXPECT_NE(user.find(": \n--------------\nurl?peerid=ab&sessionid=s3cr***&x=1\n--------------\n\n"), std::string::npos)
      << "a session id is masked: " << user;
  EXPECT_EQ(user.find("s3cr3tvalue"), std::string::npos);
  EXPECT_NE(user.find("\n42\n"), std::string::npos) << "a number as its description";
  EXPECT_NE(read(file("serverLog_12_20260116")).find("\nnext day\n"), std::string::npos);

  // A threshold of 2 keeps only level-2 lines.
  inForce(2);
  ZJLogWriteToServer::writeLogLevelType(str("level 1 at threshold 2"), 1);
  ZJLogWriteToServer::writeLogLevelType(str("level 2 at threshold 2"), 2);
  env.runUntilIdle();
  const std::string day2 = read(file("serverLog_12_20260116"));
  EXPECT_EQ(day2.find("level 1 at threshold 2"), std::string::npos);
  EXPECT_NE(day2.find("level 2 at threshold 2"), std::string::npos);
}

TEST_F(ServerLogFixture, NeitherTheCaptureNorTheUploadCreatesTheFolder) {
  // Threshold 0 lets the level-1 line through, so the missing folder is the only reason left for
  // losing it.
  inForce(0);
  ZJLogWriteToServer::writeLogLevelType(str("lost"), 1);
  env.runUntilIdle();
  ZJLogWriteToServer::postToServer();
  env.runUntilIdle();
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(sandbox.server().requestCount("/upload_logfile"), 0u);
}

TEST_F(ServerLogFixture, TheUploadKeepsOrDeletesEachFileByItsReply) {
  signIn(12);
  // Creates the folder; without it the output streams below couldn't open their files.
  ZJFileWritter::initialization();
  // The server cuts the connection without an answer, so the client gets a transport error and no
  // reply to judge.
  sandbox::Answer dropped;
  dropped.dropConnection = true;
  // Files of user 12, with the reply each one's upload gets and whether it is deleted then.
  struct Upload {
    std::string name;
    sandbox::Answer reply;
    bool deleted;
  };
  // Only code 0 in a successful reply deletes a file, as the number 0 or as the text "0". A
  // missing or null code, code 1, an array, a 500 whose body says errno 0, and a dropped
  // connection all keep it, so no lines are lost when the server didn't confirm them.
  const Upload uploads[] = {
      {"serverLog_12_20260115", servicetest::json(R"({"errno":0})"), true},
      {"serverLog_12_20260114", servicetest::json("{}"), false},
      {"serverLog_12_20260113", servicetest::json(R"({"errno":1})"), false},
      {"serverLog_12_20260112", servicetest::json("[0]"), false},
      {"serverLog_12_20260111", servicetest::answer(500, R"({"errno":0})"), false},
      {"serverLog_12_20260110", servicetest::json(R"({"errno":"0"})"), true},
      {"serverLog_12_20260109", servicetest::json(R"({"errno":null})"), false},
      {"serverLog_12_20260108", dropped, false},
  };
  std::map<std::string, sandbox::Answer> replies;
  for (const Upload& u : uploads) {
    // The temporary stream closes at the end of the statement, so the content is written before
    // the pass starts.
    std::ofstream(file(u.name)) << "lines of " << u.name << "\n";
    replies[u.name] = u.reply;
  }
  // Not sent: an empty and an unreadable file (the pass goes on after them), other users'
  // files, names that only look alike, and the local debug log's files.
  std::ofstream(file("serverLog_12_20260107")).flush();
  // A directory under a matching name plays the unreadable file, which works whatever rights the
  // test runs with.
  fs::create_directories(file("serverLog_12_20260106"));
  // Each lookalike breaks one rule: the user number must match as a whole (123 and 1 are not 12),
  // the day must have exactly eight digits (not seven, nine or a letter among them), and nothing
  // may stand before or after the name.
  for (const char* other : {"serverLog_123_20260115", "serverLog_1_20260115", "serverLog_12_2026011",
                            "serverLog_12_202601150", "serverLog_12_20260115.bak", "xserverLog_12_20260115",
                            "serverLog_12_2026o115", "2026-01-15 08:00:00"})
    std::ofstream(file(other)) << "not to be sent\n";

  // The handler keeps its own copy of the map and so doesn't depend on this function's local.
  sandbox.server().setHandler("/upload_logfile", [replies](const sandbox::RecordedRequest& r) {
    const std::string& part = r.parts.empty() ? std::string() : r.parts[0].filename;
    // Takes off what the upload added: serverLog_12_20260115_1768464000.txt is cut at its last
    // underscore to serverLog_12_20260115, the key in the map. A name without .txt is cut to
    // nothing, matches no key and gets a 404.
    auto it = replies.find(part.substr(0, part.find(".txt") == std::string::npos ? 0 : part.rfind('_')));
    return it == replies.end() ? servicetest::answer(404, "{}") : it->second;
  });
  const std::string peerId = GetPeerID::peerID();
  ZJLogWriteToServer::postToServer();
  env.runUntilIdle();
  settle("/upload_logfile", std::size(uploads));

  const std::string version =
      platform::stringValue(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
  // A set, because the order of arrival isn't fixed and the request with the dropped connection
  // may arrive more than once.
  std::set<std::string> sent;
  for (const auto& r : sandbox.server().requests("/upload_logfile")) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/upload_logfile?userid=12&peerid=" + peerId + "&sequence=515&client_type=ios-zebqo-" +
                            version + "&client_version=ioszebqo-" + version);
    ASSERT_EQ(r.parts.size(), 1u);
    const auto& part = r.parts[0];
    EXPECT_EQ(part.name, "file");
    EXPECT_EQ(part.contentType, "text/plain");
    const std::string name = part.filename.substr(0, part.filename.rfind('_'));
    EXPECT_EQ(part.filename, name + "_1768464000.txt") << "the file's name, the seconds since 1970, .txt";
    EXPECT_EQ(part.content, "lines of " + name + "\n");
    sent.insert(name);
  }
  std::set<std::string> expected;
  for (const Upload& u : uploads) expected.insert(u.name);
  EXPECT_EQ(sent, expected);
  for (const Upload& u : uploads) EXPECT_EQ(fs::exists(file(u.name)), !u.deleted) << u.name;
  EXPECT_TRUE(fs::exists(file("serverLog_12_20260107")));
  EXPECT_TRUE(fs::exists(file("serverLog_123_20260115")));
}

TEST_F(ServerLogFixture, ASignedOutPassSendsOnlyTheSignedOutFilesAndAUserInfoResultStartsAPass) {
  ZJFileWritter::initialization();
  for (const char* name : {"serverLog_0_20260115", "serverLog_10_20260115", "serverLog_12_20260101"})
    std::ofstream(file(name)) << name << "\n";

  // The capture is a member-facade observer: a successful user-information result starts a pass.
  auto capture = ZJLogWriteToServer::instance();
  auto observers = ZjMemberIosAdapter::instance()->observers();
  // No line of this test adds the capture as an observer, so obtaining the instance must be enough
  // to have it registered.
  ASSERT_NE(std::find(observers.begin(), observers.end(), std::shared_ptr<ZjMemberEvents>(capture)), observers.end());
  capture->onUserInfoResult(4);
  env.runUntilIdle();
  EXPECT_EQ(sandbox.server().requestCount("/upload_logfile"), 0u) << "a failed result starts nothing";
  // Signed out means user 0. The file of user 10 also has a 0 before its underscore, and it must
  // stay where it is.
  capture->onUserInfoResult(0);
  env.runUntilIdle();
  settle("/upload_logfile", 1);
  auto requests = sandbox.server().requests("/upload_logfile");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("userid"), "0");
  EXPECT_EQ(requests[0].parts.at(0).content, "serverLog_0_20260115\n");
  EXPECT_FALSE(fs::exists(file("serverLog_0_20260115")));

  // The same capture now sends for user 12, so the user must be looked up for each pass and not
  // kept from the first one.
  signIn(12);
  // By name, as the console's send delivers it.
  capture->performSelector("onUserInfoResult:", {platform::num(0)});
  env.runUntilIdle();
  // The count covers both passes: one request from the signed-out pass and one from this one.
  settle("/upload_logfile", 2);
  EXPECT_EQ(sandbox.server().requests("/upload_logfile")[1].param("userid"), "12");
  EXPECT_TRUE(fs::exists(file("serverLog_10_20260115")));
}

TEST_F(ServerLogFixture, ThePeerIdIsWrittenAtLevelOne) {
  ZJFileWritter::initialization();
  inForce(1);
  // Set before peerID() is called, because the log must show this very value next to the peer id.
  platform::device::DeviceState::setSetting("VELNORIA_VENDOR_ID", std::string("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  // Called for its side effect as well as its result: it writes the two lines that are looked for
  // below.
  const std::string peerId = GetPeerID::peerID();
  env.runUntilIdle();
  const std::string log = read(file(std::string("serverLog_0_") + kToday));
  EXPECT_NE(log.find("\npeerid: 6F9619FF-8B86-D011-B42D-00C04FC964FF\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n## peerid: " + peerId + "\n"), std::string::npos) << log;
}
