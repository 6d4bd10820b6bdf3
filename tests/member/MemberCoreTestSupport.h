#pragma once
// Helpers of the member core's tests: settings for one test, a listener that records what the
// core tells it, a core that counts the tasks its executor has run, the requests the member
// service received, and a world of all of them against the sandbox.
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "member/core/ZjKeepAliveTask.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjMemberListener.h"
#include "member/core/ZjMemberSettings.h"
#include "member/core/ZjMemberStore.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/native/NativeTestSupport.h"
#include "zjexternal/src/ZjKVStorage.h"
#include "zjexternal/src/ZjSqliteStorage.h"
#include "zjtasks/ZjStatRepTask.h"

namespace membertest {

constexpr char kBundle[] = "com.dorvik.velnoria";
constexpr char kPeer[] = "PEER0001";
constexpr char kVendor[] = "VENDOR-1";
constexpr char kClientVersion[] = "3.2.0.1";
constexpr char kAppName[] = "Velnoria";
constexpr uint64_t kMember = sandbox::MemberService::kMemberUserId;

using nativetest::ScopedSettings;

// One thing the core told its listeners.
struct Heard {
  Heard() = default;
  Heard(std::string w, int32_t r, int32_t t = 0) : what(std::move(w)), result(r), type(t) {}
  std::string what;  // "login", "userInfo", "logout", or the listener operation's name
  int32_t result = 0;
  int32_t type = 0;  // the sign-out type
  zjmember::ZjLoginErrorInfo error;
  zjmember::ZjUserInfo user;
};

class RecordingListener : public zjmember::ZjMemberListener {
 public:
  std::vector<Heard> heard() { return heard_.all(); }
  size_t count() { return heard_.count(); }
  // Until n calls have come.
  bool waitFor(size_t n) { return heard_.waitFor(n); }
  // The n-th call (from 0), once it has come.
  Heard at(size_t n) {
    EXPECT_TRUE(waitFor(n + 1)) << "the core told its listeners " << count() << " times";
    return heard_.itemAt(n);
  }
  // The first call of that kind from the n-th on, once it has come: other results the core
  // hands on meanwhile (a request the last sign-in started) are passed over.
  Heard next(const std::string& what, size_t n) {
    for (;; ++n) {
      if (!waitFor(n + 1)) {
        ADD_FAILURE() << "no " << what << " among the core's " << count() << " calls";
        return Heard{};
      }
      Heard h = heard_.itemAt(n);
      if (h.what == what) return h;
    }
  }

  void onLoginResult(zjmember::ZjMember*, int32_t result, const zjmember::ZjLoginErrorInfo* error) override {
    Heard h{"login", result};
    if (error) h.error = *error;
    add(h);
  }
  void onUserInfoResult(zjmember::ZjMember*, int32_t result, const zjmember::ZjUserInfo& user) override {
    Heard h{"userInfo", result};
    h.user = user;
    add(h);
  }
  void onLogoutResult(zjmember::ZjMember*, int32_t result, int32_t type) override { add({"logout", result, type}); }
  void onReqCityListInfoResult(zjmember::ZjMember*, int32_t r, const std::string&) override { add({"cityList", r}); }
  void onModifyUsrInfoResult(zjmember::ZjMember*, int32_t r, const std::string&) override { add({"modifyUser", r}); }
  void onReqRecmdUsrImageResult(zjmember::ZjMember*, const std::vector<std::map<std::string, std::string>>&,
                                int32_t r, const std::string&) override {
    add({"recommendedImages", r});
  }
  void onSetUsrSelectedImageResult(zjmember::ZjMember*, int32_t r, const std::string&) override {
    add({"selectedImage", r});
  }
  void onSetUsrAvatarImageResult(zjmember::ZjMember*, int32_t r, const std::string&) override {
    add({"avatar", r});
  }
  void onVerifyCodeResult(zjmember::ZjMember*, const std::string& path) override {
    add({"verifyCode:" + path, 0});
  }
  void onConfirmVerifyCodeResult(zjmember::ZjMember*, int32_t r, bool pre) override {
    add({"confirmVerifyCode", r, pre ? 1 : 0});
  }
  void onZhiFuBaoEncryptResult(zjmember::ZjMember*, int32_t r, const std::string&, const std::string&) override {
    add({"zhiFuBaoEncrypt", r});
  }
  void onZhiFuBaoDecryptResult(zjmember::ZjMember*, int32_t r) override { add({"zhiFuBaoDecrypt", r}); }
  void onWeiXinLoginResult(zjmember::ZjMember*, int32_t r) override { add({"weiXin", r}); }
  void onWeiBoLoginResult(zjmember::ZjMember*, int32_t r) override { add({"weiBo", r}); }
  void onQQLoginResult(zjmember::ZjMember*, int32_t r) override { add({"qq", r}); }
  void onZhiFuBaoLoginResult(zjmember::ZjMember*, int32_t r) override { add({"zhiFuBao", r}); }
  void onXiaoMiBindOauthResult(zjmember::ZjMember*, int32_t r, const std::map<std::string, std::string>&) override {
    add({"xiaoMi", r});
  }
  void onQRCodeChannelIdResult(zjmember::ZjMember*, int32_t r, const std::string&) override { add({"qrChannel", r}); }
  void onQRCodeImageResult(zjmember::ZjMember*, int32_t r, const std::string&) override { add({"qrImage", r}); }

