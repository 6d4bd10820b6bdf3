// The line state's file form, and a sandbox steered through its control path by SandboxControl,
// each change seen by a plain HTTP client of the sandbox's listeners.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/ControlServer.h"
#include "sandbox/JsonText.h"
#include "sandbox/LineState.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/RequestLogLine.h"
#include "sandbox/SandboxControl.h"
#include "sandbox/TestCA.h"

namespace {

Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

struct TempFolder {
  std::filesystem::path path = [] {
    std::string t = (std::filesystem::temp_directory_path() / "velnoria-linestate-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(t.data()));
  }();
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
};

TEST(LineStateFile, SetsTheKeysItHoldsAndLeavesTheRest) {
  TempFolder folder;
  const std::string file = folder.write("line.json", R"({
    "downstream_kbps": 10240, "max_downstream_kbps": 102400, "can_upgrade": false,
    "upgrade_refused": 722, "upgrade_refused_message": "您的账号已绑定其他宽带",
    "trials_left": 0, "trials_per_day": 1, "trial_minutes": 30, "upgraded": true, "holder_client_type": "android-zebqo-2.1",
    "log_level": 2, "renewal_show": 1, "renewal_tip": "会员还有{{3天}}到期"
  })");
  sandbox::LineState s;
  ASSERT_EQ(sandbox::readLineStateFile(file, s), "");
  EXPECT_EQ(s.downstreamKbps, 10240);
  EXPECT_EQ(s.maxDownstreamKbps, 102400);
  EXPECT_FALSE(s.canUpgrade);
  EXPECT_EQ(s.upgradeRefusedCode, 722);
  EXPECT_EQ(s.upgradeRefusedMessage, "您的账号已绑定其他宽带");
  EXPECT_EQ(s.trialsLeft, 0);
  EXPECT_EQ(s.trialsPerDay, 1);
  EXPECT_EQ(s.tryDurationMinutes, 30);
  EXPECT_TRUE(s.upgraded);
  EXPECT_EQ(s.holderClientType, "android-zebqo-2.1");
  EXPECT_EQ(s.logLevel, 2);
  EXPECT_EQ(s.renewalIsShow, 1);
  EXPECT_EQ(s.renewalTip, "会员还有{{3天}}到期");
  EXPECT_EQ(s.upstreamKbps, 4096) << "a key left out keeps its value";
  EXPECT_EQ(s.dialAccount, "a1");

  // The JSON form reads back to the same state, every key included.
  sandbox::LineState again;
  ASSERT_EQ(sandbox::lineStateFromJson(sandbox::lineStateToJson(s), again), "");
  EXPECT_EQ(sandbox::compactJson(sandbox::lineStateToJson(again)), sandbox::compactJson(sandbox::lineStateToJson(s)));
  EXPECT_EQ(sandbox::lineStateToJson(s).getMemberNames().size(), sandbox::lineStateKeys().size());
}

TEST(LineStateFile, AFileThatIsWrongSaysWhyAndChangesNothing) {
  TempFolder folder;
  struct Case {
    const char* text;  // nullptr: no such file
    const char* error;
  };
  const std::vector<Case> cases = {
      {nullptr, "cannot read the state file"},
      {"", "is not JSON"},
      {R"({"trials_left": 1)", "is not JSON"},
      {R"({"trials_left": 1} {})", "is not JSON"},
      {R"({"sp": "1", "sp": "2"})", "is not JSON"},
      {"[1, 2]", "a line state is a JSON object"},
      {R"({"trials": 1})", "unknown key \"trials\" (the keys: upstream_kbps, downstream_kbps,"},
      {R"({"downstream_kbps": 1, "trials_left": "2"})", "\"trials_left\" takes a whole number of at least 0, not \"2\""},
      {R"({"trials_left": -1})", "\"trials_left\" takes a whole number of at least 0, not -1"},
      {R"({"trials_per_day": -1})", "\"trials_per_day\" takes a whole number of at least 0, not -1"},
      {R"({"trial_minutes": 2.5})", "\"trial_minutes\" takes a whole number"},
      {R"({"downstream_kbps": 99999999999})", "\"downstream_kbps\" takes a whole number"},
      {R"({"log_level": -2})", "\"log_level\" takes a whole number of at least -1"},
      {R"({"can_upgrade": 1})", "\"can_upgrade\" takes true or false, not 1"},
      {R"({"renewal_tip": null})", "\"renewal_tip\" takes a text, not null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    const std::string file = c.text ? folder.write("line.json", c.text) : (folder.path / "missing.json").string();
    sandbox::LineState s;
    const std::string error = sandbox::readLineStateFile(file, s);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_NE(error.find(file), std::string::npos) << "names the file: " << error;
    EXPECT_EQ(sandbox::compactJson(sandbox::lineStateToJson(s)), sandbox::compactJson(sandbox::lineStateToJson(sandbox::LineState{})));
  }
  sandbox::LineState s;
  const std::string error = sandbox::readLineStateFile(folder.write("big.json", std::string(2 << 20, ' ')), s);
  EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
}

// A time the sandbox's clock is set to where a test reads the dates of the log.
constexpr double kLoggedAt = 1767225600.25;

struct Control : ::testing::Test {
  sandbox::OperatorSandbox operatorServices;
  sandbox::ControlServer controlServer{operatorServices};
  sandbox::SandboxControl control{controlServer.baseURL()};

  httplib::Result send(const std::string& method, const std::string& path, double timeoutSeconds = 5,
                       bool secure = false, const std::string& body = "") {
    std::unique_ptr<httplib::ClientImpl> client;
    if (secure) {
      auto ssl = std::make_unique<httplib::SSLClient>("127.0.0.1", operatorServices.secureServer().port());
      ssl->set_ca_cert_path(sandbox::TestCA::instance().caFile().c_str());
      ssl->enable_server_certificate_verification(true);
      client = std::move(ssl);
    } else {
      client = std::make_unique<httplib::ClientImpl>("127.0.0.1", operatorServices.server().port());
    }
    const auto micros = static_cast<time_t>(timeoutSeconds * 1e6);
    client->set_read_timeout(micros / 1000000, micros % 1000000);
    return method == "GET" ? client->Get(path) : client->Post(path, body, "application/json");
  }
  Json::Value get(const std::string& path) {
    auto res = send("GET", path);
    EXPECT_TRUE(res && res->status == 200) << path;
    return res ? parse(res->body) : Json::Value();
  }
  std::string stateNow() { return sandbox::compactJson(sandbox::lineStateToJson(operatorServices.state())); }
  // The trials left count for the operator's day on the sandbox's clock: a test that counts them
  // holds the clock on one time, so that no day turns within it.
  void holdTheClock() { operatorServices.clock().set(1901160000); }
};

TEST_F(Control, SetStateChangesWhatTheServicesAnswer) {
  holdTheClock();
  auto r = control.setState({{"downstream_kbps", "10240"},
                             {"max_downstream_kbps", "102400"},
                             {"trials_left", "0"},
                             {"trial_minutes", "30"},
                             {"renewal_show", "1"},
                             {"renewal_tip", "会员还有{{3天}}到期"}});
  ASSERT_TRUE(r) << r.text;
  EXPECT_EQ(parse(r.text)["trials_left"].asInt(), 0) << "answers the whole state: " << r.text;
  EXPECT_EQ(parse(r.text)["upstream_kbps"].asInt(), 4096);
  EXPECT_EQ(get("/v2/bandwidth?peerid=P")["bandwidth"]["downstream"].asInt(), 10240);
  EXPECT_EQ(get("/v2/bandwidth?peerid=P")["max_bandwidth"]["downstream"].asInt(), 102400);
  auto trial = get("/v2/query_try_info?peerid=P");
  EXPECT_EQ(trial["errno"].asInt(), 508);
  EXPECT_EQ(trial["try_duration"].asInt(), 30);
  auto renewal = get("/renewal?sequence=513");
  EXPECT_EQ(renewal["isshow"].asInt(), 1);
  EXPECT_EQ(renewal["tipmsg"].asString(), "会员还有{{3天}}到期");

  // A speed-up held by another client, then refusals by code; each change leaves the rest.
  ASSERT_TRUE(control.setState({{"upgraded", "1"}, {"holder_client_type", "android-zebqo-2.1"}}));
  auto alive = get("/v2/keepalive?peerid=P");
  EXPECT_EQ(alive["errno"].asInt(), 0);
  EXPECT_EQ(alive["client_type"].asString(), "android-zebqo-2.1");
  EXPECT_EQ(get("/v2/bandwidth?peerid=P")["bandwidth"]["downstream"].asInt(), 102400) << "sped up";
  ASSERT_TRUE(control.setState({{"upgraded", "false"}, {"upgrade_refused", "722"},
                                {"upgrade_refused_message", "您的账号已绑定其他宽带"}}));
  EXPECT_EQ(get("/v2/keepalive?peerid=P")["errno"].asInt(), 704);
  auto refused = get("/v2/upgrade?peerid=P&user_type=1");
  EXPECT_EQ(refused["errno"].asInt(), 722);
  EXPECT_EQ(refused["richmessage"].asString(), "您的账号已绑定其他宽带");
  ASSERT_TRUE(control.setState({{"upgrade_refused", "0"}, {"can_upgrade", "false"}}));
  EXPECT_EQ(get("/v2/upgrade?peerid=P&user_type=1")["errno"].asInt(), 520);
  EXPECT_FALSE(get("/v2/bandwidth?peerid=P")["can_upgrade"].asBool());
  ASSERT_TRUE(control.setState({{"can_upgrade", "true"}, {"trials_left", "1"}}));
  EXPECT_EQ(get("/v2/upgrade?peerid=P&user_type=2&client_type=ios-zebqo-3.2.0")["errno"].asInt(), 0);
  EXPECT_EQ(operatorServices.state().trialsLeft, 0);
  EXPECT_EQ(operatorServices.state().tryDurationMinutes, 30) << "untouched by the later changes";

  auto now = control.setState({});
  ASSERT_TRUE(now) << now.text;
  EXPECT_EQ(now.text, stateNow()) << "no keys: the state as it is";
}

TEST_F(Control, UnknownKeysAndBadValuesChangeNothing) {
  holdTheClock();
  ASSERT_TRUE(control.setState({{"trials_left", "1"}}));
  const std::string before = stateNow();
  struct Case {
    std::map<std::string, std::string> values;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{{"trials", "1"}}, "unknown key \"trials\" (the keys: upstream_kbps"},
      {{{"downstream_kbps", "10240"}, {"trials_left", "-1"}}, "\"trials_left\" takes a whole number of at least 0, not \"-1\""},
      {{{"downstream_kbps", "12a"}}, "\"downstream_kbps\" takes a whole number of at least 0, not \"12a\""},
      {{{"downstream_kbps", ""}}, "\"downstream_kbps\" takes a whole number"},
      {{{"downstream_kbps", "99999999999"}}, "\"downstream_kbps\" takes a whole number"},
      {{{"upgraded", "yes"}}, "\"upgraded\" takes true or false, not \"yes\""},
  };
  for (const Case& c : cases) {
    auto r = control.setState(c.values);
    EXPECT_FALSE(r);
    EXPECT_NE(r.text.find(c.error), std::string::npos) << r.text;
  }
  // The control path checks what it is sent too, whoever sends it.
  httplib::Client raw("127.0.0.1", std::stoi(controlServer.baseURL().substr(controlServer.baseURL().rfind(':') + 1)));
  struct Raw {
    const char* body;
    const char* error;
  };
  for (const Raw& c : {Raw{R"({"trials_left":"0"})", "\"trials_left\" takes a whole number"},
                       Raw{R"({"trials_left":0,"nope":1})", "unknown key \"nope\""}, Raw{"trials_left=0", "not a JSON object"},
                       Raw{"[]", "not a JSON object"}}) {
    auto res = raw.Post("/state", c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_NE(parse(res->body)["error"].asString().find(c.error), std::string::npos) << res->body;
  }
  auto unknown = raw.Get("/nothing");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_NE(parse(unknown->body)["error"].asString().find("unknown control path \"/nothing\""), std::string::npos);
  EXPECT_EQ(stateNow(), before);
}

TEST_F(Control, QueuedRepliesComeFirstOnEitherListener) {
  auto r = control.queueReply("/v2/upgrade", R"({"errno":812,"dial_account":"b2"})");
  ASSERT_TRUE(r) << r.text;
  EXPECT_EQ(r.text, "queued a reply for /v2/upgrade");
  auto first = get("/v2/upgrade?peerid=P&user_type=1");
  EXPECT_EQ(first["errno"].asInt(), 812);
  EXPECT_EQ(first["dial_account"].asString(), "b2");
  EXPECT_EQ(get("/v2/upgrade?peerid=P&user_type=1")["errno"].asInt(), 0) << "then the state's own";

  // "https:" names the HTTPS listener: the member service's "POST /".
  ASSERT_TRUE(control.queueReply("https:/", R"({"errorCode":6})"));
  auto member = send("POST", "/", 5, true, "{}");
  ASSERT_TRUE(member);
  EXPECT_EQ(member->body, R"({"errorCode":6})");
  member = send("POST", "/", 5, true, "{}");
  ASSERT_TRUE(member);
  EXPECT_NE(member->body, R"({"errorCode":6})") << "then the member service's own";
  EXPECT_EQ(operatorServices.server().requestCount("/"), 0u) << "nothing went to the plain listener";
}

TEST_F(Control, QueuedFailuresAnswerAsTheyAreToldThenTheStateAnswers) {
  holdTheClock();
  // status
  ASSERT_TRUE(control.queueFailures("/v2/bandwidth", 2, "status:503"));
  for (int i = 0; i < 2; ++i) {
    auto res = send("GET", "/v2/bandwidth?peerid=P");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
  }
  EXPECT_EQ(get("/v2/bandwidth?peerid=P")["errno"].asInt(), 0);
  // the default is a 503 too
  auto r = control.queueFailures("/v2/queryportal", 1);
  EXPECT_EQ(r.text, "queued 1 × status:503 for /v2/queryportal");
  auto res = send("GET", "/v2/queryportal");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);

  // drop: the connection closes without an answer
  ASSERT_TRUE(control.queueFailures("/v2/keepalive", 1, "drop"));
  EXPECT_FALSE(send("GET", "/v2/keepalive?peerid=P"));
  EXPECT_EQ(get("/v2/keepalive?peerid=P")["errno"].asInt(), 704);

  // timeout: nothing comes within the client's time-out
  ASSERT_TRUE(control.queueFailures("/v2/recover", 1, "timeout"));
  res = send("GET", "/v2/recover?peerid=P", 0.3);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error(), httplib::Error::Read);
  EXPECT_EQ(get("/v2/recover?peerid=P")["errno"].asInt(), 0);

