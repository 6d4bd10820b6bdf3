/*
 * Assembles the sandboxed operator: the constructor hangs the services and some small handlers on
 * a plain and an HTTPS listener, all dated by one clock, and clientSettings gives a client the
 * addresses to reach them. Reports and feedback are checked strictly and recorded only when
 * accepted, for tests to read back. A web sign-in starts in jump, which trades a member session's
 * jump key for a cookie; the unbinding page and its command then look that cookie up through
 * webSessionUser. The line's state lives in the portal, while recorded messages, web sessions and
 * download figures are guarded by m_.
 */
#include "sandbox/OperatorSandbox.h"

#include "sandbox/WebPages.h"

#include <json/json.h>
#include <stdlib.h>

#include <cctype>
#include <ctime>
#include <random>
#include <set>

#include "sandbox/JsonText.h"
#include "sandbox/CookieHeader.h"
#include "sandbox/TestCA.h"

namespace sandbox {
namespace {
// The parameter of a report's value: "url3" gives field "url", index 3. False for an unknown
// field or a key without an index.
bool reportField(const std::string& key, std::string& field, int& index) {
  static const std::set<std::string> kIndexed = {"url",      "errorcode", "responsetime",  "retrynum",
                                                 "serverip", "cmdid",     "domain",        "b_type",
                                                 "platform", "clientversion", "sdkversion", "appname"};
  // Walks back over the trailing digits, so "b_type12" splits into "b_type" and 12.
  size_t digits = key.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(key[digits - 1]))) --digits;
  // At most six digits are taken, which keeps std::stoi below from overflowing.
  if (digits == key.size() || key.size() - digits > 6) return false;
  field = key.substr(0, digits);
  index = std::stoi(key.substr(digits));
  // A key of digits alone leaves an empty field, which is not in the set and so fails here.
  return kIndexed.count(field) != 0;
}
}  // namespace

Answer OperatorSandbox::report(const RecordedRequest& r) {
  auto refuse = [this](const std::string& why) {
    Json::Value v;
    v["ret"] = -1;
    v["msg"] = why;
    Answer a = json(compactJson(v));
    a.status = 400;
    return a;
  };
  // The report travels wholly in the query string, and its parameters are read in the order sent.
  if (r.method != "POST" || !r.body.empty()) return refuse("a report is a POST with an empty body");
  auto items = r.queryItems();
  if (items.empty() || items[0].first != "cnt") return refuse("cnt first");
  const std::string& cnt = items[0].second;
  // The digit check comes before std::stoi, which would throw on other text. Four digits cap the
  // records allocated below at 9999, and "0" is refused.
  if (cnt.empty() || cnt.size() > 4 || cnt.find_first_not_of("0123456789") != std::string::npos || std::stoi(cnt) < 1)
    return refuse("bad cnt");
  StatReport report;
  report.count = std::stoi(cnt);
  report.records.resize(static_cast<size_t>(report.count));
  int current = 0;  // the record of the last indexed field; uid and mac belong to it
  for (size_t i = 1; i < items.size(); ++i) {
    const auto& [key, value] = items[i];
    std::string field = key;
    // These two carry no index and go to the record in progress: in
    // "cnt=2&url0=a&uid=5&url1=b&uid=5" the first uid lands in record 0 and the second in record
    // 1. One sent before any indexed field goes to record 0.
    if (key != "uid" && key != "mac") {
      int index = 0;
      if (!reportField(key, field, index)) return refuse("unknown parameter " + key);
      // Indexes count from 0, so with cnt=2 "url2" is refused, as is "url0" once record 1 has
      // begun. Skipping ahead is allowed and leaves the records between empty.
      if (index >= report.count || index < current) return refuse("index out of order in " + key);
      current = index;
    }
    auto& record = report.records[static_cast<size_t>(current)];
    // The name is compared without its index, so "url1" and "url01" count as the same parameter.
    // Looking before assigning matters, since operator[] would overwrite the first value.
    if (record.count(field)) return refuse("repeated parameter " + key);
    record[field] = value;
  }
  {
    std::lock_guard<std::mutex> g(m_);
    statReports_.push_back(report);
  }
  return json(R"({"ret":0,"msg":"ok"})");
}

