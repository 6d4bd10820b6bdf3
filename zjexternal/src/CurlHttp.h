#pragma once
#include <curl/curl.h>

#include <atomic>
#include <set>

#include "zjexternal/src/PthreadLock.h"
#include "zjexternal/src/ZjHttp.h"

namespace zjexternal {

// ZjHttp over libcurl. The client keeps one easy handle, driven through a multi handle of its
// own, from the first perform on; connections are reused from one transfer to the next until a
// cancel marks the handles to be freed at the end of the transfer.
//
// A cancel never touches a socket: it sets the aborted flag and wakes the transfer loop
// (curl_multi_wakeup), which stops at once and lets libcurl drop the connection on the
// transfer's own thread. Every socket is opened and closed by the hooks below, on the thread
// that drives the handles, and closed exactly once.
//
// TLS: peer and host-name checks are on; the trusted CAs are the system's plus the file the
// VELNORIA_CA_FILE setting names.
//
// One transfer at a time: perform must not be called from two threads at once. cancel may be
// called from any thread at any time; it takes only this client's lock (lock order: an
// executor's lock, then this one).
class CurlHttp : public ZjHttp {
 public:
  CurlHttp();
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  bool perform(ZjHttpReq* request, ZjHttpRes* response) override;
  int cancel() override;

 private:
  bool createHandlesLocked();
  CURLcode runTransfer(CURL* easy, CURLM* multi);
  // Takes the handles out of the client under the lock; the caller cleans them up without it
  // (cleaning up closes connections, whose close hook takes the lock).
  void detachHandlesLocked(CURL** easy, CURLM** multi);
  static void cleanupHandles(CURL* easy, CURLM* multi);

  static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int onCloseSocket(void* self, curl_socket_t socket);
  static size_t onHeader(char* bytes, size_t size, size_t count, void* self);
  static size_t onWrite(char* bytes, size_t size, size_t count, void* self);
  static size_t onRead(char* buffer, size_t size, size_t count, void* self);

  PthreadLock lock_;
  std::atomic<bool> aborted_{false};  // written under lock_, read by the hooks
  bool freeHandle_ = false;           // guarded by lock_
  CURL* handle_ = nullptr;            // guarded by lock_ (created and freed under it)
  CURLM* multi_ = nullptr;            // guarded by lock_
  ZjHttpReq* request_ = nullptr;      // the transfer in progress (not owned)
  ZjHttpRes* response_ = nullptr;
  std::set<curl_socket_t> sockets_;   // open sockets of this client; guarded by lock_
};

ZjHttp* newCurlHttp();

}  // namespace zjexternal
