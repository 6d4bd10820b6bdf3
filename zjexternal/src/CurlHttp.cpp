#include "zjexternal/src/CurlHttp.h"

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/home/InjectedFaults.h"
#include "platform/tls/CurlShare.h"
#include "platform/tls/LibcurlUse.h"
#include "platform/tls/TrustStore.h"
#include "zjexternal/src/ZjClock.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjexternal {

// A pair of handles and the count of the sockets their connections hold open. The close hook of
// every connection they make has the pair as its data, since a connection may close while no
// client holds the pair (in the pool, or when the pool lets it go).
struct CurlHttp::Handles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  std::string origin;  // of the last transfer: "scheme://host:port"
  std::atomic<int> openSockets{0};

  ~Handles() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);  // closes the cached connections
  }
};

namespace {

// Connections a pair of handles keeps between transfers (to the hosts it talked to last).
constexpr long kConnectionsPerHandles = 4;
// Pairs the pool keeps; the oldest goes when another comes.
constexpr size_t kPooledHandles = 4;

platform::net::CurlShare& processShare() {
  static auto* share = new platform::net::CurlShare({CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS});
  return *share;  // lives for the process: easy handles in the pool still use it at exit
}

// "scheme://host:port" of a URL as written (enough to tell the services apart); the URL itself
// when it has no "//".
std::string originOf(const std::string& url) {
  const size_t slashes = url.find("//");
  if (slashes == std::string::npos) return url;
  return url.substr(0, url.find_first_of("/?#", slashes + 2));
}

// The transfers under way, with the client that runs each (a client runs one at a time).
struct TransfersInFlight {
  std::mutex mutex;  // taken before a client's lock, never while one is held
  std::uint64_t next = 0;
  std::map<std::uint64_t, std::pair<CurlHttp::InFlight, CurlHttp*>> byNumber;
  std::atomic<bool> timeoutsKeptByCaller{false};
  std::shared_ptr<const std::function<void(int64_t)>> onTransferStart;  // guarded by mutex
};

TransfersInFlight& transfersInFlight() {
  static auto* transfers = new TransfersInFlight();  // never destroyed: workers may outlive exit
  return *transfers;
}

// Lists a transfer while it runs.
class ListedTransfer {
 public:
  ListedTransfer(CurlHttp& client, const ZjHttpReq& request, int32_t timeoutSeconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    CurlHttp::InFlight entry{0,
                             request.getType() == ZjHttpReqTypeGet ? "GET" : "POST",
                             request.getUrl(),
                             static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9,
                             timeoutSeconds,
                             currentClock()->nowMs()};
    auto& all = transfersInFlight();
    std::shared_ptr<const std::function<void(int64_t)>> started;
    {
      std::lock_guard<std::mutex> guard(all.mutex);
      started = all.onTransferStart;
    }
    if (started) (*started)(entry.startedOnClockMs);
    std::lock_guard<std::mutex> guard(all.mutex);
    number_ = entry.number = ++all.next;
    all.byNumber.emplace(number_, std::make_pair(std::move(entry), &client));
  }
  ~ListedTransfer() {
    auto& all = transfersInFlight();
    std::lock_guard<std::mutex> guard(all.mutex);
    all.byNumber.erase(number_);
  }
  ListedTransfer(const ListedTransfer&) = delete;
  ListedTransfer& operator=(const ListedTransfer&) = delete;

 private:
  std::uint64_t number_ = 0;
};

}  // namespace

std::vector<CurlHttp::InFlight> CurlHttp::inFlight() {
  auto& all = transfersInFlight();
  std::lock_guard<std::mutex> guard(all.mutex);
  std::vector<InFlight> out;
  for (const auto& [number, entry] : all.byNumber) out.push_back(entry.first);
  return out;
}

void CurlHttp::setTimeoutsKeptByCaller(bool kept) { transfersInFlight().timeoutsKeptByCaller.store(kept); }

void CurlHttp::setOnTransferStart(std::function<void(int64_t startedOnClockMs)> started) {
  auto& all = transfersInFlight();
  std::lock_guard<std::mutex> guard(all.mutex);
  all.onTransferStart = started ? std::make_shared<const std::function<void(int64_t)>>(std::move(started)) : nullptr;
}

void CurlHttp::timeOut(std::uint64_t number) {
  auto& all = transfersInFlight();
  std::lock_guard<std::mutex> guard(all.mutex);
  auto listed = all.byNumber.find(number);
  if (listed == all.byNumber.end()) return;
  // Listed, so its client is inside perform, between setting up and ending the transfer.
  CurlHttp& client = *listed->second.second;
  ZjLockGuard clientGuard(&client.lock_);
  client.timedOut_.store(true, std::memory_order_release);
  if (client.handles_ != nullptr) curl_multi_wakeup(client.handles_->multi);
}

