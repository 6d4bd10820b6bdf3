/*
 * Decides whether an outside account's sign-in code leads to a member, and binds the account if it
 * does not yet. getInfo answers a bound account with a fresh member token and an unbound one with
 * a page address holding a ticket; bindPage shows that ticket's form, and posting it makes bind
 * create the link and redirect with a token. Links, numeric ids, refusals and tickets are kept in
 * memory under m_. The methods ending in Locked expect the caller to hold m_, which cannot be
 * taken twice by one thread.
 */
#include "sandbox/OpenAuthService.h"

#include <json/json.h>

#include "sandbox/Digests.h"
#include "sandbox/JsonText.h"
#include "sandbox/MemberService.h"
#include "sandbox/OutsideAccountLinks.h"

namespace sandbox {
namespace {

// The result for a code that names no Xiaomi account ("接受小米的code失败").
constexpr int kUnreadableCode = -14;

Answer html(int status, const std::string& body) { return reply(status, body, "text/html; charset=utf-8"); }

// The ticket goes into the markup as it is; bindPage passes one only after finding it in tickets_,
// whose keys come from randomHex.
std::string bindingPage(const std::string& ticket) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>绑定小米账号</title>\n<script>\n"
         "  // The user binds the Xiaomi account to a member identity.\n"
         "  function bindAccount() { document.forms[0].submit(); }\n"
         "</script>\n</head>\n<body>\n<p>将小米账号绑定到会员账号</p>\n"
         "<form name=\"bind\" method=\"post\" action=\"/platform/bind\">\n"
         "<input type=\"hidden\" name=\"ticket\" value=\"" +
         ticket + "\">\n</form>\n</body>\n</html>\n";
}

}  // namespace

OpenAuthService::OpenAuthService(MemberService& members) : members_(members) {}

void OpenAuthService::attach(ScriptedServer& listener) {
  listener_ = &listener;
  listener.setHandler(kPath, [this](const RecordedRequest& r) { return getInfo(r); });
  listener.setHandler(kBindPath, [this](const RecordedRequest& r) {
    // One path serves both steps: a POST binds, while another method just shows the form.
    return r.method == "POST" ? bind(r) : bindPage(r);
  });
  listener.setHandler(kBoundPath, [](const RecordedRequest&) {
    return html(200, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>绑定成功</title></head>"
                     "<body><p>绑定成功</p></body></html>");
  });
}

// Numbers are given on first asking, bound or not: the first account gets 12345, the next 12346,
// and asking again returns the same one.
uint64_t OpenAuthService::thirdIdLocked(const std::string& account) {
  auto it = thirdIds_.find(account);
  if (it != thirdIds_.end()) return it->second;
  return thirdIds_[account] = nextThirdId_++;
}

uint64_t OpenAuthService::bindLocked(const std::string& account) {
  auto it = links_.find(account);
  if (it != links_.end()) return it->second;
  const uint64_t userId = addOutsideMember(members_, nextUserId_, "xiaomi", account);
  links_[account] = userId;
  return userId;
}

uint64_t OpenAuthService::bindAccount(const std::string& account) {
  std::lock_guard<std::mutex> g(m_);
  return bindLocked(account);
}

uint64_t OpenAuthService::linkedUserId(const std::string& account) {
  std::lock_guard<std::mutex> g(m_);
  auto it = links_.find(account);
  return it == links_.end() ? 0 : it->second;
}

uint64_t OpenAuthService::thirdId(const std::string& account) {
  std::lock_guard<std::mutex> g(m_);
  return thirdIdLocked(account);
}

void OpenAuthService::refuseAccount(const std::string& account, int result) {
  std::lock_guard<std::mutex> g(m_);
  // Erasing rather than storing 0 matters: getInfo takes a stored entry as a refusal, so a stored
  // 0 would answer "result" 0 with neither token nor url.
  if (result == 0) refusals_.erase(account);
  else refusals_[account] = result;
}

std::vector<OpenAuthService::Checked> OpenAuthService::checked() {
  std::lock_guard<std::mutex> g(m_);
  return checked_;
}

// The account must be bound already, or links_.at throws. Each call issues another token, so an
// answer calls this once and takes its parts from the map.
std::map<std::string, std::string> OpenAuthService::tokenLocked(const std::string& account) {
  const std::string thirdID = std::to_string(thirdIdLocked(account));
  const auto token = members_.issueThirdToken("xm", thirdID, links_.at(account));
  return {{"sign", token.thirdSig}, {"third_id", thirdID}, {"mi_token", token.thirdToken}};
}

Answer OpenAuthService::getInfo(const RecordedRequest& request) {
  bool complete = request.param("m") == "BindOauthSession" && request.param("op") == "getInfo";
  // Only presence is asked for here; an empty "from" or "code" passes this check.
  for (const char* key : {"from", "code"}) {
    bool present = false;
    for (const auto& item : request.queryItems()) present = present || item.first == key;
    complete = complete && present;
  }
  if (request.method != "GET" || !complete) return reply(400, R"({"result":-1,"msg":"bad request"})");
  Checked c{request.param("from"), request.param("code"), outsideAccountOf(request.param("code"), "micode")};
  Json::Value v;
  std::lock_guard<std::mutex> g(m_);
  // The branches go by precedence: an unreadable code first, then a refusal, which wins even over
  // a bound account, then the link.
  auto refusal = refusals_.find(c.account);
  if (c.account.empty()) {
    c.result = kUnreadableCode;
  } else if (refusal != refusals_.end()) {
    c.result = refusal->second;
  } else if (links_.count(c.account)) {
    const auto token = tokenLocked(c.account);
    v["sign"] = token.at("sign");
    v["third_id"] = Json::UInt64(thirdIdLocked(c.account));
    v["mi_token"] = token.at("mi_token");
    v["msg"] = "ok";
    c.bound = true;
  } else {
    // Each request of an unbound account adds a ticket and leaves earlier ones valid; using a
    // second one after binding finds the existing link and gives a token for the same member.
    const std::string ticket = randomHex(16);
    tickets_[ticket] = c.account;
    v["url"] = (listener_ ? listener_->baseURL() : std::string()) + kBindPath + "?ticket=" + ticket;
    v["msg"] = "请先绑定会员账号";
  }
  v["result"] = c.result;
  if (c.result != 0) v["msg"] = "refused";
  // Refused requests are recorded too, but those answered 400 returned before this.
  checked_.push_back(c);
  return reply(200, compactJson(v));
}

Answer OpenAuthService::bindPage(const RecordedRequest& request) {
  const std::string ticket = request.param("ticket");
  std::lock_guard<std::mutex> g(m_);
  if (!tickets_.count(ticket)) return html(404, "<html><body>binding ticket not valid</body></html>");
  return html(200, bindingPage(ticket));
}

Answer OpenAuthService::bind(const RecordedRequest& request) {
  const std::string ticket = request.formParam("ticket");
  std::lock_guard<std::mutex> g(m_);
  auto it = tickets_.find(ticket);
  if (it == tickets_.end()) return html(404, "<html><body>binding ticket not valid</body></html>");
  // Copied out first, because erasing the ticket destroys the string the iterator points to. The
  // link must then exist before tokenLocked looks it up.
  const std::string account = it->second;
  tickets_.erase(it);
  bindLocked(account);
  const auto token = tokenLocked(account);
  Answer a = html(302, "");
  a.headers["Location"] = (listener_ ? listener_->baseURL() : std::string()) + kBoundPath +
                          "?sign=" + token.at("sign") + "&third_id=" + token.at("third_id") +
                          "&mi_token=" + token.at("mi_token");
  return a;
}

}  // namespace sandbox