  // delay: the usual answer, later; the service acts when it answers
  ASSERT_TRUE(control.queueFailures("/v2/upgrade", 1, "delay:30"));
  EXPECT_FALSE(send("GET", "/v2/upgrade?peerid=P&user_type=2", 0.3)) << "not within 0.3 s";
  EXPECT_EQ(operatorServices.state().trialsLeft, 2) << "the client left before the answer";
  ASSERT_TRUE(control.queueFailures("/v2/upgrade", 1, "delay:0.05"));
  EXPECT_EQ(get("/v2/upgrade?peerid=P&user_type=2")["errno"].asInt(), 0);
  EXPECT_EQ(operatorServices.state().trialsLeft, 1);
}

TEST_F(Control, BadFailuresAndPathsAreRefusedAndQueueNothing) {
  struct Case {
    const char* path;
    int n;
    const char* how;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"/v2/bandwidth", 1, "status:99", "\"status:N\" takes a status from 200 to 599, not \"99\""},
      {"/v2/bandwidth", 1, "status:", "\"status:N\" takes a status"},
      {"/v2/bandwidth", 1, "status:5o3", "\"status:N\" takes a status"},
      {"/v2/bandwidth", 1, "delay:0", "\"delay:SECONDS\" takes a number of seconds above 0 and up to 86400, not \"0\""},
      {"/v2/bandwidth", 1, "delay:-1", "\"delay:SECONDS\" takes"},
      {"/v2/bandwidth", 1, "delay:86401", "\"delay:SECONDS\" takes"},
      {"/v2/bandwidth", 1, "delay:nan", "\"delay:SECONDS\" takes"},
      {"/v2/bandwidth", 1, "explode", "unknown failure \"explode\" (one of status:N, drop, timeout, delay:SECONDS)"},
      {"/v2/bandwidth", 0, "drop", "\"count\" takes a whole number from 1 to 10000, not 0"},
      {"/v2/bandwidth", 10001, "drop", "\"count\" takes a whole number from 1"},
      {"v2/bandwidth", 1, "drop", "a path starts with \"/\", not \"v2/bandwidth\""},
      {"https:v2", 1, "drop", "a path starts with \"/\""},
      {"/v2/bandwidth?peerid=P", 1, "drop", "a path has no query"},
      {"/v2/band width", 1, "drop", "a path has no query, fragment, space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.how);
    auto r = control.queueFailures(c.path, c.n, c.how);
    EXPECT_FALSE(r);
    EXPECT_NE(r.text.find(c.error), std::string::npos) << r.text;
  }
  auto reply = control.queueReply("/v2/bandwidth?x=1", "{}");
  EXPECT_FALSE(reply);
  EXPECT_NE(reply.text.find("a path has no query"), std::string::npos) << reply.text;
  EXPECT_EQ(get("/v2/bandwidth?peerid=P")["errno"].asInt(), 0) << "nothing was queued";
}

TEST_F(Control, TheRequestLogOfBothListeners) {
  operatorServices.clock().set(kLoggedAt);
  get("/v2/queryportal");
  get("/v2/bandwidth?peerid=P&os=ios-9.30");
  ASSERT_TRUE(send("POST", "/", 5, true, "{}"));
  auto all = control.requestLog();
  ASSERT_TRUE(all) << all.text;
  EXPECT_EQ(all.text,
            "3 requests\nportal GET /v2/queryportal\nportal GET /v2/bandwidth?peerid=P&os=ios-9.30\nmember POST / (2 bytes)");
  auto one = control.requestLog("/v2/bandwidth");
  ASSERT_TRUE(one);
  EXPECT_EQ(one.text, "1 request\nportal GET /v2/bandwidth?peerid=P&os=ios-9.30");
  auto secure = control.requestLog("https:/");
  ASSERT_TRUE(secure);
  EXPECT_EQ(secure.text, "1 request\nmember POST / (2 bytes)");
  auto named = control.requestLog({"member", "/"});
  ASSERT_TRUE(named);
  EXPECT_EQ(named.text, secure.text) << "the HTTPS listener named in plain words";
  EXPECT_FALSE(control.requestLog("bandwidth"));

  // The control path's own form is a line a request, whatever bytes the request and its answer
  // carried: tabs and line ends in an answer (its start kept as sent, written as the form writes
  // them), bytes that are not UTF-8 in a body; a look shows the answer's start on one line.
  ASSERT_TRUE(control.queueReply("/upload_logfile", "one\ttwo\nthree", "text/plain"));
  ASSERT_TRUE(send("POST", "/upload_logfile", 5, false, std::string("\xff\xfe log", 6)));
  httplib::Client raw("127.0.0.1", std::stoi(controlServer.baseURL().substr(controlServer.baseURL().rfind(':') + 1)));
  auto res = raw.Get("/requests?path=/upload_logfile");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, std::string(sandbox::RequestLogLine::kHead) +
                           "portal\tPOST\t/upload_logfile\t6\t200\tone\\ttwo\\nthree\t\t3\t1767225600.250\t0\n");
  auto shown = control.requests("/upload_logfile");
  ASSERT_TRUE(shown) << shown.text;
  EXPECT_EQ(shown.text, "1 request to /upload_logfile\n" + sandbox::localDateText(kLoggedAt) +
                            " portal#3 POST /upload_logfile (6 bytes) → 200 one\\x09two\\x0Athree");
}

// A reply's body goes out as written, quotes and blanks kept; one declared JSON must be JSON.
TEST_F(Control, RepliesGoOutAsWrittenAndAJSONBodyMustBeJSON) {
  const std::string body = R"({"errno":812, "richmessage": "a \"quoted\" word"})";
  auto r = control.queueReply("/v2/upgrade", body);
  ASSERT_TRUE(r) << r.text;
  auto res = send("GET", "/v2/upgrade?peerid=P&user_type=1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, body);

  struct Refused {
    sandbox::SandboxControl::Target target;
    std::string body, type;
    const char* error;
  };
  const std::vector<Refused> refused = {
      {"/v2/upgrade", "{errorCode:8}", "application/json", "is declared application/json but is not JSON"},
      {"/v2/upgrade", "{\"a\":1} tail", "application/json", "is not JSON"},
      {"/v2/upgrade", "{\"a\":1,\"a\":2}", "application/json;charset=utf-8", "is not JSON"},
      {{"nowhere", "/x"}, "{}", "application/json", "no listener \"nowhere\" (one of portal, member, verify1"},
      {sandbox::SandboxControl::Target::ofService("nothing"), "{}", "application/json",
       "no service \"nothing\" (one of member, verify, register, sms, picture"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.target.name() + " " + c.body);
    auto q = control.queueReply(c.target, c.body, c.type);
    EXPECT_FALSE(q);
    EXPECT_NE(q.text.find(c.error), std::string::npos) << q.text;
  }
  EXPECT_EQ(get("/v2/upgrade?peerid=P&user_type=1")["errno"].asInt(), 0) << "nothing was queued";

  // Another content type and status, for a path of the HTTPS listener named in plain words.
  auto text = control.queueReply({"member", "/regapi"}, "gateway down", "text/plain", 502);
  ASSERT_TRUE(text) << text.text;
  EXPECT_EQ(text.text, "queued a reply (status 502, text/plain) for member /regapi");
  auto gateway = send("GET", "/regapi?op=needValidate", 5, true);
  ASSERT_TRUE(gateway);
  EXPECT_EQ(gateway->status, 502);
  EXPECT_EQ(gateway->body, "gateway down");
  EXPECT_EQ(gateway->get_header_value("Content-Type"), "text/plain");

  // The console's view of the answers masks what names a session, a password or a key.
  ASSERT_TRUE(control.queueReply("/v2/recover", R"({"sessionid":"S3CR3T","userPassword":"pw","uid":5})"));
  ASSERT_TRUE(send("GET", "/v2/recover?peerid=P"));
  auto seen = control.requests("/v2/recover");
  ASSERT_TRUE(seen);
  EXPECT_NE(seen.text.find(R"(→ 200 {"sessionid":"S3CR***","userPassword":"***","uid":5})"), std::string::npos) << seen.text;

  // Texts in GB18030 (as the member service answers) show their bytes; a start cut inside a
  // character stays UTF-8.
  sandbox::Answer gb;
  gb.body = "{\"city\":\"\xC9\xEE\xDB\xDA\"}";
  operatorServices.server().enqueue("/v2/recover", gb);
  sandbox::Answer wide;
  wide.body = "{\"x\":\"" + std::string(73, 'a') + "深圳深圳\"}";
  operatorServices.server().enqueue("/v2/recover", wide);
  ASSERT_TRUE(send("GET", "/v2/recover?peerid=P"));
  ASSERT_TRUE(send("GET", "/v2/recover?peerid=P"));
  seen = control.requests("/v2/recover");
  ASSERT_TRUE(seen);
  EXPECT_NE(seen.text.find(R"(→ 200 {"city":"\xC9\xEE\xDB\xDA"})"), std::string::npos) << seen.text;
  EXPECT_NE(seen.text.find(std::string(73, 'a') + "…"), std::string::npos) << seen.text;
}

