/*
 * Decides after each transfer whether a task handles its answer or sends the request again, and to
 * which server. Failures are counted per kind of task in one process-wide slot, so tasks of the
 * same kind share a count. A task runs through answerReady, which posts it again, until that
 * returns true or the task is cancelled; it then calls finish, which hands back the count and
 * clears it.
 */
#include "member/core/ZjMemberFailover.h"

#include <array>
#include <vector>

#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberStore.h"
#include "platform/home/SharedObject.h"
#include "zjtasks/ZjExecutor.h"

namespace zjmember {
namespace {

using Counters = std::array<int32_t, 4>;

platform::SharedValue<Counters>& counters() {
  static auto& slot = platform::SharedValue<Counters>::make(Counters{});
  return slot;
}

size_t index(ZjFailoverKind kind) { return static_cast<size_t>(kind); }

// The server list failover reads: the stored one, or the kind's built-in one.
std::vector<ZjServerEntry> readList(ZjFailoverKind kind) {
  const bool portal = kind == ZjFailoverKind::ServerList;
  std::string stored;
  readStore(kMemberStoreName, [&](const zjexternal::ZjKVStorage& store) {
    stored = store.getString(portal ? kPortalServerListKey : kLoginServerListKey, "");
  });
  const ZjServerListKind listKind = portal                             ? ZjServerListKind::Portal
                                    : kind == ZjFailoverKind::Login ? ZjServerListKind::Login
                                                                       : ZjServerListKind::DeviceLogin;
  return serverListOrBuiltIn(stored, listKind);
}

}  // namespace

int32_t failoverCount(ZjFailoverKind kind) {
  return counters().with([&](Counters& c) { return c[index(kind)]; });
}

ZjFailover::~ZjFailover() {
  if (counted_) counters().with([&](Counters& c) { c[index(kind_)] = 0; });
}

bool ZjFailover::answerReady(zjtasks::ZjTask& task, ZjMemberTransfer& transfer) {
  // Checked before the counter moves, so a cancelled task neither counts a failure nor posts
  // itself again.
  if (task.getState() == zjtasks::ZjTaskCancelled) return false;
  std::string url = transfer.url();
  if (handleNow(transfer.httpStatus(), url)) return true;
  transfer.setUrl(url);
  task.getExecutor()->post(&task);
  return false;
}

bool ZjFailover::handleNow(int64_t httpStatus, std::string& url) {
  const bool portal = kind_ == ZjFailoverKind::ServerList;
  // Sign-ins give up once the counter passes the list size, the server lists once it reaches
  // the size + 2.
  const int32_t giveUpAt = portal ? serverCount_ + 2 : serverCount_ + 1;
  const int32_t firstListAttempt = portal ? 2 : 1;
  int32_t old = 0;
  const bool handle = counters().with([&](Counters& c) {
    int32_t& count = c[index(kind_)];
    if (httpStatus == 200 || count >= giveUpAt) return true;
    old = count++;
    return false;
  });
  if (handle) return true;
  counted_ = true;
  if (old < firstListAttempt) return false;
  // With three entries a sign-in passes old = 0 (same URL), then 1, 2 and 3 (entries 0, 1 and 2),
  // and gives up at count 4, the size + 1.
  const std::vector<ZjServerEntry> list = readList(kind_);
  serverCount_ = static_cast<int32_t>(list.size());
  if (list.empty()) return false;
  // The modulo keeps the index in range when other tasks of the kind have moved the shared counter
  // on.
  url = list[static_cast<size_t>(old - firstListAttempt) % list.size()].url();
  if (!portal) setCurrentLoginUrl(url);
  return false;
}

int32_t ZjFailover::finish() {
  // Cleared so that the destructor does not zero a count which another task of the kind has
  // started since.
  counted_ = false;
  return counters().with([&](Counters& c) {
    const int32_t count = c[index(kind_)];
    c[index(kind_)] = 0;
    return count;
  });
}

}  // namespace zjmember
