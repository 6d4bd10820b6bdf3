#pragma once
// The operator's Alipay sign service, on the sandbox's plain listener:
//   POST "/alipay_verify/verify.php?action=sign"           data=<text>
//     answers 200 with the signed content of the text (text/plain)
//   POST "/alipay_verify/verify.php?action=verify_alipay"  data=<text>&sign=<sign>
//     answers 200 with "1" when the sign is the one the Alipay application puts on that text
//     (`answerSign`: the Base64 of its HMAC-SHA256 under VELNORIA_ALIPAY_ANSWER_KEY), else "0"
// Bodies are forms with exactly those members in that order; anything else gets 400. Tests
// script other answers by queuing them for kPath on the plain listener.
//
//   sandbox::AlipaySignService& sign = sandbox.alipaySignService();
//   ... sign.signRequests()   // the texts it signed, in order
#include <mutex>
#include <string>
#include <vector>

#include "sandbox/ScriptedServer.h"

namespace sandbox {

class AlipaySignService {
 public:
  static constexpr const char* kPath = "/alipay_verify/verify.php";

  // A verification as the service read it.
  struct Verification {
    std::string data, sign;
    bool verified = false;
  };

  // The sign the Alipay application puts on an authorisation answer's text under a key, and
  // whether a sign is that one (compared in constant time).
  static std::string answerSign(const std::string& data, const std::string& key);
  static bool answerSignMatches(const std::string& data, const std::string& sign, const std::string& key);

  AlipaySignService();
  void attach(ScriptedServer& listener);

  // The signed content the service gives for a text (the operator's key is the service's own).
  std::string signedContentOf(const std::string& data) const;
  std::vector<std::string> signRequests();
  std::vector<Verification> verifications();

  Answer handle(const RecordedRequest& request);

 private:
  const std::string key_;
  std::mutex m_;  // guards what follows
  std::vector<std::string> signRequests_;
  std::vector<Verification> verifications_;
};

}  // namespace sandbox