// JSON nested deeper than the reader reads (1,000 levels) is a bad body like any other: the control
// path answers 400 with its error, whichever command carries it and wherever it is nested, and
// neither the state file's reader nor the client's look at the request log throws.
TEST_F(Control, ABodyNestedTooDeepIsRefusedWithAnErrorLikeEveryBadBody) {
  auto arrays = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  auto objects = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":";
    return text + "1" + std::string(levels, '}');
  };
  auto inReply = [](const std::string& body) {
    return R"({"path":"/v2/upgrade","content_type":"application/json","body":)" + body + "}";
  };
  httplib::Client raw("127.0.0.1", std::stoi(controlServer.baseURL().substr(controlServer.baseURL().rfind(':') + 1)));
  struct Case {
    const char* path;
    std::string body;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"/state", arrays(1001), "not a JSON object"},
      {"/state", objects(1001), "not a JSON object"},
      {"/reply", objects(1001), "not a JSON object"},
      {"/fail", "{\"path\":\"/v2/upgrade\",\"count\":1,\"how\":" + arrays(1001) + "}", "not a JSON object"},
      // The reply's body nested in the command: as a JSON text declared JSON, and as the value.
      {"/reply", inReply(sandbox::compactJson(Json::Value(arrays(1001)))), "is declared application/json but is not JSON"},
      {"/reply", inReply(arrays(1001)), "not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body.substr(0, 60));
    auto res = raw.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    Json::Value answer;
    ASSERT_TRUE(sandbox::readStrictJson(res->body, answer)) << res->body;
    EXPECT_NE(answer["error"].asString().find(c.error), std::string::npos) << res->body;
  }
  EXPECT_EQ(get("/v2/upgrade?peerid=P&user_type=1")["errno"].asInt(), 0) << "nothing was queued";
  // Just within the reader's depth, the same reply body is queued and answered as written.
  ASSERT_TRUE(control.queueReply("/v2/upgrade", arrays(999)));
  auto deep = send("GET", "/v2/upgrade?peerid=P&user_type=1");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->body, arrays(999));

  TempFolder folder;
  sandbox::LineState s;
  const std::string error = sandbox::readLineStateFile(folder.write("deep.json", objects(1001)), s);
  EXPECT_NE(error.find("is not JSON"), std::string::npos) << error;

  // A request whose JSON body is too deep to read is looked through as a form.
  ASSERT_TRUE(send("POST", "/", 5, true, objects(1001)));
  auto found = control.findRequest({"member", "/"}, "cmdID", "11");
  EXPECT_FALSE(found);
  EXPECT_NE(found.text.find("no request to member / with cmdID=11"), std::string::npos) << found.text;
}

// A service is failed, answered and logged wherever it listens, and only its own requests count:
// the SMS codes are one operation of the registration gateway, the verification-code service
// listens on three servers.
TEST_F(Control, EveryServiceIsFailedAndLoggedWhereverItListens) {
  using Target = sandbox::SandboxControl::Target;
  operatorServices.clock().set(kLoggedAt);
  const std::string when = sandbox::localDateText(kLoggedAt) + " ";
  ASSERT_TRUE(control.queueFailures(Target::ofService("sms"), 1, "status:500"));
  auto other = send("POST", "/regapi", 5, true, "op=needValidate&appName=x");
  ASSERT_TRUE(other);
  EXPECT_NE(other->status, 500) << "another operation of the gateway is not the SMS service's";
  auto sms = send("POST", "/regapi", 5, true, "op=sendSmsSignLimit&mobile=13800000000");
  ASSERT_TRUE(sms);
  EXPECT_EQ(sms->status, 500);
  auto logged = control.requests(Target::ofService("sms"));
  ASSERT_TRUE(logged) << logged.text;
  EXPECT_EQ(logged.text, "1 request to sms\n" + when +
                             "member#2 POST /regapi (38 bytes: op=sendSmsSignLimit, mobile=13800000000) → 500 scripted failure 500");
  auto line = control.requestLog(Target::ofService("sms"));
  ASSERT_TRUE(line) << line.text;
  EXPECT_EQ(line.text, "1 request\nmember POST /regapi (38 bytes)") << "the log reads no body";
  auto all = control.requests(Target::ofService("register"));
  ASSERT_TRUE(all);
  EXPECT_EQ(all.text.rfind("2 requests to register\n", 0), 0u) << all.text;

  // The verification-code service's three servers each fail their next request.
  ASSERT_TRUE(control.queueFailures(Target::ofService("verify"), 1, "status:503"));
  for (int i = 0; i < 3; ++i) {
    httplib::Client verify("127.0.0.1", operatorServices.verifyCodeService().server(i).port());
    auto failed = verify.Get("/image?t=MEA");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 503) << "server " << i;
    auto picture = verify.Get("/image?t=MEA");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200) << "server " << i;
  }
  auto verifyLog = control.requests(Target::ofService("verify"));
  ASSERT_TRUE(verifyLog);
  EXPECT_EQ(verifyLog.text.rfind("6 requests to verify\n" + when + "verify1#1 GET /image?t=MEA → 503", 0), 0u) << verifyLog.text;

  // The codes issued: the three pictures.
  auto codes = control.codes();
  ASSERT_TRUE(codes) << codes.text;
  EXPECT_EQ(codes.text.rfind("3 codes issued\nverification ", 0), 0u) << codes.text;
  const auto issued = operatorServices.verifyCodeService().issuedCodes();
  ASSERT_EQ(issued.size(), 3u);
  EXPECT_NE(codes.text.find("verification " + issued[0].key + " " + issued[0].characters + " (type MEA)"), std::string::npos)
      << codes.text;

  auto services = control.services();
  ASSERT_TRUE(services);
  EXPECT_NE(services.text.find("\nlistener member https://127.0.0.1:"), std::string::npos) << services.text;
  EXPECT_NE(services.text.find("\nservice sms: the registration gateway's SMS codes"), std::string::npos);
}

// A request is found by a field of its query, its form body or its JSON body's top level.
TEST_F(Control, FindRequestLooksAtTheQueryTheFormAndTheJSONBody) {
  using Target = sandbox::SandboxControl::Target;
  ASSERT_TRUE(send("GET", "/v2/keepalive?peerid=P%201"));
  ASSERT_TRUE(send("POST", "/", 5, true, R"({"cmdID":11,"userID":10001,"name":"vip"})"));
  ASSERT_TRUE(send("POST", "/channelpay/notify", 5, false, "orderid=ZJ1&payway=weixin_app"));
  struct Case {
    Target target;
    std::string field, value;
    bool found;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"/v2/keepalive", "peerid", "P 1", true, "the sandbox received portal GET /v2/keepalive?peerid=P%201"},
      {"/v2/keepalive", "", "", true, "the sandbox received portal GET /v2/keepalive"},
      {{"member", "/"}, "cmdID", "11", true, "the sandbox received member POST / (40 bytes, cmdID 11)"},
      {Target::ofService("member"), "name", "vip", true, "the sandbox received member POST /"},
      {Target::ofService("member"), "cmdID", "12", false, "no request to member with cmdID=12 (1 to member; the last had cmdID=11)"},
      {Target::ofService("channels"), "payway", "weixin_app", true, "the sandbox received portal POST /channelpay/notify"},
      {"/v2/keepalive", "cmdID", "11", false, "the last had no cmdID"},
      {"/v2/upgrade", "", "", false, "no request to /v2/upgrade (0 to /v2/upgrade)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.name() + " " + c.field + "=" + c.value);
    auto r = control.findRequest(c.target, c.field, c.value);
    EXPECT_EQ(static_cast<bool>(r), c.found) << r.text;
    EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
  }
}

// A request's body is seen and matched by its fields, read from the whole body by the sandbox: a
// form's items, a JSON body's values by their dotted names (the feedback service's body, as the
// application sends it); `requests` shows them, the log names only the command.
TEST_F(Control, ABodysFieldsAreShownAndMatchedNestedOnesByTheirDottedNames) {
  using Target = sandbox::SandboxControl::Target;
  operatorServices.clock().set(kLoggedAt);
  const std::string when = sandbox::localDateText(kLoggedAt) + " ";
  const std::string feedback =
      R"({"appkey":"A7F3C2D19E","feedback":{"content":"晚上掉线","contact":{"qq":"12345"},"remark":{}},"tags":[1,true]})";
  ASSERT_TRUE(send("POST", "/feedback", 5, false, feedback));
  auto shown = control.requests(Target::ofService("feedback"));
  ASSERT_TRUE(shown) << shown.text;
  EXPECT_EQ(shown.text, "1 request to feedback\n" + when + "portal#1 POST /feedback (" + std::to_string(feedback.size()) +
                            " bytes: appkey=A7F3***, feedback.contact.qq=12345, feedback.content=晚上掉线, "
                            "feedback.remark={}, tags.0=1, tags.1=true) → 200 {\"ok\":true}");
  auto logged = control.requestLog(Target::ofService("feedback"));
  EXPECT_EQ(logged.text, "1 request\nportal POST /feedback (" + std::to_string(feedback.size()) + " bytes)")
      << "the log shows no fields";

  // A field far into a long body counts as well as one at its start.
  const std::string longBody = R"({"padding":")" + std::string(6000, 'p') + R"(","feedback":{"content":"白天也掉线"}})";
  ASSERT_TRUE(send("POST", "/feedback", 5, false, longBody));
  struct Case {
    std::string field, value;
    bool found;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"feedback.content", "白天也掉线", true, "the sandbox received portal POST /feedback (" + std::to_string(longBody.size())},
      {"feedback.content", "晚上掉线", true, "the sandbox received portal POST /feedback (" + std::to_string(feedback.size())},
      {"feedback.content", "早上掉线", false, "no request to feedback with feedback.content=早上掉线 (2 to feedback; the last had feedback.content=白天也掉线)"},
      {"content", "晚上掉线", false, "the last had no content"},
      {"feedback", R"({"content":"晚上掉线"})", false, "the last had no feedback"},
      {"tags.1", "true", true, "the sandbox received portal POST /feedback"},
      // Matched as sent, shown masked.
      {"appkey", "A7F3C2D19E", true, "the sandbox received portal POST /feedback"},
      {"appkey", "A7F3", false, "no request to feedback with appkey=*** (2 to feedback; the last had no appkey)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + "=" + c.value);
    auto r = control.findRequest(Target::ofService("feedback"), c.field, c.value);
    EXPECT_EQ(static_cast<bool>(r), c.found) << r.text;
    EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
  }

  // A form's items, a body that is neither (its size alone).
  const std::string form = "orderid=ZJ1&payway=weixin%20app&empty=", other = "<xml>orderid=ZJ2</xml> ";
  ASSERT_TRUE(send("POST", "/channelpay/notify", 5, false, form));
  ASSERT_TRUE(send("POST", "/channelpay/notify", 5, false, other));
  auto channels = control.requests(Target::ofService("channels"));
  ASSERT_TRUE(channels);
  EXPECT_NE(channels.text.find(when + "portal#3 POST /channelpay/notify (" + std::to_string(form.size()) +
                               " bytes: orderid=ZJ1, payway=weixin app, empty=) → "),
            std::string::npos)
      << channels.text;
  EXPECT_NE(channels.text.find(when + "portal#4 POST /channelpay/notify (" + std::to_string(other.size()) + " bytes) → "),
            std::string::npos)
      << channels.text;
}

