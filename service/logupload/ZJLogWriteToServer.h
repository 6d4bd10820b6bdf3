#pragma once
// The server-controlled log: diagnostic lines from all over the application, kept in per-user,
// per-day files of the log folder while the operator asks for them, and uploaded to the
// operator.
//
// Whether lines are kept is decided once per launch by the log-control configuration (setup):
// a window of calendar days and a level threshold. While it is in force (and it stays so for the
// process), a line is written when its level reaches the threshold, into the file
// "serverLog_<user id>_<yyyyMMdd>" (the signed-in user, 0 when signed out; today), through the
// local debug log's file writer (same folder, same record format, secrets masked). Neither
// creates the log folder: while it is missing, lines are lost.
//
// An upload pass (after each successful user information and at termination) sends, one
// multipart POST each and without waiting, every file named exactly "serverLog_<uid>_<8 digits>"
// for the user signed in now (0 when signed out), skipping unreadable and empty ones. A file is
// deleted only when its reply is a JSON object whose "errno" is explicitly 0.
//
//   ZJLogWriteToServer::setup();                                   // at start-up
//   ZJLogWriteToServer::writeLogLevelType(NSString::make(url), 1);
//   ZJLogWriteToServer::postToServer();                            // at termination
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "member/ZjMemberIosAdapter.h"
#include "service/api/ZJAPIManagerDelegate.h"

class ZJLogWriteToServer : public NSObject, public ZJAPIManagerDelegate, public ZjMemberEvents {
  VELNORIA_OBJECT(ZJLogWriteToServer, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // The shared instance, created on first use; it joins the member facade's observers.
  static std::shared_ptr<ZJLogWriteToServer> instance();
  explicit ZJLogWriteToServer(Passkey);
  ~ZJLogWriteToServer() override;

  // Sends the configuration request (queryLogPostInfo); once, at start-up.
  static void setup();
  static void queryLogPostInfo();
  // Keeps one line: a text as it is, another object as its description, secrets in either
  // masked first (platform/core/LogSecrets.h: loggableText). Nil, the capture not in force, or a
  // level below the threshold: nothing. Any thread.
  static void writeLogLevelType(const Id& object, std::int32_t level);
  static void writeLogLevelType(const std::string& text, std::int32_t level) {
    writeLogLevelType(NSString::make(text), level);
  }
  // Starts one upload pass on the global queue and returns.
  static void postToServer();

  // "serverLog_<user id>_<yyyyMMdd>", computed now.
  std::string fileName() const;
  void setFileName(std::string name);  // kept; the name is always computed

  // ZjMemberEvents: 0 starts an upload pass. By message name too, for the console.
  void onUserInfoResult(int result) override;
  // The configuration reply: the first element of the array, when it is an object whose
  // "valid_start" <= today (yyyyMMdd) <= "valid_end", puts the capture in force with "log_level"
  // as the threshold.
  void apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>& manager, const Id& data) override;
  // Nothing: the capture stays off for this launch.
  void apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                 const std::shared_ptr<NSError>& error) override;

  bool isNeedPost() const { return isNeedPost_.load(); }
  void setIsNeedPost(bool value) { isNeedPost_.store(value); }
  std::int32_t level() const { return level_.load(); }
  void setLevel(std::int32_t value) { level_.store(value); }
  // The configuration entry of the last reply (a copy).
  Id config() const;
  void setConfig(const Id& config);

  // Whether the name is a capture file of that user: "serverLog_<uid>_" and eight digits.
  static bool isCaptureFileNameOfUser(const std::string& name, std::uint64_t userId);

  static void registerMethods(platform::MethodTable<ZJLogWriteToServer>& t) {
    t.method("onUserInfoResult:", &ZJLogWriteToServer::onUserInfoResult);
  }

 private:
  static void uploadPass();
  std::atomic<bool> isNeedPost_{false};
  std::atomic<std::int32_t> level_{0};
  mutable std::mutex m_;
  Id config_;
  std::string fileName_;
};
