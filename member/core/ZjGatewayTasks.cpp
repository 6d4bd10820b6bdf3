/*
 * Signs in through a gateway with credentials issued by an outside service. One shared run asks
 * the concrete task for its path and form, sends the signed body, checks the answer and hands the
 * result back to that task's own callback. The task's setParams has to come before run, since form
 * reads the fields it fills. On success the user id and session id are already in the member's
 * user information when the callback runs.
 */
#include "member/core/ZjGatewayTasks.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "zjexternal/src/ZjCrypto.h"
#include "zjexternal/src/ZjJsonValue.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {
namespace {

// A user id as the gateway writes it: decimal digits only, above 0, within 64 bits.
std::optional<uint64_t> gatewayUserId(const std::string& text) {
  // strtoull would accept leading spaces and a sign, so anything but digits is turned away first.
  // Twenty digits is the length of the largest 64-bit value, 18446744073709551615.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // reject a good id. 18446744073709551616 passes the length check and is caught here.
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value == 0) return std::nullopt;
  return static_cast<uint64_t>(value);
}

}  // namespace

// MD5 in hex over the seed followed by the texts, joined without separators in the order given; a
// changed order gives a different sign.
std::string gatewaySign(const std::string& seed, const std::vector<std::string>& texts) {
  std::string input = seed;
  for (const std::string& text : texts) input += text;
  std::unique_ptr<zjexternal::ZjCrypto> crypto(zjexternal::createCrypto());
  return crypto->md5Hex(input);
}

// Values are percent-encoded in the body, while the sign is computed over the raw texts of
// signed_, which has its own order and selection. Names go in as they are, and the sign comes
// last.
std::string gatewayBody(const ZjGatewayForm& form, const std::string& seed) {
  std::string body;
  for (const auto& [name, value] : form.members) {
    if (!body.empty()) body += "&";
    body += name + "=" + zjexternal::percentEncode(value);
  }
  return body + "&sign=" + gatewaySign(seed, form.signed_);
}

// Drops every trailing slash, so "host//" becomes "host" before the task's path is appended.
std::string gatewayBaseUrl() {
  std::string base = settings::value(settings::kGatewayURL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

ZjGatewayLoginTask::ZjGatewayLoginTask(ZjMember* member) : member_(member), http_(zjexternal::createHttp()) {}

ZjGatewayLoginTask::~ZjGatewayLoginTask() = default;

void ZjGatewayLoginTask::cancel() {
  // The state is set before the transfer is stopped, so a run returning from perform already sees
  // the cancellation and reports nothing.
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

void ZjGatewayLoginTask::run() {
  if (getState() == zjtasks::ZjTaskCancelled) return;
  request_.setUrl(gatewayBaseUrl() + path());
  request_.setBody(gatewayBody(form(), settings::value(settings::kGatewaySignSeed)));
  request_.setUserAgent(kSdkVersion);
  const bool completed = http_->perform(&request_, &response_);
  // A cancelled task reports nothing.
  if (getState() == zjtasks::ZjTaskCancelled) return;
  const int32_t result = onResponse(completed);
  setState(zjtasks::ZjTaskFinished);
  report(result);
}

// Nothing is stored unless the transfer completed with HTTP 200, the body parsed as JSON, its own
// code is 200, and both a valid user id and a session id are present.
int32_t ZjGatewayLoginTask::onResponse(bool completed) {
  if (!completed || response_.getResponseCode() != 200) return MemberResultNoAnswer;
  ZjJsonValue answer(Json::nullValue);
  if (!answer.parse(response_.getBody())) return MemberResultNotJson;
  // A missing code counts as 1 and so takes the refusal path.
  if (int32Member(answer, "code").value_or(1) != 200) return refusal();
  const auto userId = gatewayUserId(stringMember(answer, "uid").value_or(""));
  const std::string sessionId = stringMember(answer, "sessionid").value_or("");
  if (!userId || sessionId.empty()) return refusal();
  // Both values are set in one update, and only after both were checked, so a refused answer
  // leaves the earlier ones in place.
  member_->updateUserInfo([&](ZjUserInfo& user) {
    user.setUserID(*userId);
    user.setSessionID(sessionId);
  });
  return MemberResultSuccess;
}

void ZjWeiXinLoginTask::setParams(const std::string& appId, const std::string& code) {
  appId_ = appId;
  code_ = code;
}

ZjGatewayForm ZjWeiXinLoginTask::form() const {
  return {{{"code", code_}, {"appid", appId_}, {"version", kGatewayVersion}}, {code_, appId_, kGatewayVersion}};
}

void ZjWeiXinLoginTask::report(int32_t result) { member_->onWeiXinLoginResult(result); }

void ZjZhiFuBaoLoginTask::setParams(const std::string& appId, const std::string& code) {
  appId_ = appId;
  code_ = code;
}

ZjGatewayForm ZjZhiFuBaoLoginTask::form() const { return {{{"appid", appId_}, {"code", code_}}, {appId_, code_}}; }

void ZjZhiFuBaoLoginTask::report(int32_t result) { member_->onZhiFuBaoLoginResult(result); }

void ZjWeiBoLoginTask::setParams(const std::string& appKey, const std::string& weiboUserId,
                                 const std::string& accessToken, const std::string& refreshToken) {
  appKey_ = appKey;
  uid_ = weiboUserId;
  accessToken_ = accessToken;
  refreshToken_ = refreshToken;
}

// The signed order differs from the sent order, and refreshToken is sent without being part of the
// sign.
ZjGatewayForm ZjWeiBoLoginTask::form() const {
  return {{{"appid", appKey_},
           {"version", kGatewayVersion},
           {"uid", uid_},
           {"accessToken", accessToken_},
           {"refreshToken", refreshToken_}},
          {uid_, accessToken_, appKey_, kGatewayVersion}};
}

void ZjWeiBoLoginTask::report(int32_t result) { member_->onWeiBoLoginResult(result); }

void ZjQQLoginTask::setParams(const std::string& appId, const std::string& openId, const std::string& accessToken) {
  appId_ = appId;
  openId_ = openId;
  accessToken_ = accessToken;
}

// All four values are signed, but with the access token first, unlike their order in the body.
ZjGatewayForm ZjQQLoginTask::form() const {
  return {{{"appid", appId_}, {"openid", openId_}, {"access_token", accessToken_}, {"version", kGatewayVersion}},
          {accessToken_, appId_, openId_, kGatewayVersion}};
}

void ZjQQLoginTask::report(int32_t result) { member_->onQQLoginResult(result); }

}  // namespace zjmember
