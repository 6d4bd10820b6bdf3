#include "platform/net/CurlEngine.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/core/Clock.h"
#include "platform/core/Scheduler.h"
#include "platform/home/InjectedFaults.h"
#include "platform/tls/CurlShare.h"
#include "platform/tls/LibcurlUse.h"
#include "platform/tls/TrustStore.h"

namespace platform::net {

struct CurlEngine::Impl {
  struct Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    TransferRequest request;
    TransferResult result;
    Done done;
    Progress progress;
    char errbuf[CURL_ERROR_SIZE] = {0};
    bool sent = false;            // a request went out on a connection
    bool answered = false;        // an answer's head arrived since it went out
    bool refusedResend = false;   // libcurl was kept from sending it again
    bool callerTimesOut = false;  // submitted while the caller kept the time-outs
    ~Transfer() {
      if (mime) curl_mime_free(mime);
      if (headers) curl_slist_free_all(headers);
      if (easy) curl_easy_cleanup(easy);
    }
  };

  std::mutex m;
  CURLM* multi = nullptr;
  // TLS sessions and DNS answers of every transfer; the connections are the multi handle's.
  CurlShare share{CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS};
  std::uint64_t nextId = 0;
  std::deque<std::unique_ptr<Transfer>> toAdd;
  std::vector<std::uint64_t> toCancel;
  std::vector<std::uint64_t> toTimeOut;
  bool timeoutsKeptByCaller = false;
  std::shared_ptr<const std::function<void(double)>> onTransferStart;
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> running;  // engine thread only
  std::size_t active = 0;
  std::map<std::uint64_t, InFlight> inFlight;  // by id, so in the order submitted
  std::thread thread;

  Impl() {
    if (initLibcurl()) multi = curl_multi_init();
    if (!multi) {
      std::fprintf(stderr, "platform: libcurl could not be set up; every transfer fails\n");
      return;  // no engine thread: submit() fails each transfer at once
    }
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    thread = std::thread([this] { run(); });
    thread.detach();  // the engine lives for the process
  }

  // The engine thread: its turns are one stretch of libcurl use (platform/tls/LibcurlUse.h), which
  // the process's end waits for. At exit the stop wakes the poll, and the thread leaves libcurl for
  // good at its next turn: transfers still running are abandoned with the process, and the thread
  // stops for good, never ending (a thread that used OpenSSL runs OpenSSL's clean-up as it ends).
  void run() {
    if (const LibcurlUse use(multi); use) loop();
    std::mutex parked;
    std::condition_variable never;
    std::unique_lock<std::mutex> g(parked);
    never.wait(g, [] { return false; });
  }

  static size_t onBody(char* ptr, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    if (len > t->request.maxResponseBytes || t->result.bodyBytes > t->request.maxResponseBytes - len) {
      t->result.tooLarge = true;
      return 0;  // aborts the transfer
    }
    t->result.bodyBytes += len;
    if (t->request.onBodyPiece) t->request.onBodyPiece(ptr, len);
    else t->result.body.append(ptr, len);
    return len;
  }

  static size_t onHeader(char* ptr, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->answered = true;
    std::string line(ptr, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
      t->result.headers.clear();  // a new response (after a redirect or 100 Continue)
      return size * n;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) return size * n;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    auto trim = [](std::string& s) {
      s.erase(0, s.find_first_not_of(" \t"));
      s.erase(s.find_last_not_of(" \t\r\n") + 1);
    };
    trim(name);
    trim(value);
    t->result.headers.emplace(name, value);
    return size * n;
  }

  // Called before each request goes out on a connection (new or reused). A second request of
  // the same transfer without an answer in between is libcurl's quiet re-send.
  static int onPrerequest(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    if (t->request.sendAtMostOnce && t->sent && !t->answered) {
      t->refusedResend = true;
      return CURL_PREREQFUNC_ABORT;
    }
    t->sent = true;
    t->answered = false;
    return CURL_PREREQFUNC_OK;
  }

