#pragma once
// The operator's Alipay sign service: it signs the authorisation request the Alipay application
// takes, and verifies the Alipay application's signed answer before the gateway sign-in.
//
//   POST <sign service>/alipay_verify/verify.php?action=sign           data=<request>
//   POST <sign service>/alipay_verify/verify.php?action=verify_alipay  data=<answer>&sign=<sign>
//
// The bodies use the service's own escaping (zfbBodyEncode): letters and digits as they are,
// every other byte "%XX". The sign answer's body is the signed content; the verify answer's body
// is a number, 1 for a verified answer.
//
//   auto* task = new zjmember::ZjZFBReqEncryptTask(core);
//   task->setData(info);
//   core->postTask(task);   // core->onZhiFuBaoEncryptResult(status, info, signed) on the worker
#include <cstdint>
#include <memory>
#include <string>

#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMember;

// ASCII letters and digits unchanged, every other byte "%" and two upper-case hex digits.
std::string zfbBodyEncode(const std::string& text);
// The sign service's base address (its setting, without a trailing "/").
std::string zfbSignServiceBaseUrl();

// What the two requests share: the request, its HTTP client and the answer.
class ZjZFBSignServiceTask : public zjtasks::ZjTask {
 public:
  ~ZjZFBSignServiceTask() override;
  // Skipped when cancelled; a task cancelled during the transfer reports nothing.
  void run() override;
  void cancel() override;

  // The path (with its query) after the service's base address, and the body.
  virtual const char* path() const = 0;
  virtual std::string body() const = 0;

 protected:
  explicit ZjZFBSignServiceTask(ZjMember* member);
  // The HTTP status (0 without an answer) and the body.
  virtual void report(int32_t status, const std::string& answer) = 0;

  ZjMember* const member_;

 private:
  std::unique_ptr<zjexternal::ZjHttp> http_;
  zjexternal::ZjHttpReqPostString request_;
  zjexternal::ZjHttpResString response_;
};

// Signs the authorisation information: (HTTP status, the data, the signed content).
class ZjZFBReqEncryptTask : public ZjZFBSignServiceTask {
 public:
  explicit ZjZFBReqEncryptTask(ZjMember* member) : ZjZFBSignServiceTask(member) {}
  void setData(const std::string& data) { data_ = data; }
  const char* path() const override { return "/alipay_verify/verify.php?action=sign"; }
  std::string body() const override;

 private:
  void report(int32_t status, const std::string& answer) override;
  std::string data_;
};

// Verifies an Alipay answer: with HTTP 200 the body read as a whole number, else -1.
class ZjZFBDecryptTask : public ZjZFBSignServiceTask {
 public:
  explicit ZjZFBDecryptTask(ZjMember* member) : ZjZFBSignServiceTask(member) {}
  void setParams(const std::string& data, const std::string& sign) {
    data_ = data;
    sign_ = sign;
  }
  const char* path() const override { return "/alipay_verify/verify.php?action=verify_alipay"; }
  std::string body() const override;

 private:
  void report(int32_t status, const std::string& answer) override;
  std::string data_, sign_;
};

}  // namespace zjmember
