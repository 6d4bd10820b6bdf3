#pragma once
// Failover of the member service's commands between servers. Each kind of task has one
// process-wide failure counter; a task keeps the size of the list it last read.
//
// Sign-ins: the first two attempts go to the current login-server URL, then one to each entry
// of the stored login list (the built-in one when none is usable), and every move also becomes
// the process-wide current login-server URL. Server lists: three attempts to the task's URL,
// then one to each entry of the portal list, which only the task takes.
//
//   transfer_.send(body);
//   if (!failover_.answerReady(*this, transfer_)) return;   // cancelled, or sent again
//   ... handle transfer_.answer() ...
//   int32_t retries = failover_.finish();
#include <cstdint>
#include <string>

#include "member/core/ZjMemberTransfer.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

enum class ZjFailoverKind : int32_t {
  Login,        // password, stored credential, stored login key, session hand-over
  DeviceLogin,  // the device account
  TokenLogin,   // the token sign-in
  ServerList,   // the server lists
};

// The kind's process-wide failure counter (0 after each handled answer).
int32_t failoverCount(ZjFailoverKind kind);

class ZjFailover {
 public:
  explicit ZjFailover(ZjFailoverKind kind) : kind_(kind) {}
  // A task dropped between two attempts (cancelled) leaves no count behind for the next one.
  ~ZjFailover();
  ZjFailover(const ZjFailover&) = delete;
  ZjFailover& operator=(const ZjFailover&) = delete;

  // After the task's transfer: true when its answer is to be handled now. False when the task
  // was cancelled meanwhile (it then reports nothing), or when it has been posted again on its
  // executor for another attempt, aimed at the server failover chose.
  bool answerReady(zjtasks::ZjTask& task, ZjMemberTransfer& transfer);
  // After a transfer that was not cancelled: true when its answer is to be handled now; false
  // when the request is to go out again, to `url` (replaced when failover moved on to a list
  // entry, else left as it is).
  bool handleNow(int64_t httpStatus, std::string& url);
  // The answer was handled: the counter's value (the retry count to report), which goes back
  // to 0.
  int32_t finish();

 private:
  const ZjFailoverKind kind_;
  int32_t serverCount_ = 1;
  bool counted_ = false;  // this task moved the counter and has not handled an answer yet
};

}  // namespace zjmember
