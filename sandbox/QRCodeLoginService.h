#pragma once
// The operator's QR-code sign-in server on the sandbox's HTTPS listener:
//   "/uuid?business=&term=client"          {"result":200,"channel":"<new channel>"}
//   "/qrlogin.png?tbusiness=&term=client&ch=&tversion="   the channel's picture (a PNG); 404
//                                          for a channel it never handed out
//   "/sub_message?ch=&business="           a long poll: held until a test, playing the other
//                                          device, answers the channel (scan, login, or any
//                                          body), or until 300 s (real time) pass, which ends it
//                                          with "{}"
//   "/remote_login"                        the PC sign-in confirmation page: its script reads
//                                          the session cookies and reports through the exported
//                                          "JsCallBack" (0 and the user id with a session, -1
//                                          without one)
//
//   sandbox::QRCodeLoginService& qr = sandbox.qrCodeLoginService();
//   qr.waitForSubscriptions(channel, 1);
//   qr.scan(channel);                     // {"userid":<0>,"action":"scan"} to the held poll
//   qr.login(channel, 10001);             // a new member-service session, handed over with type 1
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/ScriptedServer.h"

namespace sandbox {

class MemberService;

class QRCodeLoginService {
 public:
  static constexpr double kHoldSeconds = 300;
  static constexpr const char* kPagePath = "/remote_login";

  explicit QRCodeLoginService(MemberService& members);
  // Ends every held poll.
  ~QRCodeLoginService();
  QRCodeLoginService(const QRCodeLoginService&) = delete;
  QRCodeLoginService& operator=(const QRCodeLoginService&) = delete;

  void attach(ScriptedServer& listener);

  // The channels handed out, in order.
  std::vector<std::string> channels();
  // Polls of the channel that arrived so far (held, answered or given up).
  std::size_t subscriptionCount(const std::string& channel);
  // Waits (real time, bounded) until `count` polls of the channel have arrived.
  bool waitForSubscriptions(const std::string& channel, std::size_t count, double seconds = 10);

  // Answers the channel's held poll (the newest; false when none is held) with this body.
  bool answer(const std::string& channel, const std::string& body);
  // "scan" for the channel.
  bool scan(const std::string& channel, std::uint64_t userId = 0);
  // "login": a new session of the account in the poll's business type, its id as
  // "clientsessionid". The session's id, "" when no poll was held.
  std::string login(const std::string& channel, std::uint64_t userId);

 private:
  struct Held {
    std::string channel;
    int32_t businessType = 0;
    std::shared_ptr<BodyStream> stream;
    std::chrono::steady_clock::time_point until;
  };
  Answer subscribe(const RecordedRequest& request);
  void expire();

  MemberService& members_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::string> channels_;
  std::map<std::string, std::size_t> subscriptions_;
  std::vector<Held> held_;
  std::thread expiry_;
};

}  // namespace sandbox