// A long look shows each line as that line has it, though the lines mostly repeat one another: a
// name at the same place that now names a secret and now does not, a second that turns between
// two requests, an answer that changes (and a secret in it).
TEST_F(Control, EachLineOfALookShowsItsOwnNamesDatesAndAnswers) {
  using Target = sandbox::SandboxControl::Target;
  const std::vector<std::pair<double, std::string>> sent = {
      {kLoggedAt, R"({"a":"x","token":"ABCDEFGH"})"},
      {kLoggedAt + 0.5, R"({"a":"x","tokem":"ABCDEFGH"})"},
      {kLoggedAt + 1, R"({"a":"x","token":"ABCDEFGH"})"},
      {kLoggedAt + 1.25, R"({"a":"x","token":"ABCDEFGH"})"},
  };
  const std::vector<std::string> answers = {R"({"ok":1})", R"({"ok":1})", R"({"token":"T0K3N123"})", R"({"ok":1})"};
  std::string expected = "4 requests to feedback";
  for (std::size_t i = 0; i < sent.size(); ++i) {
    operatorServices.clock().set(sent[i].first);
    ASSERT_TRUE(control.queueReply("/feedback", answers[i]));
    ASSERT_TRUE(send("POST", "/feedback", 5, false, sent[i].second));
    const bool secret = sent[i].second.find("token") != std::string::npos;
    expected += "\n" + sandbox::localDateText(sent[i].first) + " portal#" + std::to_string(i + 1) + " POST /feedback (" +
                std::to_string(sent[i].second.size()) + " bytes: a=x, " + (secret ? "token=ABCD***" : "tokem=ABCDEFGH") +
                ") → 200 " + (i == 2 ? R"({"token":"T0K3***"})" : answers[i]);
  }
  const auto shown = control.requests(Target::ofService("feedback"));
  ASSERT_TRUE(shown) << shown.text;
  EXPECT_EQ(shown.text, expected);
}

// Whatever the console shows of a request masks its secrets the way `user` masks the session
// (the first 4 characters, then "***"): the held list, the log, the requests with their fields and
// answers, and expect-request's answers; expect-request still matches the value as sent.
TEST_F(Control, WhatIsShownOfARequestMasksItsSecretsWhileMatchingComparesThemAsSent) {
  using Target = sandbox::SandboxControl::Target;
  const std::string session = "D293EF6A41C0B7E5";
  const std::string target = "/v2/recover?peerid=P&userid=10001&sessionid=" + session + "&dial_account=a1";
  ASSERT_TRUE(control.hold("/v2/recover"));
  bool answered = false;
  std::thread asking([&] { answered = static_cast<bool>(send("GET", target, 10)); });
  ASSERT_TRUE(operatorServices.server().waitForHeld("/v2/recover", 1));
  auto held = control.held();
  EXPECT_TRUE(control.release("/v2/recover"));
  asking.join();
  EXPECT_TRUE(answered);
  // A sign-in's body (the member service's command, its password encrypted) and a form's.
  const std::string password = "9F86D081884C7D659A2FEAA0C55AD015";
  ASSERT_TRUE(send("POST", "/", 5, true, R"({"cmdID":1,"userName":"vip_member","passWord":")" + password + R"("})"));
  ASSERT_TRUE(send("POST", "/regapi", 5, true, "op=login&token=T0K3N5EC12&mobile=13800000000"));

  const std::string masked = "sessionid=D293***";
  struct Shown {
    const char* what;
    sandbox::ControlResult result;
    std::vector<std::string> shows;
  };
  const std::vector<Shown> outputs = {
      {"held", held, {"portal GET /v2/recover?peerid=P&userid=10001&" + masked + "&dial_account=a1 (held by /v2/recover)"}},
      {"log", control.requestLog("/v2/recover"), {masked}},
      {"requests", control.requests(Target::ofService("member")), {"passWord=9F86***", "userName=vip_member"}},
      {"requests of a form", control.requests({"member", "/regapi"}), {"token=T0K3***", "mobile=13800000000"}},
      {"expect-request", control.findRequest("/v2/recover", "sessionid", session), {"the sandbox received portal GET", masked}},
      {"expect-request of a body", control.findRequest(Target::ofService("member"), "passWord", password), {"the sandbox received"}},
      {"expect-request refused", control.findRequest("/v2/recover", "sessionid", "D293EF6A00000000"),
       {"with sessionid=D293***", "the last had sessionid=D293***"}},
  };
  for (const Shown& o : outputs) {
    SCOPED_TRACE(o.what);
    EXPECT_EQ(static_cast<bool>(o.result), std::string(o.what) != "expect-request refused") << o.result.text;
    for (const std::string& part : o.shows) EXPECT_NE(o.result.text.find(part), std::string::npos) << o.result.text;
    for (const std::string& secret : {session, password, std::string("T0K3N5EC12"), std::string("D293EF6A00000000")})
      EXPECT_EQ(o.result.text.find(secret), std::string::npos) << o.result.text;
  }
}