namespace {
// An object whose members are all texts (an absent one is fine).
bool textsOnly(const Json::Value& v) {
  // JsonCpp gives null for a missing member of a const object, so absent and explicit null both
  // pass.
  if (v.isNull()) return true;
  if (!v.isObject()) return false;
  for (const auto& name : v.getMemberNames())
    if (!v[name].isString()) return false;
  return true;
}
}  // namespace

Answer OperatorSandbox::feedback(const RecordedRequest& r) {
  auto refuse = [this](const std::string& why) {
    Json::Value v;
    v["ok"] = false;
    v["error"] = why;
    Answer a = json(compactJson(v));
    a.status = 400;
    return a;
  };
  if (r.method != "POST") return refuse("a message is a POST");
  Json::Value body;
  // The object check must come first, as JsonCpp does not allow looking up a member by name in an
  // array or a plain value.
  if (!readStrictJson(r.body, body) || !body.isObject()) return refuse("the body is no JSON object");
  const Json::Value& key = body["appkey"];
  const Json::Value& message = body["feedback"];
  if (!key.isString() || key.asString().empty()) return refuse("no appkey");
  if (!message.isObject() || !message["content"].isString()) return refuse("no content");
  // A misspelt or additional member is refused by name, so a client's mistake shows up in the
  // answer instead of being recorded.
  for (const auto& name : message.getMemberNames())
    if (name != "content" && name != "contact" && name != "remark") return refuse("unknown field " + name);
  if (!textsOnly(message["contact"]) || !textsOnly(message["remark"])) return refuse("contact and remark hold texts");
  {
    std::lock_guard<std::mutex> g(m_);
    feedbackMessages_.push_back({key.asString(), message});
  }
  return json(R"({"ok":true})");
}

std::vector<OperatorSandbox::FeedbackMessage> OperatorSandbox::feedbackMessages() {
  std::lock_guard<std::mutex> g(m_);
  return feedbackMessages_;
}

// Status and content type stay at Answer's defaults; callers that need others, such as the
// refusals above, set them afterwards.
Answer OperatorSandbox::json(const std::string& body) const {
  Answer a;
  a.body = body;
  return a;
}

namespace {
Answer htmlPage(int status, const std::string& html) { return reply(status, html, "text/html; charset=utf-8"); }

std::string randomToken() {
  static const char* hex = "0123456789abcdef";
  std::random_device device;
  std::string out;
  // Each draw gives one digit from its low four bits, so the 32 digits hold 128 bits.
  for (int i = 0; i < 32; ++i) out += hex[device() & 15];
  return out;
}
}  // namespace

std::string OperatorSandbox::unbindResultPage(const std::string& resultJson) {
  std::string result = resultJson;
  // The JSON is placed inside a script block, which a closing tag within one of its texts would
  // end early. Writing the slash as an escaped one keeps the same string for JavaScript. The
  // search resumes 3 characters on, past the replacement just written.
  for (auto at = result.find("</"); at != std::string::npos; at = result.find("</", at + 3)) result.replace(at, 2, "<\\/");
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>账号解绑</title>\n"
         "<script src=\"/pages/velnoria-bridge-setup.js\"></script>\n"
         "<script>\n  setupVelnoriaBridge(function (bridge) { bridge.callHandler('userAccountUnbind', " +
         result + "); });\n</script>\n</head>\n<body></body>\n</html>\n";
}