// The handles of clients that have gone, with their idle connections, for the next clients.
class HandlePool {
 public:
  using Handles = CurlHttp::Handles;
  static HandlePool& instance() {
    static auto* pool = new HandlePool();  // lives for the process
    return *pool;
  }

  // The most recently returned pair that last talked to the origin, else the most recent one;
  // null when the pool is empty.
  Handles* take(const std::string& origin) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (idle_.empty()) return nullptr;
    size_t pick = idle_.size() - 1;
    for (size_t i = idle_.size(); i-- > 0;) {
      if (idle_[i]->origin == origin) {
        pick = i;
        break;
      }
    }
    Handles* handles = idle_[pick];
    idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(pick));
    return handles;
  }

  void give(Handles* handles) {
    Handles* dropped = nullptr;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      idle_.push_back(handles);
      if (idle_.size() > kPooledHandles) {
        dropped = idle_.front();
        idle_.erase(idle_.begin());
      }
    }
    delete dropped;  // closes its connections, outside the pool's lock
  }

  void clear() {
    std::vector<Handles*> dropped;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      dropped.swap(idle_);
    }
    for (Handles* handles : dropped) delete handles;
  }

  // Handles that a client let go once the process was ending: never touched again (freeing them
  // would close connections inside OpenSSL), only kept.
  void keepUntouched(Handles* handles) {
    std::lock_guard<std::mutex> guard(mutex_);
    untouched_.push_back(handles);
  }

 private:
  std::mutex mutex_;
  std::vector<Handles*> idle_;
  std::vector<Handles*> untouched_;
};

namespace {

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

CurlHttp::CurlHttp() { (void)platform::net::initLibcurl(); }  // without libcurl, every perform fails

CurlHttp::~CurlHttp() {
  Handles* handles = nullptr;
  bool reusable = false;
  {
    ZjLockGuard guard(&lock_);
    handles = handles_;
    handles_ = nullptr;
    // A cancel asked for these handles to end with their connection: they are not handed on.
    reusable = !freeHandle_;
  }
  if (handles == nullptr) return;
  const platform::net::LibcurlUse use;
  if (!use) {
    HandlePool::instance().keepUntouched(handles);
    return;
  }
  if (reusable) {
    HandlePool::instance().give(handles);
  } else {
    delete handles;
  }
}

void CurlHttp::closeIdleConnections() {
  if (const platform::net::LibcurlUse use; use) HandlePool::instance().clear();
}

CurlHttp::Handles* CurlHttp::takeHandles(const std::string& url) {
  Handles* handles = HandlePool::instance().take(originOf(url));
  if (handles != nullptr) {
    // Settings of the client that had them go (a user agent among them); the connections stay.
    curl_easy_reset(handles->easy);
  } else {
    handles = new Handles();
    handles->easy = curl_easy_init();
    handles->multi = curl_multi_init();
    if (handles->easy == nullptr || handles->multi == nullptr) {
      delete handles;  // nothing connected yet: no hook runs
      return nullptr;
    }
    curl_multi_setopt(handles->multi, CURLMOPT_MAXCONNECTS, kConnectionsPerHandles);
  }
  CURL* e = handles->easy;
  platform::net::configureTrust(e);
  processShare().attach(e);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_WHATEVER);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes_));
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &CurlHttp::onOpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &CurlHttp::onCloseSocket);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, handles);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlHttp::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlHttp::onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlHttp::onRead);
  curl_easy_setopt(e, CURLOPT_READDATA, this);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &CurlHttp::onPrerequest);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
  return handles;
}