// Secrets are masked in every shape a body or an answer has: an answer in plain text or XML, JSON
// carried in a form's value or in a JSON string, a value too short to show any of; and a target
// named with a query, whether the sandbox or its client refuses it.
TEST_F(Control, SecretsAreMaskedInEveryShapeOfABodyOrAnAnswerAndInATargetsQuery) {
  using Target = sandbox::SandboxControl::Target;
  const std::string token = "T0K3N5EC12";
  ASSERT_TRUE(control.queueReply("/v2/recover", "access_token=" + token + "&expires_in=7200", "text/plain"));
  ASSERT_TRUE(control.queueReply("/v2/recover", "<xml><token><![CDATA[" + token + "]]></token><uid>5</uid></xml>", "text/xml"));
  ASSERT_TRUE(control.queueReply("/v2/recover", R"({"data":"{\"token\":\")" + token + R"(\"}","appkey":"A7F3"})"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(send("GET", "/v2/recover?peerid=P"));
  ASSERT_TRUE(send("POST", "/feedback", 5, false, "data=%7B%22token%22%3A%22" + token + "%22%7D&op=x"));
  ASSERT_TRUE(send("POST", "/feedback", 5, false, R"({"feedback":{"data":"{\"token\":\")" + token + R"(\"}"}})"));

  const auto answers = control.requests("/v2/recover");
  const auto bodies = control.requests(Target::ofService("feedback"));
  ASSERT_TRUE(answers) << answers.text;
  ASSERT_TRUE(bodies) << bodies.text;
  for (const std::string& shown : {std::string("→ 200 access_token=T0K3***&expires_in=7200"),
                                   std::string("→ 200 <xml><token><![CDATA[T0K3***]]></token><uid>5</uid></xml>"),
                                   std::string(R"(→ 200 {"data":"{\\"token\\":\\"T0K3***\\"}","appkey":"***"})")})
    EXPECT_NE(answers.text.find(shown), std::string::npos) << shown << "\n" << answers.text;
  EXPECT_NE(bodies.text.find(R"(data={"token":"T0K3***"}, op=x)"), std::string::npos) << bodies.text;
  EXPECT_NE(bodies.text.find(R"(feedback.data={"token":"T0K3***"})"), std::string::npos) << bodies.text;
  EXPECT_EQ((answers.text + bodies.text).find(token), std::string::npos);
  EXPECT_TRUE(control.findRequest(Target::ofService("feedback"), "data", R"({"token":")" + token + R"("})"))
      << "matched as sent";

  const std::string target = "/v2/queryportal?sessionid=ABCDEFGHIJ";
  const std::vector<sandbox::ControlResult> refused = {control.findRequest(target), control.hold(target),
                                                       control.queueFailures(target, 1), control.queueReply(target, "{}")};
  for (const auto& r : refused) {
    EXPECT_FALSE(r) << r.text;
    EXPECT_NE(r.text.find("sessionid=ABCD***"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("ABCDEFGHIJ"), std::string::npos) << r.text;
  }
}

// The device account's password ("psw" in the registration gateway's answer) and a member whose
// name is written with escapes are masked in a look at the answers, as any other secret.
TEST_F(Control, TheDeviceAccountsPasswordAndMembersNamedWithEscapesAreMaskedInALook) {
  using Target = sandbox::SandboxControl::Target;
  const auto device = send("GET", "/regapi?op=deviceReg&deviceid=" + std::string(32, 'a') + "&orderid=PKG-1", 5, true);
  ASSERT_TRUE(device && device->status == 200);
  const std::string password = parse(device->body)["data"]["psw"].asString();
  ASSERT_GT(password.size(), 4u) << device->body;
  const std::string token = "T0K3N5EC12";
  ASSERT_TRUE(control.queueReply("/v2/recover", R"({"pass\u0077ord":")" + token + R"(","to\u006ben":")" + token + R"("})"));
  ASSERT_TRUE(send("GET", "/v2/recover?peerid=P"));

  const auto registered = control.requests(Target::ofService("register"));
  const auto recovered = control.requests("/v2/recover");
  ASSERT_TRUE(registered) << registered.text;
  ASSERT_TRUE(recovered) << recovered.text;
  EXPECT_NE(registered.text.find(R"("psw":")" + password.substr(0, 4) + R"(***")"), std::string::npos) << registered.text;
  EXPECT_EQ(registered.text.find(password), std::string::npos) << registered.text;
  EXPECT_NE(recovered.text.find(R"(→ 200 {"pass\\u0077ord":"T0K3***","to\\u006ben":"T0K3***"})"), std::string::npos)
      << recovered.text;
  EXPECT_EQ(recovered.text.find(token), std::string::npos) << recovered.text;
}

// Each logged request carries its number and the time it came on the sandbox's clock, and the
// control path hands its body out as it came, by that number: every byte, "+/=" and percent signs
// as sent, secrets unmasked; a number or listener that names no logged request is refused.
TEST_F(Control, ALoggedRequestIsDatedByTheSandboxsClockAndItsBodyReadBackAsItCame) {
  using Target = sandbox::SandboxControl::Target;
  operatorServices.clock().set(kLoggedAt);
  get("/v2/queryportal");
  const std::string body = std::string("receiptData=QUJD+/=%2B&sessionid=D293EF6A41C0\0\xff\r\n", 50);
  ASSERT_TRUE(send("POST", "/upload_logfile", 5, false, body));
  operatorServices.clock().set(kLoggedAt + 600);
  ASSERT_TRUE(send("POST", "/", 5, true, R"({"cmdID":11})"));

  auto portal = control.requests(Target::ofService("portal"));
  ASSERT_TRUE(portal) << portal.text;
  EXPECT_NE(portal.text.find("\n" + sandbox::localDateText(kLoggedAt) + " portal#2 POST /upload_logfile (50 bytes"),
            std::string::npos)
      << portal.text;
  auto member = control.requests(Target::ofService("member"));
  EXPECT_NE(member.text.find("\n" + sandbox::localDateText(kLoggedAt + 600) + " member#1 POST / "), std::string::npos)
      << member.text;

  auto read = control.requestBody("portal", 2);
  ASSERT_TRUE(read) << read.text;
  EXPECT_EQ(read.text, body);
  const struct {
    std::string listener;
    std::uint64_t serial;
    std::string refusal;
  } refused[] = {
      {"portal", 3, "no request numbered 3 in the log of portal"},
      {"member", 2, "no request numbered 2 in the log of member"},
      {"nowhere", 1, "no listener \"nowhere\""},
      {"portal", 0, "\"serial\" takes a request's number"},
  };
  for (const auto& r : refused) {
    auto answer = control.requestBody(r.listener, r.serial);
    EXPECT_FALSE(answer) << r.listener << " " << r.serial;
    EXPECT_NE(answer.text.find(r.refusal), std::string::npos) << answer.text;
  }
}

// A multipart form (the application's log upload) is logged with its bytes as sent and handed out
// as it came; each part shows as its file name, type and size, and a text part (or a plain field)
// by its content too, its secrets masked; expect-request matches them as sent.
TEST_F(Control, AMultipartFormIsLoggedAsSentAndShowsEachPartAsFields) {
  const std::string picture = std::string("\xff\xd8\xff\xe0", 4) + std::string(996, '\x01');
  const std::string text = "token=ABCDEFGHIJ\nline 2\n";
  const std::string form = "--xyz\r\nContent-Disposition: form-data; name=\"userid\"\r\n\r\n12\r\n"
                           "--xyz\r\nContent-Disposition: form-data; name=\"sessionid\"\r\n\r\nD293EF6A41C0B7E5\r\n"
                           "--xyz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"serverLog_12_20260115\"\r\n"
                           "Content-Type: text/plain\r\n\r\n" +
                           text +
                           "\r\n--xyz\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"p.jpg\"\r\n"
                           "Content-Type: image/jpeg\r\n\r\n" +
                           picture + "\r\n--xyz--\r\n";
  httplib::Client portal("127.0.0.1", operatorServices.server().port());
  const auto sent = portal.Post("/upload_logfile", form, "multipart/form-data; boundary=xyz");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 200);

  const std::string size = " (" + std::to_string(form.size()) + " bytes";
  const auto logged = control.requestLog("/upload_logfile");
  EXPECT_EQ(logged.text, "1 request\nportal POST /upload_logfile" + size + ")");
  const auto shown = control.requests("/upload_logfile");
  ASSERT_TRUE(shown) << shown.text;
  EXPECT_NE(shown.text.find(size + ": userid.filename=, userid.type=, userid.size=2, userid=12, "
                            "sessionid.filename=, sessionid.type=, sessionid.size=***, sessionid=D293***, "
                            "file.filename=serverLog_12_20260115, file.type=text/plain, file.size=" +
                            std::to_string(text.size()) + ", file=token=ABCD***\\x0Aline 2\\x0A, "
                            "pic.filename=p.jpg, pic.type=image/jpeg, pic.size=1000) → 200"),
            std::string::npos)
      << shown.text;
  EXPECT_EQ(shown.text.find("ABCDEFGHIJ"), std::string::npos) << shown.text;
  EXPECT_EQ(shown.text.find("D293EF6A"), std::string::npos) << shown.text;

  struct Case {
    std::string field, value;
    bool found;
  };
  const std::vector<Case> cases = {
      {"file.filename", "serverLog_12_20260115", true}, {"file.type", "text/plain", true},
      {"pic.size", "1000", true},                      {"userid", "12", true},
      {"file", text, true},                            {"sessionid", "D293EF6A41C0B7E5", true},
      {"pic", "", false},                              {"file.filename", "serverLog_13_20260115", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + "=" + c.value);
    const auto found = control.findRequest("/upload_logfile", c.field, c.value);
    EXPECT_EQ(static_cast<bool>(found), c.found) << found.text;
  }

  const auto body = control.requestBody("portal", 1);
  ASSERT_TRUE(body) << body.text;
  EXPECT_TRUE(body.text == form) << body.text.size() << " bytes handed out of " << form.size();
}

// A JSON body's fields are its leaves by their dotted names, an object's members in the order of
// their names: read in one pass where the text is plainly JSON, and from JsonCpp's tree where it is
// not (a fraction, a number JsonCpp reads its own way, a surrogate, a text nested deep), alike
// whichever way; a text that is not strict JSON, or an empty object or array, has none.
TEST(JsonLeaves, AreAlikeReadInOnePassOrFromTheTree) {
  using Leaves = std::vector<std::pair<std::string, std::string>>;
  auto leavesOf = [](std::string_view text, bool quick, bool& read) {
    Leaves leaves;
    read = sandbox::readJsonLeaves(text, [&](std::string_view name, std::string_view value) {
      leaves.emplace_back(name, value);
    }, quick);
    return leaves;
  };
  auto nested = [](int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
  struct Case {
    std::string text;
    Leaves leaves;  // none: only alike
    bool read = true;
  };
  const std::vector<Case> cases = {
      {R"({"sequenceNo":7,"cmdID":11,"sessionID":"D293","isCompressed":0,"ok":true,"no":null,"neg":-12})",
       {{"cmdID", "11"}, {"isCompressed", "0"}, {"neg", "-12"}, {"no", "null"}, {"ok", "true"}, {"sequenceNo", "7"},
        {"sessionID", "D293"}}},
      {" \t\r\n{\"b\":{\"y\":[1,{\"z\":\"\"}],\"x\":{}},\"a\":[],\"B\":\"\"} \n",
       {{"B", ""}, {"a", "[]"}, {"b.x", "{}"}, {"b.y.0", "1"}, {"b.y.1.z", ""}}},
      {R"({"":{"b":1},"a.b":2,"城市":"深圳"})", {{"b", "1"}, {"a.b", "2"}, {"城市", "深圳"}}},
      {R"(["x",["y"]])", {{"0", "x"}, {"1.0", "y"}}},
      {R"({"s":"q\"b\\s\/n\nt\tr\rf\fb\bu\u00e9\u4e2d\u0000."})",
       {{"s", std::string("q\"b\\s/n\nt\tr\rf\fb\bu\xc3\xa9\xe4\xb8\xad\0.", 24)}}},
      {"{\"raw\":\"\x01\t\xff\xfe\"}", {{"raw", "\x01\t\xff\xfe"}}},
      {R"({"n":123456789012345678,"m":-123456789012345678,"z":0})",
       {{"m", "-123456789012345678"}, {"n", "123456789012345678"}, {"z", "0"}}},
      // Texts read one after another, as a long log's bodies are: each in the order of its own
      // names (the last text's order tried first does not hold), names that share their first
      // eight bytes or start as another does, and a name twice where the last text's were not.
      {R"({"b":1,"a":2})", {{"a", "2"}, {"b", "1"}}},
      {R"({"a":3,"b":4})", {{"a", "3"}, {"b", "4"}}},
      {R"({"b":5,"b":6})", {}, false},
      {R"({"platformVersionB":1,"platformVersionA":2,"platform":3,"platforM":4})",
       {{"platforM", "4"}, {"platform", "3"}, {"platformVersionA", "2"}, {"platformVersionB", "1"}}},
      {R"({"platformVersionA":1,"platformVersionB":2,"platform":3,"platformVersionA":4})", {}, false},
      // Read from the tree, as JsonCpp reads them.
      {R"({"big":18446744073709551615,"small":-9223372036854775808,"over":18446744073709551616})", {}},
      {R"({"f":1.5,"e":1e3,"lead":007,"negzero":-0,"plus":+1,"minus":-})", {}},
      {R"({"low":"\udc00","pair":"\ud83d\ude00","hex":"\u00E9"})", {}},
      {R"({"a\u0062":1})", {{"ab", "1"}}},
      {nested(20), {{"0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0", "1"}}},
      // No leaves.
      {"{}", {}, false},
      {" [ ] ", {}, false},
      {R"({"a":1,})", {}, false},
      {R"({"a":1,"a":2})", {}, false},
      {R"({"a":1,"\u0061":2})", {}, false},
      {R"({"a":1} x)", {}, false},
      {R"({"a":1})"
       "\f",
       {}, false},
      {R"({"a":"\ud800"})", {}, false},
      {R"({"a":"\x"})", {}, false},
      {R"({"a":"open)", {}, false},
      {R"({"a":tru})", {}, false},
      {R"({"a" 1})", {}, false},
      {R"("text")", {}, false},
      {nested(1001), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    bool quickRead = false, treeRead = false;
    const Leaves quick = leavesOf(c.text, true, quickRead), tree = leavesOf(c.text, false, treeRead);
    EXPECT_EQ(quickRead, c.read);
    EXPECT_EQ(treeRead, c.read);
    EXPECT_EQ(quick, tree);
    if (!c.leaves.empty() || !c.read) {
      EXPECT_EQ(quick, c.leaves);
    }
    // A walk counts every leaf, ends where it is told to, and passes over what leads to no leaf
    // wanted: here the last one (a member named "" at the top names what it holds without itself).
    for (const bool quickly : {true, false}) {
      Leaves first, last;
      const std::string wanted = quick.empty() ? "" : quick.back().first;
      const std::size_t all = sandbox::walkJsonLeaves(
          c.text, [&](std::string_view name, std::string_view value) { return first.emplace_back(name, value), false; },
          nullptr, quickly);
      EXPECT_EQ(all, quick.size());
      EXPECT_EQ(first, Leaves(quick.begin(), quick.begin() + std::min<std::size_t>(1, quick.size())));
      const std::vector<std::string> named{wanted};
      (void)sandbox::walkJsonLeaves(
          c.text,
          [&](std::string_view name, std::string_view value) { return last.emplace_back(name, value), true; },
          &named, quickly);
      Leaves expected;
      for (const auto& leaf : quick)
        if (leaf.first == wanted) expected.push_back(leaf);
      EXPECT_EQ(last, expected) << quickly;
    }
  }
}

// A form's fields are its items as the request reads them, every byte of each value as sent
// (escapes decoded, a "+" a blank, an escape that is none kept); a look made again, or two at
// once, show the same; expect-request finds a field by a name of any bytes.
TEST_F(Control, AFormsFieldsAreItsItemsAndEveryLookShowsThemAlike) {
  const std::vector<std::string> forms = {
      "a=1&b=2",
      "a=%41%zz%4&b=x+y%2B&c=%u00e9",
      "=v&k=&&x==y&",
      "%E5%9F%8E+x=%E6%B7%B1%E5%9C%B3&token=T0K3N5EC12",
      "long=" + std::string(100000, 'x') + "&z=%2b",
  };
  for (const std::string& form : forms) ASSERT_TRUE(send("POST", "/form", 5, false, form));
  const auto logged = operatorServices.server().requests("/form");
  ASSERT_EQ(logged.size(), forms.size());
  httplib::Client direct(controlServer.baseURL());
  auto look = [&] {
    const auto res = direct.Get("/requests?listener=portal&path=/form&fields=all");
    EXPECT_TRUE(res && res->status == 200);
    return res ? res->body : std::string();
  };
  const std::string first = look();
  std::istringstream lines(first);
  std::string line;
  std::getline(lines, line);
  for (const auto& r : logged) {
    SCOPED_TRACE(std::string(r.body).substr(0, 60));
    ASSERT_TRUE(std::getline(lines, line));
    sandbox::RequestLogLine read;
    ASSERT_TRUE(sandbox::RequestLogLine::read(line, read)) << line.substr(0, 200);
    EXPECT_EQ(read.fields, r.formItems());
  }
  EXPECT_EQ(look(), first) << "a later look";
  operatorServices.server().forgetKeptLooks();
  std::string again[2];
  std::thread other([&] { again[1] = look(); });
  again[0] = look();
  other.join();
  EXPECT_EQ(again[0], first) << "a first look again";
  EXPECT_EQ(again[1], first) << "a first look at the same time";
  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
           {"城 x", "深圳"}, {"c", "é"}, {"z", "+"}, {"token", "T0K3N5EC12"}}) {
    const auto found = control.findRequest("/form", field, value);
    EXPECT_TRUE(found) << field << ": " << found.text;
  }
}