// Returns 0 for a missing cookie or an unknown token, which callers take as not signed in. It
// locks m_ itself, so it must not be called with m_ held.
std::uint64_t OperatorSandbox::webSessionUser(const RecordedRequest& r) {
  const std::string token = cookieValue(r.header("Cookie"), kWebSessionCookie);
  std::lock_guard<std::mutex> g(m_);
  auto it = webSessions_.find(token);
  return token.empty() || it == webSessions_.end() ? 0 : it->second;
}

// Holds one entry for each successful jump, in order, so a user who jumps twice appears twice.
std::vector<std::uint64_t> OperatorSandbox::webSessionUsers() {
  std::lock_guard<std::mutex> g(m_);
  return webSessionUsers_;
}

Answer OperatorSandbox::jump(const RecordedRequest& r) {
  const auto question = r.target.find('?');
  const std::string query = question == std::string::npos ? "" : r.target.substr(question + 1);
  // The address is the rest of the query after "u1=", its own query included.
  std::size_t u1 = query.rfind("u1=", 0) == 0 ? 0 : query.find("&u1=");
  if (u1 == std::string::npos) return htmlPage(400, "<html><body>no address</body></html>");
  const std::string address = query.substr(u1 == 0 ? 3 : u1 + 4);
  auto session = memberService_.liveSessionWithJumpKey(r.param("jump_key"));
  if (!session) return htmlPage(403, "<html><head><title>跳转失败</title></head><body>jump key not valid</body></html>");
  if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0)
    return htmlPage(400, "<html><body>not an http address</body></html>");
  const std::string token = randomToken();
  {
    // The session is stored before the redirect is answered, so the cookie is already known when
    // the browser makes its next request.
    std::lock_guard<std::mutex> g(m_);
    webSessions_[token] = session->userId;
    webSessionUsers_.push_back(session->userId);
  }
  Answer a = htmlPage(302, "<html><body>moved</body></html>");
  a.headers["Location"] = address;
  a.setCookies.push_back(std::string(kWebSessionCookie) + "=" + token + "; Path=/; HttpOnly");
  return a;
}

Answer OperatorSandbox::unbind(const RecordedRequest& r) {
  Json::Value result;
  // Failure is told in the page's script, not by HTTP status: every outcome here is a 200 page
  // whose JSON carries the code, 401 when not signed in.
  if (r.method != "POST" || webSessionUser(r) == 0) {
    result["errorCode"] = 401;
    result["errorMsg"] = "请先登录";
  } else {
    // The test for a prepared error and the change of the binding happen in one update of the
    // portal's state. A prepared error leaves the binding as it was. The lambda fills result by
    // reference, and the page is built from it afterwards.
    portal_.updateState([&result](LineState& state) {
      if (state.unbindErrorCode != 0) {
        result["errorCode"] = state.unbindErrorCode;
        result["errorMsg"] = state.unbindErrorMessage;
      } else {
        state.boundToAnotherAccount = false;
        result["errorCode"] = 0;
        result["errorMsg"] = "解绑成功";
      }
    });
  }
  return htmlPage(200, unbindResultPage(compactJson(result)));
}

