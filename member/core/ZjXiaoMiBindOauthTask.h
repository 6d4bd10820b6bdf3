#pragma once
// The operator's open-auth service binds a Xiaomi authorisation code to a member identity:
//
//   GET <open-auth base>platform?m=BindOauthSession&op=getInfo&from=<from>&code=<code>
//
// answers JSON: "result" 0 with either "sign", "third_id" and "mi_token" (a member identity is
// bound: sign in with them, command 43 with "xm") or "url" (a page on which the user binds
// first); another "result" is the service's refusal. The task hands the core the result and the
// members present ("third_id", a JSON integer, as its decimal text); 105 without HTTP 200, 104
// for a body that is not JSON, 1 for an answer without a numeric "result".
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "zjexternal/src/ZjHttp.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMember;

class ZjXiaoMiBindOauthTask : public zjtasks::ZjTask {
 public:
  explicit ZjXiaoMiBindOauthTask(ZjMember* member);
  ~ZjXiaoMiBindOauthTask() override;

  void setParams(const std::string& from, const std::string& code) {
    from_ = from;
    code_ = code;
  }
  // The binding address; the from text and the code percent-encoded.
  std::string url() const;

  // Skipped when cancelled; a task cancelled during the transfer reports nothing.
  void run() override;
  void cancel() override;
  // The answer's result and members, handed to the core.
  void onResponse(bool completed);

 private:
  ZjMember* const member_;
  std::unique_ptr<zjexternal::ZjHttp> http_;
  zjexternal::ZjHttpReq request_;
  zjexternal::ZjHttpResString response_;
  std::string code_;
  std::string from_;
};

}  // namespace zjmember
