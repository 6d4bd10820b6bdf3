#include "zjexternal/src/CurlHttp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/home/InjectedFaults.h"
#include "platform/tls/TrustStore.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjexternal {
namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "a=1;b=2;": every cookie in name order, each closed by ";".
std::string cookieText(const std::map<std::string, std::string>& cookies) {
  std::string text;
  for (const auto& [name, value] : cookies) text += name + "=" + value + ";";
  return text;
}

curl_slist* headerList(const std::map<std::string, std::string>& headers) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers) {
    curl_slist* grown = curl_slist_append(list, (name + ": " + value).c_str());
    if (grown == nullptr) break;
    list = grown;
  }
  return list;
}

// The form: one part per field in name order, then the upload file's part when it has a name.
// libcurl copies names, values and the path into the form.
curl_mime* multipartForm(CURL* easy, ZjHttpReq& request) {
  curl_mime* mime = curl_mime_init(easy);
  if (mime == nullptr) return nullptr;
  for (const auto& [name, value] : request.getFormFields()) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, name.c_str());
    curl_mime_data(part, value.data(), value.size());
  }
  const auto upload = request.getUploadFile();
  if (!upload.first.empty()) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, upload.first.c_str());
    // An unreadable file makes the transfer fail when libcurl comes to read it.
    curl_mime_filedata(part, upload.second.c_str());
  }
  return mime;
}

}  // namespace

CurlHttp::CurlHttp() { initCurlOnce(); }

CurlHttp::~CurlHttp() {
  cancel();
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  {
    ZjLockGuard guard(&lock_);
    request_ = nullptr;
    response_ = nullptr;
    detachHandlesLocked(&easy, &multi);
  }
  cleanupHandles(easy, multi);
}

bool CurlHttp::createHandlesLocked() {
  handle_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (handle_ == nullptr || multi_ == nullptr) {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    detachHandlesLocked(&easy, &multi);
    cleanupHandles(easy, multi);  // nothing connected yet: no hook runs
    return false;
  }
  CURL* e = handle_;
  platform::net::configureTrust(e);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_WHATEVER);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &CurlHttp::onOpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &CurlHttp::onCloseSocket);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlHttp::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlHttp::onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlHttp::onRead);
  curl_easy_setopt(e, CURLOPT_READDATA, this);
  return true;
}

void CurlHttp::detachHandlesLocked(CURL** easy, CURLM** multi) {
  *easy = handle_;
  *multi = multi_;
  handle_ = nullptr;
  multi_ = nullptr;
}

void CurlHttp::cleanupHandles(CURL* easy, CURLM* multi) {
  if (easy != nullptr) curl_easy_cleanup(easy);
  if (multi != nullptr) curl_multi_cleanup(multi);  // closes the cached connections
}

bool CurlHttp::perform(ZjHttpReq* request, ZjHttpRes* response) {
  if (request == nullptr || response == nullptr) return false;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  {
    ZjLockGuard guard(&lock_);
    aborted_.store(false, std::memory_order_release);
    request_ = request;
    response_ = response;
    if (handle_ == nullptr && !createHandlesLocked()) {
      request_ = nullptr;
      response_ = nullptr;
      return false;
    }
    easy = handle_;
    multi = multi_;
    curl_easy_setopt(easy, CURLOPT_URL, request->getUrl().c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(timeout_));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_));
    if (!request->getUserAgent().empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, request->getUserAgent().c_str());
    switch (request->getType()) {
      case ZjHttpReqTypeMultipart:
        mime = multipartForm(easy, *request);
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
        break;
      case ZjHttpReqTypePost:
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->getBodySize()));
        break;
      default:
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        break;
    }
    const std::string cookies = cookieText(request->getCookies());
    curl_easy_setopt(easy, CURLOPT_COOKIE, cookies.empty() ? nullptr : cookies.c_str());
    headers = headerList(request->getHeaders());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    response->reset();
  }

  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  if (!aborted_.load(std::memory_order_acquire)) {  // else a cancel came in between: skip
    result = platform::faultInjected(platform::FaultSite::NativeHttp, request->getUrl()) ? CURLE_COULDNT_CONNECT
                                                                                        : runTransfer(easy, multi);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response->setResponseCode(status);
  }

  CURL* freeEasy = nullptr;
  CURLM* freeMulti = nullptr;
  {
    ZjLockGuard guard(&lock_);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (mime != nullptr) curl_easy_setopt(easy, CURLOPT_MIMEPOST, nullptr);
    request_ = nullptr;
    response_ = nullptr;
    if (freeHandle_) {
      freeHandle_ = false;
      detachHandlesLocked(&freeEasy, &freeMulti);
    }
  }
  curl_slist_free_all(headers);
  curl_mime_free(mime);
  cleanupHandles(freeEasy, freeMulti);
  return result == CURLE_OK;
}

CURLcode CurlHttp::runTransfer(CURL* easy, CURLM* multi) {
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (;;) {
    if (aborted_.load(std::memory_order_acquire)) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    bool done = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (running == 0) {  // ended without a word: never seen, but never loop on it
      result = CURLE_RECV_ERROR;
      break;
    }
    // Returns on socket activity, on libcurl's next time-out, or at once after a cancel's wakeup.
    if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  // An unfinished transfer's connection is closed here, on this thread, through onCloseSocket.
  curl_multi_remove_handle(multi, easy);
  return result;
}

int CurlHttp::cancel() {
  ZjLockGuard guard(&lock_);
  aborted_.store(true, std::memory_order_release);
  freeHandle_ = true;
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
  return sockets_.empty() ? -1 : 0;
}

curl_socket_t CurlHttp::onOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  auto* http = static_cast<CurlHttp*>(self);
  if (http->aborted_.load(std::memory_order_acquire)) return CURL_SOCKET_BAD;
  const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd == CURL_SOCKET_BAD) return CURL_SOCKET_BAD;
  ZjLockGuard guard(&http->lock_);
  http->sockets_.insert(fd);
  return fd;
}

int CurlHttp::onCloseSocket(void* self, curl_socket_t fd) {
  auto* http = static_cast<CurlHttp*>(self);
  {
    ZjLockGuard guard(&http->lock_);
    http->sockets_.erase(fd);
  }
  ::close(fd);
  return 0;
}

size_t CurlHttp::onHeader(char* bytes, size_t size, size_t count, void* self) {
  auto* http = static_cast<CurlHttp*>(self);
  if (http->aborted_.load(std::memory_order_acquire) || http->response_ == nullptr) return 0;
  const size_t length = size * count;
  const std::string line(bytes, length);
  if (startsWith(line, "HTTP/") || line == "\r\n") return length;
  const std::vector<std::string> pieces = splitString(line, ": ");
  if (pieces.size() == 2) http->response_->addHeader(pieces[0], pieces[1]);
  return length;
}

size_t CurlHttp::onWrite(char* bytes, size_t size, size_t count, void* self) {
  auto* http = static_cast<CurlHttp*>(self);
  if (http->aborted_.load(std::memory_order_acquire) || http->response_ == nullptr) return 0;
  return http->response_->write(bytes, size * count);
}

size_t CurlHttp::onRead(char* buffer, size_t size, size_t count, void* self) {
  auto* http = static_cast<CurlHttp*>(self);
  if (http->aborted_.load(std::memory_order_acquire) || http->request_ == nullptr) return CURL_READFUNC_ABORT;
  return http->request_->read(buffer, size * count);
}

ZjHttp* newCurlHttp() { return new CurlHttp(); }

}  // namespace zjexternal