OperatorSandbox::OperatorSandbox(ScriptedServer::Scheme scheme, const std::string& memberStateFolder)
    : server_(scheme), memberService_(memberStateFolder, &clock_) {
  // Every listener dates the requests it logs by the sandbox's one clock.
  for (ScriptedServer* listener : {&server_, &secureServer_, &verifyCodeService_.server(0), &verifyCodeService_.server(1),
                                   &verifyCodeService_.server(2), &webLogin_.openPlatform()})
    listener->setClock(&clock_);
  memberService_.attach(secureServer_);
  registerGateway_.attach(secureServer_);
  accountService_.attach(secureServer_, server_);
  // Joins two services: a code obtained from the verification service also lets a flagged account
  // sign in, and checking it uses it up, so the same key and code do not work twice.
  memberService_.setVerifyCodeCheck(
      [this](const std::string& key, const std::string& code) { return verifyCodeService_.consume(key, code); });
  qrCodeLoginService_.attach(secureServer_);
  payService_.attach(server_);
  payCentre_.attach(server_, secureServer_);
  signInGateway_.attach(server_);
  alipaySignService_.attach(server_);
  openAuthService_.attach(secureServer_);
  webLogin_.attach(server_);
  portal_.attach(server_);
  WebPages::serveOn(server_);
  WebPages::serveOn(secureServer_);
  server_.setHandler("/ZJNetAccPush/logs_control/logs_conf.js", [this](const RecordedRequest&) {
    auto s = state();
    Json::Value arr(Json::arrayValue);
    // A negative level means no log setting, answered as an empty array rather than an entry with
    // a negative level.
    if (s.logLevel >= 0) {
      Json::Value e;
      e["valid_start"] = s.logValidStart;
      e["valid_end"] = s.logValidEnd;
      e["log_level"] = s.logLevel;
      arr.append(e);
    }
    Answer a = json(compactJson(arr));
    a.contentType = "application/javascript";
    return a;
  });
  server_.setHandler("/upload_logfile", [this](const RecordedRequest&) { return json(R"({"errno":0})"); });
  server_.setHandler("/report", [this](const RecordedRequest& r) { return report(r); });
  server_.setHandler(kSpeedTestPath, [this](const RecordedRequest&) {
    Answer a;
    a.contentType = "application/octet-stream";
    // Total and rate are read under one lock, so a download cannot mix figures from two
    // setDownload calls.
    std::lock_guard<std::mutex> g(m_);
    a.stream = BodyStream::atRate(downloadBytes_, downloadRate_);
    return a;
  });
  server_.setHandler(kIpInfoPath, [this](const RecordedRequest& r) {
    if (r.param("ip") != "myip") {
      Answer a = json(R"({"code":1,"data":"invalid ip"})");
      return a;
    }
    Json::Value v;
    v["code"] = 0;
    auto& d = v["data"];
    d["ip"] = r.remote.substr(0, r.remote.rfind(':'));
    d["country"] = "中国";
    // The portal's state is copied before m_ is taken, so m_ is not held during the call into the
    // portal.
    const LineState line = state();
    d["region"] = line.provinceName;
    d["isp"] = line.spName;
    std::lock_guard<std::mutex> g(m_);
    d["city"] = ipCity_;
    return json(compactJson(v));
  });
  server_.setHandler("/renewal", [this](const RecordedRequest&) {
    auto s = state();
    Json::Value v;
    v["isshow"] = s.renewalIsShow;
    v["tipmsg"] = s.renewalTip;
    return json(compactJson(v));
  });
  server_.setHandler(kFeedbackPath, [this](const RecordedRequest& r) { return feedback(r); });
  server_.setHandler(kActivityPath, [this](const RecordedRequest&) {
    const auto dates = newYearGiftDates();
    Json::Value gift;
    gift["pc_promote_id"] = "1001";
    gift["title"] = "新春红包";
    gift["button_text"] = "去分享";
    gift["user_type"] = 1;
    gift["image_url"] = baseURL() + "/pages/new_year_gift.png";
    gift["link"] = baseURL() + "/pages/new_year_gift.html";
    gift["sort"] = 5;
    gift["start_date"] = dates.start;
    gift["end_date"] = dates.end;
    gift["activity_type"] = "new_year_gift";
    gift["popup_frequency"] = "once";
    // The banner starts as a copy, so it shares the gift's picture, link, user type and dates;
    // only the fields set below differ.
    Json::Value banner = gift;
    banner["pc_promote_id"] = "1002";
    banner["title"] = "宽带提速体验";
    banner["button_text"] = "查看";
    banner["sort"] = 3;
    banner["activity_type"] = "banner";
    banner["popup_frequency"] = "daily";
    Json::Value v;
    v["error_code"] = 0;
    v["rows"].append(gift);
    v["rows"].append(banner);
    return json(compactJson(v));
  });
  server_.setHandler(kUnbindPagePath, [this](const RecordedRequest& r) {
    // Without a web session the same address shows a request to sign in, still with status 200, so
    // a test has to tell the two pages apart by their content.
    if (webSessionUser(r) == 0)
      return htmlPage(200, "<html><head><meta charset=\"utf-8\"><title>账号解绑</title></head>"
                           "<body><p>请先登录</p></body></html>");
    return WebPages::pageAnswer("/pages/unbind_mobile.html");
  });
  server_.setHandler(kUnbindPath, [this](const RecordedRequest& r) { return unbind(r); });
  server_.setHandler(kHelpDocumentPath, [](const RecordedRequest&) {
    Answer a;
    a.contentType = "text/xml";
    a.body = helpDocument();
    return a;
  });
}