// A body sent as a form ("application/x-www-form-urlencoded", with parameters or without) shows its
// items whatever bytes it holds, a control character as its escape, unless it starts as JSON; a
// body of another type shows items only where it plainly reads as a form.
TEST_F(Control, AFormTypedBodyShowsItsItemsWhateverBytesItHolds) {
  struct Case {
    std::string body, contentType;
    const char* shown;  // its fields as a look shows them; null: none
  };
  const std::string form = "application/x-www-form-urlencoded";
  const std::vector<Case> cases = {
      {"a=1\x01&b=2&c=3", form, ": a=1\\x01, b=2, c=3)"},
      {"a=x y&c=3", form + "; charset=UTF-8", ": a=x y, c=3)"},
      {"d=3\t&\x7f=\x1b&c=3", "Application/X-WWW-Form-Urlencoded", ": d=3\\x09, \\x7F=\\x1B, c=3)"},
      {R"({"c": "3"})", form, ": c=3)"},
      {"a=1\x01&c=3", "text/plain", nullptr},
      {"a=1&c=3", "text/plain", ": a=1, c=3)"},
  };
  httplib::Client portal("127.0.0.1", operatorServices.server().port());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.contentType + ": " + c.body);
    const std::string path = "/typed" + std::to_string(i);
    ASSERT_TRUE(portal.Post(path, c.body, c.contentType));
    const auto shown = control.requests(path);
    ASSERT_TRUE(shown) << shown.text;
    const auto found = control.findRequest(path, "c", "3");
    if (c.shown) {
      EXPECT_NE(shown.text.find(c.shown), std::string::npos) << shown.text;
      EXPECT_TRUE(found) << found.text;
    } else {
      EXPECT_EQ(shown.text.find("c=3"), std::string::npos) << shown.text;
      EXPECT_FALSE(found) << found.text;
    }
  }
}

// A field too long to show whole shows its start, its secrets masked there as in a short one, and
// the look has the sandbox send no more of each value than that start: `most` counts a value's
// bytes as sent (an escape is one), leaves names and short values whole, and takes only a count.
TEST_F(Control, ALongFieldShowsItsStartWithTheSecretsItCarriesMasked) {
  using Target = sandbox::SandboxControl::Target;
  const std::string pad(200 * 1024, 'a');
  ASSERT_TRUE(send("POST", "/feedback", 5, false, R"({"data":"token=ABCDEFGH&pad=)" + pad + R"(","id":7})"));
  const auto shown = control.requests(Target::ofService("feedback"));
  ASSERT_TRUE(shown) << shown.text;
  EXPECT_NE(shown.text.find("data=token=ABCD***&pad=aaaa"), std::string::npos) << shown.text.substr(0, 400);
  EXPECT_NE(shown.text.find(", id=7) → "), std::string::npos) << shown.text.substr(0, 400);
  EXPECT_EQ(shown.text.find("ABCDEFGH"), std::string::npos);
  EXPECT_LT(shown.text.size(), 1000u);

  ASSERT_TRUE(send("POST", "/feedback", 5, false, R"({"note":"%&=\t\u00e9xyz","id":8})"));
  httplib::Client direct(controlServer.baseURL());
  const auto cut = direct.Get("/requests?service=feedback&fields=all&most=5");
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->status, 200) << cut->body;
  std::istringstream lines(cut->body);
  std::string line;
  std::vector<sandbox::RequestLogLine> read;
  std::getline(lines, line);
  while (std::getline(lines, line)) ASSERT_TRUE(sandbox::RequestLogLine::read(line, read.emplace_back())) << line;
  ASSERT_EQ(read.size(), 2u);
  const sandbox::RequestLogLine::Fields first{{"data", "token"}, {"id", "7"}};
  const sandbox::RequestLogLine::Fields second{{"id", "8"}, {"note", "%&=\t\xc3"}};
  EXPECT_EQ(read[0].fields, first);
  EXPECT_EQ(read[1].fields, second);
  EXPECT_EQ(read[0].bodyBytes, pad.size() + 37) << "the size is the whole body's";
  for (const char* most : {"0", "x", "-1", "5k"}) {
    const auto refused = direct.Get(std::string("/requests?fields=all&most=") + most);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << most;
    EXPECT_NE(refused->body.find("takes a count of bytes above 0"), std::string::npos) << refused->body;
  }
}

// What a look keeps of a body for the looks after it is bounded: 10,000 fields, 1 MiB as the line
// writes them, the first 64 KiB of each value; `sandbox requests` says how many fields it left
// out. A look that names a field, or asks for whole values, reads the logged body then and keeps
// nothing: expect-request finds a field past the bounds and compares whole values, and the
// control path hands the value out whole.
TEST_F(Control, WhatALookKeepsOfABodyIsBoundedAndALookForAFieldReadsItAll) {
  using Target = sandbox::SandboxControl::Target;
  auto jsonOf = [](int members, const std::string& last) {
    std::string body = "{";
    for (int i = 0; i < members; ++i) body += "\"k" + std::to_string(100000 + i) + "\":" + std::to_string(i) + ",";
    return body + "\"zz\":\"" + last + "\"}";
  };
  const std::string long70k = std::string(70 * 1024, 'v') + "end";
  std::string manyLong;
  for (int i = 0; i < 19; ++i) manyLong += "f" + std::to_string(10 + i) + "=" + std::string(64 * 1024 + 10, 'a') + "&";
  manyLong += "zz=" + long70k;
  struct Case {
    const char* what;
    std::string path, body, last;  // the field sorted last, its whole value
    std::uint64_t leftOut;
  };
  const std::vector<Case> cases = {
      {"more fields than kept", "/many", jsonOf(10004, "tail"), "tail", 5},
      {"more bytes than kept", "/long", manyLong, long70k, 5},
      {"within the bounds", "/few", jsonOf(3, long70k), long70k, 0},
  };
  httplib::Client direct(controlServer.baseURL());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = httplib::Client("127.0.0.1", operatorServices.server().port())
                   .Post(c.path, c.body, c.body[0] == '{' ? "application/json" : "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    const auto shown = control.requests(Target(c.path));
    ASSERT_TRUE(shown) << shown.text.substr(0, 200);
    const std::string more = ", ... and " + std::to_string(c.leftOut) + " more fields) → ";
    EXPECT_EQ(shown.text.find(more) != std::string::npos, c.leftOut > 0) << shown.text.substr(shown.text.size() - 300);
    EXPECT_EQ(shown.text.find("zz="), c.leftOut > 0 ? std::string::npos : shown.text.find("zz=vvv"));
    // Found past the bounds, its value compared whole: a byte more or less is another value.
    EXPECT_TRUE(control.findRequest(Target(c.path), "zz", c.last));
    EXPECT_FALSE(control.findRequest(Target(c.path), "zz", c.last + "x"));
    EXPECT_FALSE(control.findRequest(Target(c.path), "zz", c.last.substr(0, c.last.size() - 1)));
    // Handed out whole where no look asks for the start alone, by name or all of them.
    for (const std::string query : {"&field=zz", "&fields=all", "&fields=all&most=1000000"}) {
      SCOPED_TRACE(query);
      const auto look = direct.Get("/requests?path=" + c.path + query);
      ASSERT_TRUE(look && look->status == 200);
      const std::string line = look->body.substr(look->body.find('\n') + 1);
      sandbox::RequestLogLine read;
      ASSERT_TRUE(sandbox::RequestLogLine::read(line.substr(0, line.size() - 1), read));
      EXPECT_EQ(read.fieldsLeftOut, 0u);
      ASSERT_FALSE(read.fields.empty());
      EXPECT_EQ(read.fields.back(), std::make_pair(std::string("zz"), c.last));
    }
    // The kept look's line: at most 1 MiB of fields, each value's first 64 KiB.
    const auto kept = direct.Get("/requests?path=" + c.path + "&fields=all&most=65536");
    ASSERT_TRUE(kept && kept->status == 200);
    EXPECT_LT(kept->body.size(), 1024u * 1024 + 200);
    const std::string line = kept->body.substr(kept->body.find('\n') + 1);
    sandbox::RequestLogLine read;
    ASSERT_TRUE(sandbox::RequestLogLine::read(line.substr(0, line.size() - 1), read));
    EXPECT_EQ(read.fieldsLeftOut, c.leftOut);
    for (const auto& [name, value] : read.fields) EXPECT_LE(value.size(), 64u * 1024) << name;
  }
}

// Bytes written to the listener at `port` as they are, on a connection of their own (a request a
// client library would not send); the answer's bytes, read until the server closes.
std::string rawExchange(int port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  return answer;
}

std::string percentEscaped(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const unsigned char c : bytes) escaped += std::string("%") + kHex[c >> 4] + kHex[c & 0xF];
  return escaped;
}