 private:
  void add(const Heard& h) {
    heard_.add(h);
  }
  nativetest::Recorder<Heard> heard_;
};

// A core that counts the runs its executor finished, by kind of task. It lets its executor go
// before its counters do.
class ObservedMember : public zjmember::ZjMember {
 public:
  ~ObservedMember() override { uninit(); }
  void onTaskFinished(zjtasks::ZjTask* task) override {
    const bool keepAlive = dynamic_cast<zjmember::ZjKeepAliveTask*>(task) != nullptr;
    const bool stats = dynamic_cast<zjtasks::ZjStatRepTask*>(task) != nullptr;
    signal_.update([&] {
      ++runs_;
      if (keepAlive) ++keepAliveRuns_;
      if (stats) ++statRuns_;
    });
  }
  int runs() { return read(runs_); }
  int keepAliveRuns() { return read(keepAliveRuns_); }
  int statRuns() { return read(statRuns_); }
  bool waitKeepAliveRuns(int n) {
    return signal_.waitUntil([&] { return keepAliveRuns_ >= n; });
  }
  bool waitStatRuns(int n) {
    return signal_.waitUntil([&] { return statRuns_ >= n; });
  }

 private:
  int read(const int& counter) {
    std::lock_guard<std::mutex> guard(signal_.mutex());
    return counter;
  }
  nativetest::Signal signal_;
  int runs_ = 0;
  int keepAliveRuns_ = 0;
  int statRuns_ = 0;
};

// A request as the member service received it.
struct Command {
  int cmd = -1;
  Json::Value body;
};

inline Json::Value parseJson(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &v, nullptr);
  return v;
}

inline std::vector<Command> commandsOf(const sandbox::ScriptedServer& server) {
  std::vector<Command> out;
  for (const auto& request : server.requests("/")) {
    Command c;
    c.body = parseJson(request.body);
    c.cmd = c.body["cmdID"].isInt() ? c.body["cmdID"].asInt() : -1;
    out.push_back(c);
  }
  return out;
}

inline std::vector<int> cmdIdsOf(const sandbox::ScriptedServer& server) {
  std::vector<int> ids;
  for (const auto& c : commandsOf(server)) ids.push_back(c.cmd);
  return ids;
}

// An answer of the given body and status.
inline sandbox::Answer raw(const std::string& body, int status = 200) {
  sandbox::Answer a;
  a.status = status;
  a.body = body;
  return a;
}

inline bool isSignInCommand(int cmd) { return cmd == 1 || cmd == 41 || cmd == 43 || cmd == 45; }

// The next sign-in commands that reach `server` get these bodies, in order; every other request,
// and the sign-ins after them, `members` answers. (Answers queued on the path would go to
// whichever request came first, such as a keep-alive or user information the last sign-in
// started.)
inline void answerSignIns(sandbox::ScriptedServer& server, sandbox::MemberService& members,
                          std::vector<std::string> bodies) {
  auto left = std::make_shared<std::pair<std::mutex, std::deque<std::string>>>();
  left->second.assign(bodies.begin(), bodies.end());
  server.setHandler("/", [left, &members](const sandbox::RecordedRequest& r) {
    const Json::Value body = parseJson(r.body);
    if (isSignInCommand(body["cmdID"].isInt() ? body["cmdID"].asInt() : -1)) {
      std::lock_guard<std::mutex> guard(left->first);
      if (!left->second.empty()) {
        const std::string answer = left->second.front();
        left->second.pop_front();
        return raw(answer);
      }
    }
    return members.handle(r);
  });
}

// The statistics records waiting in the table, oldest first.
inline std::vector<ZjStatRepInfo> storedStatRecords() {
  std::unique_ptr<zjexternal::ZjSqliteStorage> store(zjexternal::createSqliteStorage());
  std::vector<ZjStatRepInfo> records;
  if (!store->open(zjtasks::ZjStatRepTask::kStoreName)) return records;
  for (const auto& row : store->select(1000)) records.push_back(zjtasks::ZjStatRepTask::fromRow(row));
  return records;
}