  static int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->progress) {
      if (ultotal > 0 && ulnow < ultotal) t->progress(ulnow, ultotal);
      else if (dltotal > 0 || dlnow > 0) t->progress(dlnow, dltotal);
    }
    return 0;
  }

  // Prepares the transfer's easy handle; false when libcurl gives none.
  bool configure(Transfer& t) {
    CURL* e = t.easy = faultInjected(FaultSite::HttpStart, "curl_easy_init") ? nullptr : curl_easy_init();
    if (!e) return false;
    const auto& r = t.request;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    configureTrust(e);
    share.attach(e);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onPrerequest);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (!t.callerTimesOut)
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, r.timeoutSeconds * 1000)));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    if (t.progress) {
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
      curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    }
    for (const auto& [k, v] : r.headers) t.headers = curl_slist_append(t.headers, (k + ": " + v).c_str());
    // No "Expect: 100-continue" wait on uploads.
    t.headers = curl_slist_append(t.headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    if (r.multipart) {
      t.mime = curl_mime_init(e);
      if (!t.mime) return false;
      for (const auto& p : r.parts) {
        curl_mimepart* part = curl_mime_addpart(t.mime);
        curl_mime_name(part, p.name.c_str());
        if (!p.filePath.empty()) {
          curl_mime_filedata(part, p.filePath.c_str());
        } else {
          curl_mime_data(part, p.data.data(), p.data.size());
        }
        if (!p.filename.empty()) curl_mime_filename(part, p.filename.c_str());
        if (!p.contentType.empty()) curl_mime_type(part, p.contentType.c_str());
      }
      curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
    } else if (r.method == "POST" || r.method == "PUT" || r.method == "PATCH" || !r.body.empty()) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
    }
    if (r.method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.method != "GET" && r.method != "POST") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    } else if (r.method == "GET" && !r.multipart && r.body.empty()) {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    return true;
  }

  // `text` is libcurl's own account of the failure when it gave one outside the error buffer.
  void finish(std::unique_ptr<Transfer> t, CURLcode code, const char* text = nullptr) {
    const std::uint64_t id = t->id;
    if (t->refusedResend) {
      code = CURLE_GOT_NOTHING;
      text = "the connection closed before any answer; the request is not sent again";
    }
    t->result.curlCode = code;
    if (code != CURLE_OK && !t->result.cancelled)
      t->result.curlError = text ? text : (t->errbuf[0] ? t->errbuf : curl_easy_strerror(code));
    if (t->easy) {
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->result.status);
      char* eff = nullptr;
      if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) t->result.effectiveURL = eff;
    }
    Done done = std::move(t->done);
    TransferResult result = std::move(t->result);
    t.reset();
    if (done) done(std::move(result));
    // Counted as active until its completion is handed on (posted to its queue), so a caller that
    // sees no active transfer finds every completion already queued.
    {
      std::lock_guard<std::mutex> g(m);
      --active;
      inFlight.erase(id);
    }
    // A main thread that waits for the transfers in flight to end looks again now.
    Scheduler::instance().wakeMainWaiter();
  }

  // A running transfer taken out of the multi handle before its end (closing its connection);
  // null when it is not running (it ended already).
  std::unique_ptr<Transfer> takeRunning(std::uint64_t id) {
    auto it = running.find(id);
    if (it == running.end()) return nullptr;
    auto t = std::move(it->second);
    running.erase(it);
    curl_multi_remove_handle(multi, t->easy);
    return t;
  }

  // Turns until the process is ending.
  void loop() {
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> adds;
      std::vector<std::uint64_t> cancels, timeOuts;
      {
        std::lock_guard<std::mutex> g(m);
        if (libcurlEnding()) return;
        adds.swap(toAdd);
        cancels.swap(toCancel);
        timeOuts.swap(toTimeOut);
      }
      for (auto& t : adds) {
        // A transfer that cannot start ends at once, with libcurl's reason.
        if (!configure(*t)) {
          const char* why = t->easy ? "libcurl could not prepare the transfer" : "curl_easy_init failed";
          finish(std::move(t), CURLE_FAILED_INIT, why);
          continue;
        }
        const CURLMcode added = faultInjected(FaultSite::HttpStart, "curl_multi_add_handle")
                                    ? CURLM_OUT_OF_MEMORY
                                    : curl_multi_add_handle(multi, t->easy);
        if (added != CURLM_OK) {
          finish(std::move(t), CURLE_FAILED_INIT, curl_multi_strerror(added));
          continue;
        }
        running.emplace(t->id, std::move(t));
      }
      for (auto id : cancels) {
        auto t = takeRunning(id);
        if (!t) continue;
        t->result.cancelled = true;
        finish(std::move(t), CURLE_ABORTED_BY_CALLBACK);
      }
      for (auto id : timeOuts) {
        auto t = takeRunning(id);
        if (!t) continue;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", t->request.timeoutSeconds);
        const std::string why = std::string("Operation timed out after its time-out of ") + seconds + " s";
        finish(std::move(t), CURLE_OPERATION_TIMEDOUT, why.c_str());
      }
      int still = 0;
      curl_multi_perform(multi, &still);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        auto it = std::find_if(running.begin(), running.end(), [&](auto& kv) { return kv.second->easy == easy; });
        if (it == running.end()) continue;
        auto t = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi, easy);
        finish(std::move(t), code);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