// No control character a client sent reaches what a look shows: each shows as its escape, on the
// request's one line, in a target (as sent, or a query's value %-escaped that expect-request reads
// decoded), a form's value, a JSON string, a multipart part's file name and text, an answer queued
// for the target and the target of a request the sandbox holds. A backslash shows as "\\", so that
// the four characters "\x1B" show apart from an ESC.
TEST_F(Control, ControlCharactersAClientSentShowAsEscapesInEveryLook) {
  struct Character {
    std::string raw, escape;
  };
  const std::vector<Character> characters = {
      {"\x1B", "\\x1B"}, {"\x07", "\\x07"}, {"\r", "\\x0D"}, {"\b", "\\x08"}, {"\t", "\\x09"},
      {"\n", "\\x0A"},   {"\x7F", "\\x7F"}, {"\xC2\x9B", "\\u009B"}, {"\xE2\x80\xAE", "\\u202E"},
      // A backslash, alone and before the letters of an escape: no escape, and shown apart from one.
      {"\\", "\\\\"}, {"\\x1B", "\\\\x1B"},
  };
  const int port = operatorServices.server().port();
  for (std::size_t k = 0; k < characters.size(); ++k) {
    const Character& c = characters[k];
    SCOPED_TRACE(c.escape);
    const std::string path = "/c" + std::to_string(k);
    const std::string value = "A" + c.raw + "B", shown = "A" + c.escape + "B";
    // A request's line holds no line end: the character is one only where it is no line end.
    const bool inHead = c.raw != "\n" && c.raw != "\r";
    struct Look {
      std::string what;
      sandbox::ControlResult result;
    };
    std::vector<Look> looks;

    if (inHead) {
      rawExchange(port, "GET " + path + "/raw?note=" + value + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      looks.push_back({"a target as sent, in the log", control.requestLog(path + "/raw")});
      looks.push_back({"a target as sent, in requests", control.requests(path + "/raw")});
    }
    ASSERT_TRUE(send("GET", path + "/query?note=" + percentEscaped(value)));
    looks.push_back({"a query's value, %-escaped", control.findRequest(path + "/query", "note", "none")});
    httplib::Client portal("127.0.0.1", port);
    ASSERT_TRUE(portal.Post(path + "/form", "note=" + percentEscaped(value), "application/x-www-form-urlencoded"));
    looks.push_back({"a form's value", control.requests(path + "/form")});
    Json::Value json;
    json["note"] = value;
    ASSERT_TRUE(send("POST", path + "/json", 5, false, sandbox::compactJson(json)));
    looks.push_back({"a JSON string", control.requests(path + "/json")});
    const std::string filename = inHead ? value : "AB";
    const std::string form = "--xyz\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename +
                             "\"\r\nContent-Type: text/plain\r\n\r\n" + value + "\r\n--xyz--\r\n";
    ASSERT_TRUE(portal.Post(path + "/multipart", form, "multipart/form-data; boundary=xyz"));
    looks.push_back({"a multipart form's file name and text", control.requests(path + "/multipart")});
    ASSERT_TRUE(control.queueReply(path + "/answer", value, "text/plain"));
    ASSERT_TRUE(send("GET", path + "/answer"));
    looks.push_back({"a queued answer", control.requests(path + "/answer")});
    if (inHead) {
      ASSERT_TRUE(control.hold(path + "/held"));
      std::thread asking([&] {
        rawExchange(port, "GET " + path + "/held?note=" + value + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      });
      EXPECT_TRUE(operatorServices.server().waitForHeld(path + "/held", 1));
      looks.push_back({"a held request's target", control.held()});
      EXPECT_TRUE(control.release(path + "/held"));
      asking.join();
    }

    for (const Look& look : looks) {
      SCOPED_TRACE(look.what);
      const std::string& text = look.result.text;
      EXPECT_NE(text.find(shown), std::string::npos) << text;
      EXPECT_EQ(text.find(value), std::string::npos) << text;
      // Its lines: the result's head, then one a request; a backslash stands in every escape.
      if (c.raw != "\n" && c.raw[0] != '\\') {
        EXPECT_EQ(text.find(c.raw), std::string::npos) << text;
      }
      // Shown apart from every other character's escape.
      for (const Character& other : characters) {
        if (other.escape == c.escape) continue;
        EXPECT_EQ(text.find("A" + other.escape + "B"), std::string::npos) << other.escape << "\n" << text;
      }
    }
    const std::string multipart = looks[looks.size() - (inHead ? 3 : 2)].result.text;
    EXPECT_NE(multipart.find("file.filename=" + (inHead ? shown : "AB") + ", "), std::string::npos) << multipart;
    EXPECT_NE(multipart.find("file=" + shown + ")"), std::string::npos) << multipart;
  }
}

// A look cuts a long field and an answer's start between characters, and never inside the escape of
// a control character.
TEST_F(Control, ALookCutsNoEscapeInTwo) {
  const std::string before(58, 'a');
  ASSERT_TRUE(send("POST", "/cut", 5, false, R"({"note":")" + before + R"(\u001bBBBB"})"));
  const std::string answer(78, 'b');
  ASSERT_TRUE(control.queueReply("/cut", answer + "\x1B" + "CCCC", "text/plain"));
  ASSERT_TRUE(send("GET", "/cut"));
  const auto shown = control.requests("/cut");
  ASSERT_TRUE(shown) << shown.text;
  EXPECT_NE(shown.text.find("note=" + before + "…)"), std::string::npos) << shown.text;
  EXPECT_NE(shown.text.find("→ 200 " + answer + "…"), std::string::npos) << shown.text;
}

// For a look at the log, a name that is a listener's alone names the whole listener ("portal",
// which `services` lists); a service's name wins where a name is both ("member"); holds, replies
// and failures still need a service or a path.
TEST_F(Control, AListenersNameAloneNamesItsWholeLogForALook) {
  using Target = sandbox::SandboxControl::Target;
  get("/v2/queryportal");
  ASSERT_TRUE(send("POST", "/feedback", 5, false, "{}"));
  ASSERT_TRUE(send("POST", "/", 5, true, R"({"cmdID":11})"));
  ASSERT_TRUE(send("POST", "/regapi", 5, true, "op=needValidate"));
  auto portal = control.requests(Target::ofService("portal"));
  ASSERT_TRUE(portal) << portal.text;
  EXPECT_EQ(portal.text.rfind("2 requests to portal\n", 0), 0u) << portal.text;
  EXPECT_NE(portal.text.find(" portal#1 GET /v2/queryportal → 200 "), std::string::npos) << portal.text;
  EXPECT_NE(portal.text.find(" portal#2 POST /feedback (2 bytes) → 400"), std::string::npos) << portal.text;
  auto member = control.requestLog(Target::ofService("member"));
  EXPECT_EQ(member.text, "1 request\nmember POST / (12 bytes)") << "the member service, not its listener";
  auto none = control.findRequest(Target::ofService("portal"), "cmdID", "11");
  EXPECT_NE(none.text.find("no request to portal with cmdID=11 (2 to portal; the last had no cmdID)"), std::string::npos)
      << none.text;
  auto verify = control.findRequest(Target::ofService("verify1"));
  EXPECT_EQ(verify.text, "no request to verify1 (0 to verify1)");
  auto unknown = control.requestLog(Target::ofService("nowhere"));
  EXPECT_NE(unknown.text.find("no service \"nowhere\" (one of member, "), std::string::npos) << unknown.text;
  EXPECT_NE(unknown.text.find("nor listener (one of portal, member, verify1"), std::string::npos) << unknown.text;
  for (auto refused : {control.hold(Target::ofService("portal")), control.queueFailures(Target::ofService("portal"), 1),
                       control.queueReply(Target::ofService("verify1"), "{}")})
    EXPECT_EQ(refused.text.rfind("no service \"", 0), 0u) << refused.text;
  EXPECT_EQ(control.held().text, "no hold in force; 0 requests wait");
}

// A held target's requests wait, unanswered, until it is released; the held list names each with
// the URL it came to, and what the hold does not choose is answered meanwhile.
TEST_F(Control, AHeldServiceWaitsUntilReleasedAndWhatWaitsIsListed) {
  using Target = sandbox::SandboxControl::Target;
  auto held = control.hold(Target::ofService("member"));
  ASSERT_TRUE(held) << held.text;
  EXPECT_EQ(held.text, "holding the answers to member (holds in force: member)");
  bool answered = false;
  std::thread asking([&] { answered = static_cast<bool>(send("POST", "/", 10, true, R"({"cmdID":11})")); });
  ASSERT_TRUE(operatorServices.secureServer().waitForHeld("/", 1));
  auto gateway = send("POST", "/regapi", 5, true, "op=needValidate&appName=x");
  EXPECT_TRUE(gateway) << "the registration gateway is not the member service: answered at once";

  std::vector<std::string> holds;
  std::vector<sandbox::SandboxControl::HeldRequest> waiting;
  auto listed = control.held(&holds, &waiting);
  ASSERT_TRUE(listed) << listed.text;
  EXPECT_EQ(listed.text, "holds in force: member; 1 request waits\nmember POST / (held by member)");
  EXPECT_EQ(holds, std::vector<std::string>{"member"});
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].url, operatorServices.secureServer().baseURL() + "/");
  EXPECT_EQ(waiting[0].hold, "member");

  auto released = control.release(Target::ofService("member"));
  EXPECT_EQ(released.text, "released member: 1 request waiting in it answered (no hold in force)");
  asking.join();
  EXPECT_TRUE(answered) << "answered once released";
  EXPECT_EQ(control.held().text, "no hold in force; 0 requests wait");

  // What cannot be held or released is refused, with its reason.
  const struct {
    std::string path, body, error;
  } refused[] = {
      {"/release", R"({"service":"member"})", "nothing holds member (no hold is in force)"},
      {"/hold", R"({"service":"member","colour":1})", "unknown member \"colour\""},
      {"/hold", R"({"listener":"nowhere","path":"/x"})", "no listener \"nowhere\""},
      {"/hold", "[]", "the body is not a JSON object"},
  };
  httplib::Client direct(controlServer.baseURL());
  for (const auto& r : refused) {
    auto res = direct.Post(r.path, r.body, "application/json");
    ASSERT_TRUE(res) << r.body;
    EXPECT_EQ(res->status, 400) << r.body;
    EXPECT_NE(parse(res->body)["error"].asString().find(r.error), std::string::npos) << res->body;
  }
}

// Two holds take one request (the member service's, and its listener's "/"): it waits in one of
// them, and the held list names that one, whose release lets it go; the other's release answers
// nothing and leaves it waiting, listed as before.
TEST_F(Control, ARequestTwoHoldsTakeIsListedByTheHoldItWaitsIn) {
  using Target = sandbox::SandboxControl::Target;
  ASSERT_TRUE(control.hold(Target::ofService("member")));
  ASSERT_TRUE(control.hold(Target("member", "/")));
  bool answered = false;
  std::thread asking([&] { answered = static_cast<bool>(send("POST", "/", 10, true, R"({"cmdID":11})")); });
  ASSERT_TRUE(operatorServices.secureServer().waitForHeld("/", 1));

  std::vector<sandbox::SandboxControl::HeldRequest> waiting;
  auto listed = control.held(nullptr, &waiting);
  EXPECT_EQ(listed.text, "holds in force: member, member /; 1 request waits\nmember POST / (held by member)");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].hold, "member");

  auto other = control.release(Target("member", "/"));
  EXPECT_EQ(other.text, "released member /: 0 requests waiting in it answered (holds in force: member)");
  listed = control.held(nullptr, &waiting);
  EXPECT_EQ(listed.text, "holds in force: member; 1 request waits\nmember POST / (held by member)");

  auto own = control.release(Target::ofService("member"));
  EXPECT_EQ(own.text, "released member: 1 request waiting in it answered (no hold in force)");
  asking.join();
  EXPECT_TRUE(answered);
}