// Login servers that refuse every request with 503, for following a failover over them.
inline std::vector<std::unique_ptr<sandbox::ScriptedServer>> refusingHttpsServers(int count) {
  std::vector<std::unique_ptr<sandbox::ScriptedServer>> servers;
  for (int i = 0; i < count; ++i) {
    servers.push_back(std::make_unique<sandbox::ScriptedServer>(sandbox::ScriptedServer::Scheme::Https));
    servers.back()->setDefault("/", raw("refused", 503));
  }
  return servers;
}

// A server list's JSON text: one https entry on 127.0.0.1 per port.
inline std::string serverListJson(const std::vector<int>& ports) {
  Json::Value list(Json::arrayValue);
  for (int port : ports) {
    Json::Value entry;
    entry["ip"] = "127.0.0.1";
    entry["port"] = std::to_string(port);
    entry["type"] = "https";
    list.append(entry);
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, list);
}

// The member store's or registration store's values, read and written as the core does.
inline int64_t storedInteger(const char* store, const std::string& key) {
  int64_t value = -1;
  zjmember::readStore(store, [&](const zjexternal::ZjKVStorage& s) { value = s.getInteger(key, -1); });
  return value;
}
inline std::string storedString(const char* store, const std::string& key) {
  std::string value;
  zjmember::readStore(store, [&](const zjexternal::ZjKVStorage& s) { value = s.getString(key, ""); });
  return value;
}
inline void changeStore(const char* store, const std::function<void(zjexternal::ZjKVStorage&)>& change) {
  ASSERT_TRUE(zjmember::withStore(store, change));
}

// The test environment (home folder, clock, shared values), the native test clock, the
// operator's services with the client's settings pointing at them, a recording listener and
// an initialised core.
struct MemberWorld {
  platform::testkit::TestEnvironment env;
  nativetest::ScopedManualClock clock;
  sandbox::OperatorSandbox services;
  ScopedSettings settings{services.clientSettings()};
  RecordingListener listener;
  std::unique_ptr<ObservedMember> core = makeCore();

  ~MemberWorld() {
    if (core) core->removeListener(&listener);
    core.reset();
  }

  std::unique_ptr<ObservedMember> makeCore() {
    auto member = std::make_unique<ObservedMember>();
    member->setBundleId(kBundle);
    member->addListener(&listener);
    initCore(*member);
    return member;
  }
  static void initCore(zjmember::ZjMember& member) {
    member.init(75, kClientVersion, kPeer, kAppName, kVendor, zjmember::settings::value(zjmember::settings::kSignKey));
  }
  // A core that starts afresh (status 0), over the same stores.
  void restartCore() {
    core->uninit();
    initCore(*core);
  }

  sandbox::ScriptedServer& login() { return services.secureServer(); }
  // The next sign-in commands get these bodies, in order (see membertest::answerSignIns).
  void answerSignIns(std::vector<std::string> bodies) {
    membertest::answerSignIns(login(), services.memberService(), std::move(bodies));
  }
  // Answers the commands for which `script` gives an answer; the member service answers the rest.
  // `script` runs on the server's threads.
  void scriptCommands(std::function<std::optional<sandbox::Answer>(int cmd, const sandbox::RecordedRequest&)> script) {
    login().setHandler("/", [this, script](const sandbox::RecordedRequest& r) {
      const Json::Value body = parseJson(r.body);
      const int cmd = body["cmdID"].isInt() ? body["cmdID"].asInt() : -1;
      if (auto answer = script(cmd, r)) return *answer;
      return services.memberService().handle(r);
    });
  }
  std::vector<int> cmdIds() { return cmdIdsOf(login()); }
  std::vector<Command> commands() { return commandsOf(login()); }
  // The sign-in commands among them (a keep-alive the last sign-in started may arrive late).
  std::vector<Command> signIns() {
    std::vector<Command> out;
    for (const auto& c : commands()) {
      if (isSignInCommand(c.cmd)) out.push_back(c);
    }
    return out;
  }
  Command lastCommand() {
    auto all = commands();
    return all.empty() ? Command{} : all.back();
  }

  // Signs the member in by password; the result the listener heard.
  int32_t signInMember() {
    const size_t before = listener.count();
    EXPECT_GE(core->loginByUserName(sandbox::MemberService::kMemberName, sandbox::MemberService::kMemberPassword), 0);
    return listener.next("login", before).result;
  }
  // Signs the member in, waits for that sign-in's first keep-alive to have run, and forgets the
  // requests so far.
  void signedInMember() {
    const int keepAlivesBefore = core->keepAliveRuns();
    ASSERT_EQ(signInMember(), 0);
    ASSERT_TRUE(core->waitKeepAliveRuns(keepAlivesBefore + 1));
    login().clearLog();
  }
};

}  // namespace membertest