CurlEngine& CurlEngine::instance() {
  static auto* e = new CurlEngine();  // never destroyed: its thread runs for the process
  return *e;
}

CurlEngine::CurlEngine() : impl_(std::make_unique<Impl>()) {}

std::uint64_t CurlEngine::submit(TransferRequest request, Done done, Progress progress) {
  auto t = std::make_unique<Impl::Transfer>();
  t->request = std::move(request);
  t->done = std::move(done);
  t->progress = std::move(progress);
  std::uint64_t id;
  std::shared_ptr<const std::function<void(double)>> started;
  {
    std::lock_guard<std::mutex> g(impl_->m);
    started = impl_->onTransferStart;
  }
  InFlight info{0,
                t->request.method,
                t->request.url,
                t->request.timeoutSeconds,
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                Clock::current().now(),
                static_cast<bool>(t->request.onBodyPiece),
                t->request.blocksCaller};
  if (started) (*started)(info.startedOnClock);
  const char* refused = nullptr;
  {
    std::lock_guard<std::mutex> g(impl_->m);
    id = info.id = t->id = ++impl_->nextId;
    t->callerTimesOut = impl_->timeoutsKeptByCaller;
    ++impl_->active;
    impl_->inFlight.emplace(id, std::move(info));
    if (!impl_->multi) refused = "curl_multi_init failed";
    else if (libcurlEnding()) refused = "the process is ending";
    else impl_->toAdd.push_back(std::move(t));
  }
  if (refused) {
    // Finished on a thread of its own, as on the engine's: never inside this call.
    std::thread([impl = impl_.get(), t = std::move(t), refused]() mutable {
      impl->finish(std::move(t), CURLE_FAILED_INIT, refused);
    }).detach();
    return id;
  }
  curl_multi_wakeup(impl_->multi);
  return id;
}

void CurlEngine::cancel(std::uint64_t id) {
  {
    // The engine thread adds waiting transfers before it cancels, so a transfer cancelled
    // before it started is found among the running ones and finished as cancelled.
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->toCancel.push_back(id);
  }
  curl_multi_wakeup(impl_->multi);
}

void CurlEngine::setTimeoutsKeptByCaller(bool kept) {
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->timeoutsKeptByCaller = kept;
}

void CurlEngine::setOnTransferStart(std::function<void(double startedOnClock)> started) {
  std::lock_guard<std::mutex> g(impl_->m);
  impl_->onTransferStart =
      started ? std::make_shared<const std::function<void(double)>>(std::move(started)) : nullptr;
}

bool CurlEngine::timeoutsKeptByCaller() const {
  std::lock_guard<std::mutex> g(impl_->m);
  return impl_->timeoutsKeptByCaller;
}

void CurlEngine::timeOut(std::uint64_t id) {
  {
    // As for a cancel, a transfer not started yet is added before it is timed out.
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->toTimeOut.push_back(id);
  }
  if (impl_->multi) curl_multi_wakeup(impl_->multi);
}

std::size_t CurlEngine::activeCount() {
  std::lock_guard<std::mutex> g(impl_->m);
  return impl_->active;
}

std::vector<CurlEngine::InFlight> CurlEngine::inFlight() {
  std::lock_guard<std::mutex> g(impl_->m);
  std::vector<InFlight> out;
  for (const auto& [id, info] : impl_->inFlight) out.push_back(info);
  return out;
}

}  // namespace platform::net
