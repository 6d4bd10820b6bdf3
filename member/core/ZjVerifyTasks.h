#pragma once
// The picture verification code: the download of a picture from the first verification server
// that answers, and the check of the characters a user read from it.
//
//   ZjVerifyDownTask       GET <server>image?t=<type> on each server in turn; the picture goes to a
//                          temporary file renamed over "verfiy_code.jpg" only after a whole 200
//                          answer; the answer's VERIFY_KEY, the type and the server are kept by
//                          the core; reports ZjMember::onVerifyCodeResult.
//   ZjConfirVerifyCodeTask GET <server>verify/<code>/<key>?t=<type>&header=true[&p=true]; the
//                          code and the key each go as one percent-encoded path segment; reports
//                          ZjMember::onConfirmVerifyCodeResult.
//
// Both stop without a report when cancelled, before or during their transfer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zjexternal/src/ZjHttp.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMember;

inline constexpr char kVerifyCodeFileName[] = "verfiy_code.jpg";

// The three base addresses of the verification service, in their trial order.
std::vector<std::string> verifyCodeServers();
// The server after `current`: the empty text gives the first, the first the second, the second
// the third; anything else gives the empty text ("none").
std::string nextVerifyServer(const std::string& current);
// The key of a "Set-Cookie" value: the rest of the first piece holding VERIFY_KEY after its name
// and "="; the whole header text when no piece holds it.
std::string verifyKeyFromCookie(const std::string& setCookie);
// The check's address; the code and the key are percent-encoded as one path segment each.
std::string verifyCheckUrl(const std::string& server, const std::string& code, const std::string& verifyKey,
                           const std::string& verifyType, bool perConfirm);
// A check answer's result: the body without CR and LF read as a decimal integer for a 200 answer
// (0 when it does not start with one), else -10.
int32_t verifyCheckResult(int64_t httpStatus, const std::string& body);

class ZjVerifyDownTask : public zjtasks::ZjTask {
 public:
  // The type is the core's verification type now.
  explicit ZjVerifyDownTask(ZjMember* core);
  ~ZjVerifyDownTask() override;
  void run() override;
  void cancel() override;

  const std::string& type() const { return type_; }

 private:
  bool isCancelled() const { return getState() == zjtasks::ZjTaskCancelled; }

  ZjMember* const core_;
  const std::string type_;
  std::unique_ptr<zjexternal::ZjHttp> http_;
  int32_t failures_ = 0;
};

class ZjConfirVerifyCodeTask : public zjtasks::ZjTask {
 public:
  // The server, key and type are the core's now.
  ZjConfirVerifyCodeTask(ZjMember* core, const std::string& code);
  ~ZjConfirVerifyCodeTask() override;
  void run() override;
  void cancel() override;

  void setPerConfirm(bool perConfirm) { perConfirm_ = perConfirm; }
  bool perConfirm() const { return perConfirm_; }

 private:
  bool isCancelled() const { return getState() == zjtasks::ZjTaskCancelled; }

  ZjMember* const core_;
  const std::string server_;
  const std::string verifyKey_;
  const std::string verifyType_;
  const std::string code_;
  bool perConfirm_ = false;
  std::unique_ptr<zjexternal::ZjHttp> http_;
};

}  // namespace zjmember
