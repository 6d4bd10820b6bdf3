#pragma once
#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zjexternal/src/PthreadLock.h"
#include "zjexternal/src/ZjHttp.h"

namespace zjexternal {

class HandlePool;

// ZjHttp over libcurl. A client drives one easy handle through a multi handle of its own (the
// multi handle keeps the connections), from its first perform on; connections are reused from
// one transfer to the next until a cancel marks the handles to be freed at the end of the
// transfer.
//
// Each native task makes a client of its own, so connections also pass from client to client:
// a client that goes without a cancel pending hands its handles, with their idle connections, to
// the process's pool, and a new client takes handles from the pool (preferring ones that last
// talked to the same origin) before it makes new ones. A pair of handles is used by one client,
// on one thread, at a time; libcurl does not support one connection cache driven by several
// threads at once. Every client of the process shares TLS sessions and DNS answers through one
// libcurl share handle, so a new connection to a host resumes its TLS session.
//
// A cancel never touches a socket: it sets the aborted flag and wakes the transfer loop
// (curl_multi_wakeup), which stops at once and lets libcurl drop the connection on the
// transfer's own thread. Every socket is opened and closed by the hooks below, on the thread
// that drives the handles, and closed exactly once.
//
// TLS: peer and host-name checks are on; the trusted CAs are the system's plus the file the
// VELNORIA_CA_FILE setting names (platform/tls/TrustStore.h).
//
// The process's end: the transfers run on their callers' threads, which still run while exit
// runs the exit handlers, OpenSSL's among them. Every use of libcurl here (a perform from start to
// end, a client's end, closing the idle connections) is a stretch of use that the stop at exit
// waits for (platform/tls/LibcurlUse.h): the stop wakes each transfer's poll, the transfer leaves
// libcurl at that turn as it stands (perform fails; its connection is not closed, which would run
// OpenSSL), and a perform begun later fails at once without touching libcurl; the handles of a
// client that goes then are kept as they are, never freed. cancel and timeOut only wake a poll,
// which needs no stretch.
//
// A body larger than maxBodyBytes_ (32 MiB) ends the transfer as a failure as soon as it is
// announced or received, so a hostile answer never grows the memory past it.
//
// One transfer at a time: perform must not be called from two threads at once. cancel may be
// called from any thread at any time; it takes only this client's lock (lock order: an
// executor's lock, then this one).
class CurlHttp : public ZjHttp {
 public:
  static constexpr std::size_t kMaxBodyBytes = 32 * 1024 * 1024;

  CurlHttp();
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  bool perform(ZjHttpReq* request, ZjHttpRes* response) override;
  int cancel() override;

  // Closes the idle connections that clients have handed on to the pool (the handles of living
  // clients keep theirs).
  static void closeIdleConnections();

  // A transfer under way in a client of the process: its number, method, URL, when it began
  // (seconds of CLOCK_MONOTONIC, and milliseconds of the native clock, currentClock()) and the
  // seconds after which it gives up; for a program that says what it waits for. In the order
  // they began.
  struct InFlight {
    std::uint64_t number = 0;
    std::string method, url;
    double startedAt = 0;
    int32_t timeoutSeconds = 0;
    int64_t startedOnClockMs = 0;
  };
  static std::vector<InFlight> inFlight();
  // A program that owns the application's clock (the console) times the transfers out itself,
  // by that clock or by how long it waited for them: while set, a transfer begun gets no time
  // limit from libcurl (neither for the whole nor for the connection), and the program ends it
  // with timeOut, which then fails as a transfer that timed out (CURLE_OPERATION_TIMEDOUT). Off
  // by default. timeOut leaves alone a transfer that has ended (any thread).
  static void setTimeoutsKeptByCaller(bool kept);
  static void timeOut(std::uint64_t number);
  // Called with the native clock's milliseconds at which a transfer starts, on the thread that
  // performs it, before it goes out (a program that owns the application's clock hands it to the
  // server first); empty: nothing. Any thread.
  static void setOnTransferStart(std::function<void(int64_t startedOnClockMs)> started);

 protected:
  std::size_t maxBodyBytes_ = kMaxBodyBytes;

 private:
  friend class HandlePool;
  struct Handles;
  // Gives the client handles (from the pool, else new) set up for it; false when libcurl gives
  // none. Called on the performing thread without the lock held.
  Handles* takeHandles(const std::string& url);
  CURLcode runTransfer(CURL* easy, CURLM* multi);

  static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int onCloseSocket(void* handles, curl_socket_t socket);
  static size_t onHeader(char* bytes, size_t size, size_t count, void* self);
  static size_t onWrite(char* bytes, size_t size, size_t count, void* self);
  static size_t onRead(char* buffer, size_t size, size_t count, void* self);
  static int onPrerequest(void* self, char*, char*, int, int);

  PthreadLock lock_;
  std::atomic<bool> aborted_{false};  // written under lock_, read by the hooks
  std::atomic<bool> timedOut_{false};  // timeOut ended the transfer in progress (same lock)
  bool freeHandle_ = false;           // guarded by lock_
  Handles* handles_ = nullptr;        // guarded by lock_ (changed only by the performing thread)
  // The transfer in progress, touched only by the performing thread and its hooks.
  ZjHttpReq* request_ = nullptr;  // not owned
  ZjHttpRes* response_ = nullptr;
  std::uint64_t bodyBytes_ = 0;
  bool sent_ = false;      // the request went out on a connection
  bool answered_ = false;  // an answer's head arrived since
};

ZjHttp* newCurlHttp();

}  // namespace zjexternal