// The application's console hands the sandbox its clock over the control path: the promotion
// list's days follow it (as the pay service's dates do), and a body that is no time is refused
// with its reason, the clock left as it was.
TEST_F(Control, AClockHandedOverDatesWhatTheServicesWrite) {
  auto days = [](std::time_t at) {
    auto day = [at](int offset) {
      const std::time_t t = at + static_cast<std::time_t>(offset) * 86400;
      std::tm local{};
      ::localtime_r(&t, &local);
      char text[16];
      std::strftime(text, sizeof text, "%Y-%m-%d", &local);
      return std::string(text);
    };
    return std::make_pair(day(-7), day(30));
  };
  auto served = [&] {
    const Json::Value gift = get(sandbox::OperatorSandbox::kActivityPath)["rows"][0];
    return std::make_pair(gift["start_date"].asString(), gift["end_date"].asString());
  };
  EXPECT_FALSE(operatorServices.clock().handed());
  const auto before = served();
  EXPECT_TRUE(before == days(std::time(nullptr)) || before == days(std::time(nullptr) - 1)) << "the real clock";

  const double later = 1901160000.5;  // 2030-03-31 04:00:00.5 UTC
  // Hand-overs follow one another on the connection kept.
  sandbox::ClockHandOver handOver(controlServer.baseURL());
  ASSERT_TRUE(handOver.hand(later - 86400));
  EXPECT_EQ(operatorServices.clock().now(), 1901160000 - 86400);
  auto set = handOver.hand(later);
  ASSERT_TRUE(set) << set.text;
  EXPECT_EQ(parse(set.text)["now"].asDouble(), later);
  EXPECT_EQ(operatorServices.clock().now(), 1901160000);
  EXPECT_EQ(served(), days(1901160000));

  const struct {
    std::string body, error;
  } refused[] = {
      {R"({"now":-1})", "\"now\" takes the seconds since 1970 (up to the year 9999), not -1"},
      {R"({"now":253402300800})", "not 253402300800"},
      {R"({"now":"2030-03-31"})", "not \"2030-03-31\""},
      {R"({"now":true})", "not true"},
      {R"({})", "not null"},
      {R"({"now":1,"zone":8})", "unknown member \"zone\""},
      {"[1901160000]", "the body is not a JSON object"},
  };
  httplib::Client direct(controlServer.baseURL());
  for (const auto& r : refused) {
    auto res = direct.Post("/clock", r.body, "application/json");
    ASSERT_TRUE(res) << r.body;
    EXPECT_EQ(res->status, 400) << r.body;
    EXPECT_NE(parse(res->body)["error"].asString().find(r.error), std::string::npos) << res->body;
  }
  auto wrongMethod = direct.Get("/clock");
  ASSERT_TRUE(wrongMethod);
  EXPECT_EQ(wrongMethod->status, 405);
  EXPECT_EQ(operatorServices.clock().handed(), later) << "unchanged by what was refused";
  EXPECT_EQ(sandbox::ClockHandOver("").hand(later).text, "no sandbox to steer: VELNORIA_SANDBOX_CONTROL_URL is not set");
}

TEST_F(Control, ClientErrorsSayWhatIsWrong) {
  auto unset = sandbox::SandboxControl("").setState({{"trials_left", "0"}});
  EXPECT_FALSE(unset);
  EXPECT_EQ(unset.text, "no sandbox to steer: VELNORIA_SANDBOX_CONTROL_URL is not set");
  auto badURL = sandbox::SandboxControl("ftp://127.0.0.1:1").queueReply("/v2/upgrade", "{}");
  EXPECT_EQ(badURL.text, "the sandbox's control URL is \"http://HOST:PORT\", not \"ftp://127.0.0.1:1\"");
  EXPECT_TRUE(sandbox::SandboxControl(controlServer.baseURL() + "/").setState({})) << "a closing slash is fine";

  controlServer.stop();
  auto gone = control.queueFailures("/v2/bandwidth", 1, "drop");
  EXPECT_FALSE(gone);
  EXPECT_NE(gone.text.find("the sandbox's control path at " + controlServer.baseURL() + " did not answer"),
            std::string::npos)
      << gone.text;
}

// A client that gave up on an answer that never comes holds no server worker: more of them than
// the server has workers still leave it answering.
TEST_F(Control, ClientsThatGiveUpOnTimeoutsLeaveTheServerAnswering) {
  const int clients = static_cast<int>(CPPHTTPLIB_THREAD_POOL_COUNT) + 2;
  ASSERT_TRUE(control.queueFailures("/v2/keepalive", clients, "timeout"));
  std::vector<std::thread> threads;
  std::vector<int> answered(static_cast<size_t>(clients), -1);
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] { answered[static_cast<size_t>(i)] = send("GET", "/v2/keepalive?peerid=P", 0.5) ? 1 : 0; });
  for (auto& t : threads) t.join();
  for (int a : answered) EXPECT_EQ(a, 0);
  auto res = send("GET", "/v2/bandwidth?peerid=P", 10);
  ASSERT_TRUE(res) << "the workers are free again";
  EXPECT_EQ(res->status, 200);
}

// A long log goes out while it is read, a few hundred requests at a time (chunked: no length is
// known before its end), so a client hears from the control path at once however long the log;
// the client reads every line of it. It says first how many requests it lists, those logged when
// it began, so that a console prints its count before the lines.
TEST_F(Control, ALongLogIsSentWhileItIsRead) {
  httplib::Client portal("127.0.0.1", operatorServices.server().port());
  portal.set_keep_alive(true);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(portal.Get("/v2/keepalive?peerid=P" + std::to_string(i)));
  httplib::Client raw(controlServer.baseURL());
  std::string body;
  auto res = raw.Get("/requests?path=/v2/keepalive", [&](const char* data, std::size_t length) {
    body.append(data, length);
    return true;
  });
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_FALSE(res->has_header("Content-Length"));
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 1001) << "the head and a line a request";
  EXPECT_EQ(res->get_header_value(sandbox::RequestLogLine::kListedHeader), "1000");
  std::vector<std::string> heard;
  for (const bool requests : {false, true}) {
    heard.clear();
    std::size_t lines = 0;
    const auto head = [&](const std::string& text) { heard.push_back("head " + text); };
    const auto pieces = [&](std::string&& piece) {
      heard.push_back("piece");
      lines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n')) + 1;
      // Requests logged while the look is read are not among those it said it lists.
      (void)portal.Get("/v2/keepalive?peerid=late");
    };
    const auto listed = requests ? control.requests("/v2/keepalive", pieces, head)
                                 : control.requestLog("/v2/keepalive", pieces, head);
    ASSERT_TRUE(listed) << listed.text;
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard.front(), requests ? "head 1000 requests to /v2/keepalive" : "head 1000 requests");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), heard.front()), 1);
    EXPECT_EQ(heard.front(), "head " + listed.text);
    EXPECT_EQ(lines, 1000u);
    operatorServices.server().clearLog();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(portal.Get("/v2/keepalive?peerid=P" + std::to_string(i)));
  }
  auto log = control.requestLog("/v2/keepalive");
  ASSERT_TRUE(log) << log.text.substr(0, 200);
  EXPECT_EQ(log.text.rfind("1000 requests\nportal GET /v2/keepalive?peerid=P0\nportal GET /v2/keepalive?peerid=P1\n", 0), 0u);
  const std::string last = "\nportal GET /v2/keepalive?peerid=P999";
  EXPECT_EQ(log.text.substr(log.text.size() - last.size()), last);
}

// The count a look says first is of the requests it lists, whatever the length of the log it reads
// them from: the log is counted a thousand-odd requests at a time, and the count holds on either
// side of such a step, with requests of another path among them.
TEST_F(Control, ALooksCountIsOfTheRequestsItListsWhateverTheLengthOfTheLog) {
  httplib::Client portal("127.0.0.1", operatorServices.server().port());
  portal.set_keep_alive(true);
  std::size_t logged = 0, keepAlives = 0;
  for (const std::size_t length : {1023u, 1024u, 1025u, 2049u}) {
    for (; logged < length; ++logged) {
      const bool keepAlive = logged % 3 != 0;
      keepAlives += keepAlive ? 1 : 0;
      ASSERT_TRUE(portal.Get(keepAlive ? "/v2/keepalive?peerid=P" : "/v2/bandwidth?peerid=P"));
    }
    SCOPED_TRACE(std::to_string(length) + " requests logged");
    auto res = httplib::Client(controlServer.baseURL()).Get("/requests?path=/v2/keepalive");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value(sandbox::RequestLogLine::kListedHeader), std::to_string(keepAlives));
    EXPECT_EQ(static_cast<std::size_t>(std::count(res->body.begin(), res->body.end(), '\n')), keepAlives + 1)
        << "the head and a line a request";
  }
}

// The client's limit is on the sandbox's silence: a log that stops coming fails the look once it
// has been silent that long, however much came before, and what came is not shown as the log.
TEST(ControlSilence, ALogThatStopsComingFailsTheLookAfterTheLimit) {
  sandbox::ScriptedServer stalled;
  auto stream = std::make_shared<sandbox::BodyStream>();
  stream->push(std::string(sandbox::RequestLogLine::kHead) + "portal\tGET\t/v2/queryportal\t0\t200\t\t\t1\t0.000\t0\n");
  sandbox::Answer log;
  log.contentType = "text/plain";
  log.stream = stream;
  stalled.setDefault("/requests", log);
  auto r = sandbox::SandboxControl(stalled.baseURL(), 0.3).requestLog();
  EXPECT_FALSE(r);
  EXPECT_NE(r.text.find("the sandbox's control path at " + stalled.baseURL() + " did not answer (Read)"), std::string::npos)
      << r.text;
  EXPECT_TRUE(stream->waitForClientLeft());
}

// Stopping the sandbox ends an answer that never comes: the stop does not wait for it.
TEST(ControlStop, AStopEndsAPendingTimeout) {
  auto operatorServices = std::make_unique<sandbox::OperatorSandbox>();
  sandbox::Answer never;
  ASSERT_EQ(sandbox::failureAnswer("timeout", never), "");
  operatorServices->server().enqueue("/v2/keepalive", never);
  httplib::Client client("127.0.0.1", operatorServices->server().port());
  client.set_read_timeout(600, 0);
  int answered = -1;
  std::thread waiting([&] { answered = client.Get("/v2/keepalive?peerid=P") ? 1 : 0; });
  ASSERT_TRUE(operatorServices->server().waitForRequests("/v2/keepalive", 1));
  operatorServices.reset();  // would wait for the answer's day-long delay if the stop did not end it
  waiting.join();
  EXPECT_EQ(answered, 0) << "closed without an answer";
}

}  // namespace