OperatorSandbox::PromotionDates OperatorSandbox::newYearGiftDates() const {
  // The clock is read once, when the lambda is made, so both dates are counted from the same
  // moment. On 2024-01-20 at noon they are 2024-01-13 and 2024-02-19, which keeps the promotion
  // running whatever time the clock is set to.
  auto day = [today = static_cast<std::time_t>(clock_.now())](int offsetDays) {
    const std::time_t t = today + static_cast<std::time_t>(offsetDays) * 24 * 3600;
    std::tm local{};
    // Uses the process's own time zone, unlike the dates of OperatorCalendar.h, which are fixed to
    // UTC+8.
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string(text);
  };
  return {day(-7), day(30)};
}

const std::string& OperatorSandbox::helpDocument() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<helpnode>\n"
      "\t<node>\n"
      "\t\t<node_name>什么是宽带提速？</node_name>\n"
      "\t\t<node_value>宽带提速把您家宽带的下行带宽临时提升到线路可达的最高速率，无需更换线路或设备。</node_value>\n"
      "\t</node>\n"
      "\t<node>\n"
      "\t\t<node_name>如何开始提速？</node_name>\n"
      "\t\t<node_value>连接家中的Wi-Fi，打开应用，点击首页中间的提速按钮即可；提速期间请保持应用运行。</node_value>\n"
      "\t</node>\n"
      "\t<node>\n"
      "\t\t<node_name>为什么提示不支持提速？</node_name>\n"
      "\t\t<node_value>您的宽带所在地区或运营商暂未开通提速服务，或者当前网络不是家庭宽带。</node_value>\n"
      "\t</node>\n"
      "</helpnode>\n";
  return document;
}

// The handlers registered in the constructor hold this and reach into the other members, so the
// listeners are stopped here, while those members still exist. A new listener that uses the clock
// or such a handler needs its stop here too.
OperatorSandbox::~OperatorSandbox() {
  jumpService_.stop();
  webLogin_.openPlatform().stop();
  secureServer_.stop();
  server_.stop();
  // They date what they log by clock_, which goes before them.
  for (int i = 0; i < 3; ++i) verifyCodeService_.server(i).stop();
}

// The line's state has a single owner, the portal; these three pass through to it without taking
// m_.
LineState OperatorSandbox::state() { return portal_.state(); }

void OperatorSandbox::setState(const LineState& s) { portal_.setState(s); }

// For changing some fields, prefer this to state() followed by setState(), which would write back
// the whole copy and lose a change made in between.
void OperatorSandbox::updateState(const std::function<void(LineState&)>& change) { portal_.updateState(change); }

void OperatorSandbox::setDownload(std::uint64_t totalBytes, std::uint64_t bytesPerSecond) {
  std::lock_guard<std::mutex> g(m_);
  downloadBytes_ = totalBytes;
  downloadRate_ = bytesPerSecond;
}

void OperatorSandbox::setIpCity(const std::string& city) {
  std::lock_guard<std::mutex> g(m_);
  ipCity_ = city;
}

