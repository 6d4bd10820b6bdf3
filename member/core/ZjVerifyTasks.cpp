/*
 * Fetches a verification picture and checks the characters a user read from it. The download walks
 * the server list until a picture is installed, then leaves the key, type and server in the core.
 * The check copies those three when it is constructed, so it must be created after the download
 * has succeeded. Both tasks send through performGet, and their cancel sets the state before
 * aborting, so that run sees it once the transfer returns.
 */
#include "member/core/ZjVerifyTasks.h"

#include <chrono>

#include "member/core/ZjMember.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "member/core/ZjPictureFile.h"
#include "member/core/ZjRegisteProtocol.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"
#include "zjexternal/src/ZjOsProperty.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {

namespace {

// One GET with the SDK's user agent; the HTTP status (0 when the transfer did not complete) and
// the wall milliseconds it took.
int64_t performGet(zjexternal::ZjHttp& http, const std::string& url, zjexternal::ZjHttpRes& response,
                   int64_t& elapsedMs) {
  zjexternal::ZjHttpReq request(url);
  request.setUserAgent(kSdkVersion);
  // A steady clock keeps the duration right when the system time is changed during the transfer.
  const auto start = std::chrono::steady_clock::now();
  const bool completed = http.perform(&request, &response);
  elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return completed ? response.getResponseCode() : 0;
}

// A value as one path segment: percent-encoded, and never "." or "..".
std::string pathSegment(const std::string& value) {
  const std::string encoded = zjexternal::percentEncode(value);
  // Percent-encoding leaves dots as they are, and a bare dot segment would be removed when the URL
  // is resolved, which would lose the code or key from the path.
  if (encoded == "." || encoded == "..") return encoded == "." ? "%2E" : "%2E%2E";
  return encoded;
}

}  // namespace

std::vector<std::string> verifyCodeServers() {
  std::vector<std::string> servers;
  for (std::string server : zjexternal::splitString(settings::value(settings::kVerifyCodeURLs), ",")) {
    zjexternal::trim(server);
    if (!server.empty()) servers.push_back(server);
  }
  // Gives exactly three entries, which callers index without a check. "A, B" becomes A, B, B; a
  // fourth address is dropped; an empty setting gives three empty texts.
  servers.resize(3, servers.empty() ? std::string() : servers.back());
  return servers;
}

std::string nextVerifyServer(const std::string& current) {
  // The setting is read anew on each call, so a server that has left the list since the last call
  // gives the empty text.
  const std::vector<std::string> servers = verifyCodeServers();
  if (current.empty()) return servers[0];
  if (current == servers[0]) return servers[1];
  if (current == servers[1]) return servers[2];
  return "";
}

std::string verifyKeyFromCookie(const std::string& setCookie) { return extractCookieValue(setCookie, "VERIFY_KEY"); }

std::string verifyCheckUrl(const std::string& server, const std::string& code, const std::string& verifyKey,
                           const std::string& verifyType, bool perConfirm) {
  // The server address must end with a slash, since none is added here.
  std::string url = server + "verify/" + pathSegment(code) + "/" + pathSegment(verifyKey) + "?t=" +
                    zjexternal::percentEncode(verifyType) + "&header=true";
  if (perConfirm) url += "&p=true";
  return url;
}

int32_t verifyCheckResult(int64_t httpStatus, const std::string& body) {
  // The caller receives this value in place of a server result whenever the transfer failed or the
  // status was not 200.
  if (httpStatus != 200) return -10;
  std::string digits;
  for (char c : body) {
    // Line breaks are dropped wherever they stand, so "12\r\n" gives 12 and "1\r\n0" gives 10.
    if (c != '\r' && c != '\n') digits += c;
  }
  return static_cast<int32_t>(zjexternal::stringToLong(digits));
}

// ---- the picture download

ZjVerifyDownTask::ZjVerifyDownTask(ZjMember* core)
    : core_(core), type_(core->getVerifyType()), http_(zjexternal::createHttp()) {}

ZjVerifyDownTask::~ZjVerifyDownTask() = default;

void ZjVerifyDownTask::cancel() {
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

void ZjVerifyDownTask::run() {
  if (isCancelled()) return;
  std::string documents;
  {
    std::unique_ptr<zjexternal::ZjOsProperty> os(zjexternal::createOsProperty());
    documents = os->getDocumentsPath();
  }
  const std::string path = zjexternal::appendPath(documents, kVerifyCodeFileName);
  const std::vector<std::string> servers = verifyCodeServers();
  int64_t elapsedMs = 0;
  std::string server;
  // Stops once the last entry has been tried. The padded list A, B, B therefore takes two tries
  // and A, A, A one; with no server configured the body does not run at all.
  while (server != servers[2]) {
    server = nextVerifyServer(server);
    // Reached when the setting changed during the loop and the current server is no longer in it.
    if (server.empty()) break;
    // A picture not installed is removed before anyone hears of the outcome.
    ZjPictureFile picture(path);
    int64_t status = 0;
    std::string cookie;
    {
      // The response lives only in this block, so it is finished and gone before install works on
      // the temporary file. The cookie is copied out for that reason.
      zjexternal::ZjHttpResFile response(picture.temporaryPath());
      status = performGet(*http_, server + "image?t=" + zjexternal::percentEncode(type_), response, elapsedMs);
      response.finish();
      cookie = response.getHeader("Set-Cookie");
    }
    if (isCancelled()) return;
    if (status == 200 && picture.install()) {
      // Key, type and server belong together and are set before the report, so that a check
      // created on hearing it copies the values of this picture.
      core_->setVerifyKey(verifyKeyFromCookie(cookie));
      core_->setVerifyType(type_);
      core_->setVerifyServer(server);
      core_->onVerifyCodeResult(path, elapsedMs, hostOfUrl(server), failures_);
      setState(zjtasks::ZjTaskFinished);
      return;
    }
    // Counts a 200 answer whose picture could not be installed as well as a failed transfer. If
    // the first server fails and the second delivers, the report carries 1.
    ++failures_;
  }
  // The empty path tells that there is no picture. The time is that of the last try alone, not the
  // sum, and stays 0 when nothing was tried.
  core_->onVerifyCodeResult("", elapsedMs, hostOfUrl(servers[2]), failures_);
  setState(zjtasks::ZjTaskFinished);
}

// ---- the check

ZjConfirVerifyCodeTask::ZjConfirVerifyCodeTask(ZjMember* core, const std::string& code)
    : core_(core),
      server_(core->getVerifyServer()),
      verifyKey_(core->getVerifyKey()),
      verifyType_(core->getVerifyType()),
      code_(code),
      http_(zjexternal::createHttp()) {}

ZjConfirVerifyCodeTask::~ZjConfirVerifyCodeTask() = default;

void ZjConfirVerifyCodeTask::cancel() {
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

void ZjConfirVerifyCodeTask::run() {
  if (isCancelled()) return;
  // The server, key and type were fixed at construction, so a picture downloaded in the meantime
  // does not alter this check.
  zjexternal::ZjHttpResString response;
  int64_t elapsedMs = 0;
  const int64_t status =
      performGet(*http_, verifyCheckUrl(server_, code_, verifyKey_, verifyType_, perConfirm_), response, elapsedMs);
  if (isCancelled()) return;
  // The perConfirm flag goes back with the result, so the core can tell which kind of check it
  // was.
  core_->onConfirmVerifyCodeResult(verifyCheckResult(status, response.body), perConfirm_, elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

}  // namespace zjmember