bool CurlHttp::perform(ZjHttpReq* request, ZjHttpRes* response) {
  if (request == nullptr || response == nullptr) return false;
  // The whole transfer, from taking handles to freeing them, is one stretch of libcurl use, which
  // the process's end waits for; once the process is ending, none begins.
  const platform::net::LibcurlUse use;
  if (!use) {
    response->reset();
    return false;
  }
  Handles* taken = nullptr;
  {
    ZjLockGuard guard(&lock_);
    taken = handles_;
  }
  if (taken == nullptr && (taken = takeHandles(request->getUrl())) == nullptr) return false;
  CURL* easy = taken->easy;
  CURLM* multi = taken->multi;
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  {
    ZjLockGuard guard(&lock_);
    aborted_.store(false, std::memory_order_release);
    timedOut_.store(false, std::memory_order_release);
    handles_ = taken;
    request_ = request;
    response_ = response;
    bodyBytes_ = 0;
    sent_ = false;
    answered_ = false;
    taken->origin = originOf(request->getUrl());
    curl_easy_setopt(easy, CURLOPT_URL, request->getUrl().c_str());
    // 0: no limit, the caller times the transfer out.
    const bool callerTimesOut = transfersInFlight().timeoutsKeptByCaller.load();
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, callerTimesOut ? 0L : static_cast<long>(timeout_));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, callerTimesOut ? 0L : static_cast<long>(connectTimeout_));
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
    const ListedTransfer listed(*this, *request, timeout_);
    result = platform::faultInjected(platform::FaultSite::NativeHttp, request->getUrl()) ? CURLE_COULDNT_CONNECT
                                                                                        : runTransfer(easy, multi);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response->setResponseCode(status);
  }
  if (platform::net::libcurlEnding()) {
    // The process is ending: this thread calls libcurl no more. The transfer stays as it stands in
    // its handles (its connection open, the headers and form it points at), which stay with the
    // client and are kept untouched when it goes.
    ZjLockGuard guard(&lock_);
    request_ = nullptr;
    response_ = nullptr;
    return false;
  }

  Handles* freed = nullptr;
  {
    ZjLockGuard guard(&lock_);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (mime != nullptr) curl_easy_setopt(easy, CURLOPT_MIMEPOST, nullptr);
    request_ = nullptr;
    response_ = nullptr;
    if (freeHandle_) {
      freeHandle_ = false;
      freed = handles_;
      handles_ = nullptr;
    }
  }
  curl_slist_free_all(headers);
  curl_mime_free(mime);
  delete freed;  // closes its connections, whose close hook takes no lock
  return result == CURLE_OK;
}

CURLcode CurlHttp::runTransfer(CURL* easy, CURLM* multi) {
  // The poll below is woken when the process ends, and the transfer ends at its next turn.
  const platform::net::LibcurlUse polling(multi);
  if (!polling) return CURLE_ABORTED_BY_CALLBACK;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  for (;;) {
    if (aborted_.load(std::memory_order_acquire) || platform::net::libcurlEnding()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (timedOut_.load(std::memory_order_acquire)) {
      result = CURLE_OPERATION_TIMEDOUT;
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
    // Returns on socket activity, on libcurl's next time-out, or at once after the wakeup of a
    // cancel, a time-out kept by the caller or the process's end.
    if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  // An unfinished transfer's connection is closed here, on this thread, through onCloseSocket;
  // once the process is ending, it is left as it is (closing it would run OpenSSL).
  if (!platform::net::libcurlEnding()) curl_multi_remove_handle(multi, easy);
  return result;
}

int CurlHttp::cancel() {
  ZjLockGuard guard(&lock_);
  aborted_.store(true, std::memory_order_release);
  freeHandle_ = true;
  if (handles_ == nullptr) return -1;
  // Read before the wakeup: the woken transfer closes its connection at once.
  const bool connected = handles_->openSockets.load(std::memory_order_acquire) > 0;
  curl_multi_wakeup(handles_->multi);
  return connected ? 0 : -1;
}

curl_socket_t CurlHttp::onOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  auto* http = static_cast<CurlHttp*>(self);
  if (http->aborted_.load(std::memory_order_acquire)) return CURL_SOCKET_BAD;
  const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd == CURL_SOCKET_BAD) return CURL_SOCKET_BAD;
  http->handles_->openSockets.fetch_add(1, std::memory_order_acq_rel);
  return fd;
}

int CurlHttp::onCloseSocket(void* handles, curl_socket_t fd) {
  static_cast<Handles*>(handles)->openSockets.fetch_sub(1, std::memory_order_acq_rel);
  ::close(fd);
  return 0;
}

size_t CurlHttp::onHeader(char* bytes, size_t size, size_t count, void* self) {
  auto* http = static_cast<CurlHttp*>(self);
  http->answered_ = true;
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
  const size_t length = size * count;
  // A body past the bound ends the transfer (a short count is libcurl's write error).
  if (length > http->maxBodyBytes_ || http->bodyBytes_ > http->maxBodyBytes_ - length) return 0;
  http->bodyBytes_ += length;
  return http->response_->write(bytes, length);
}

size_t CurlHttp::onRead(char* buffer, size_t size, size_t count, void* self) {
  auto* http = static_cast<CurlHttp*>(self);
  if (http->aborted_.load(std::memory_order_acquire) || http->request_ == nullptr) return CURL_READFUNC_ABORT;
  return http->request_->read(buffer, size * count);
}

// Called before each request goes out on a connection (new or reused). A second request of one
// transfer without an answer in between is libcurl's quiet re-send, refused for a request sent
// at most once.
int CurlHttp::onPrerequest(void* self, char*, char*, int, int) {
  auto* http = static_cast<CurlHttp*>(self);
  if (http->sent_ && !http->answered_ && http->request_ != nullptr && http->request_->sendsAtMostOnce())
    return CURL_PREREQFUNC_ABORT;
  http->sent_ = true;
  http->answered_ = false;
  return CURL_PREREQFUNC_OK;
}

ZjHttp* newCurlHttp() { return new CurlHttp(); }

}  // namespace zjexternal