std::vector<StatReport> OperatorSandbox::statReports() {
  std::lock_guard<std::mutex> g(m_);
  return statReports_;
}

// Maps each setting's name to its value for a client run against this sandbox. Addresses and ports
// are those of the running listeners, so the result belongs to this instance and must be asked for
// anew after another is created.
std::map<std::string, std::string> OperatorSandbox::clientSettings() const {
  const std::string base = baseURL();
  // One HTTPS entry, its port written as text, serves as the whole server list for sign-in, device
  // sign-in and the member portal alike.
  Json::Value entry;
  entry["ip"] = "127.0.0.1";
  entry["port"] = std::to_string(secureServer_.port());
  entry["type"] = "https";
  Json::Value list(Json::arrayValue);
  list.append(entry);
  // Some values end in "/" or carry a path while others are bare bases; keep each form when
  // editing. The CA file goes with the HTTPS addresses, as their certificates come from the
  // sandbox's own test authority.
  return {
      {"VELNORIA_PORTAL_URL", base},
      {"VELNORIA_PORTAL_FALLBACK_URL", base},
      {"VELNORIA_PORTAL_SERVER_URL", base},
      {"VELNORIA_PORTAL_OFFLINE_URL", base},
      {"VELNORIA_INTERFACE_API_URL", base},
      {"VELNORIA_MEDIA_URL", base},
      {"VELNORIA_EXTENSION_API_URL", base},
      {"VELNORIA_STAT_REPORT_URL", base},
      {"VELNORIA_PAY_URL", base},
      {"VELNORIA_PAY_RECEIPT_URL", base},
      {"VELNORIA_PAY_NOTIFY_URL", base + "/channelpay/notify"},
      {"VELNORIA_PAY_CENTRE_URL", base},
      {"VELNORIA_ALIPAY_CASHIER_URL", secureBaseURL()},
      {"VELNORIA_CA_FILE", TestCA::instance().caFile()},
      {"VELNORIA_MEMBER_LOGIN_URL", secureBaseURL()},
      {"VELNORIA_MEMBER_LOGIN_LIST", compactJson(list)},
      {"VELNORIA_MEMBER_DEVICE_LOGIN_LIST", compactJson(list)},
      {"VELNORIA_MEMBER_PORTAL_LIST", compactJson(list)},
      {"VELNORIA_MEMBER_RSA_MODULUS", memberService_.modulusHex()},
      {"VELNORIA_REGISTER_URL", secureBaseURL() + "/"},
      {"VELNORIA_VERIFY_CODE_URLS", verifyCodeService_.basesSetting()},
      {"VELNORIA_ACCOUNT_URL", secureBaseURL()},
      {"VELNORIA_AVATAR_URL", base},
      {"VELNORIA_QR_URL", secureBaseURL()},
      {"VELNORIA_QR_PC_HOST", "127.0.0.1"},
      {"VELNORIA_SPEEDTEST_URL", base},
      {"VELNORIA_IP_INFO_URL", base},
      {"VELNORIA_STATIC_URL", base},
      {"VELNORIA_FEEDBACK_URL", base},
      {"VELNORIA_BROADBAND_ACCOUNT_URL", base},
      {"VELNORIA_JUMP_URL", jumpService_.baseURL()},
      {"VELNORIA_GATEWAY_URL", base},
      {"VELNORIA_ALIPAY_SIGN_URL", base},
      {"VELNORIA_OPEN_AUTH_URL", secureBaseURL() + "/"},
      {"VELNORIA_WEB_GATEWAY_URL", base},
      {"VELNORIA_ACCOUNT_CENTRE_URL", base},
      {"VELNORIA_DYNAMIC_ACCOUNT_URL", base},
      {"VELNORIA_OPEN_PLATFORM_URL", webLogin_.openPlatformBaseURL()},
      {"VELNORIA_ACCOUNT_SECURITY_URL", secureBaseURL()},
  };
}

}  // namespace sandbox
