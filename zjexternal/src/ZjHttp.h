#pragma once
#include <cstdint>

#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"

namespace zjexternal {

// The HTTP client of the native layers: one blocking transfer at a time on the caller's thread
// (a task's worker), which another thread may abort with cancel.
class ZjHttp {
 public:
  virtual ~ZjHttp() = default;

  // Runs one transfer; true when it completed, whatever the HTTP status (the status code is in
  // the response afterwards); false for a null request or response and for every failure
  // (no connection, time-out, TLS failure, cancel).
  virtual bool perform(ZjHttpReq* request, ZjHttpRes* response) = 0;
  // Aborts the transfer in progress, from any thread; 0 when the client had a connection open,
  // -1 when it had none. A cancel made before perform starts does not stop that transfer, but
  // makes it the last one on the current connection cache.
  virtual int cancel() = 0;

  // Seconds: the whole transfer (30, fixed) and the connection set-up (30 unless set).
  int32_t getTimeout() const { return timeout_; }
  void setConnectTimeout(int32_t seconds) { connectTimeout_ = seconds; }
  int32_t getConnectTimeout() const { return connectTimeout_; }

 protected:
  int32_t timeout_ = 30;
  int32_t connectTimeout_ = 30;
};

// A new HTTP client (the platform's unless an override factory supplies one); the caller owns it.
ZjHttp* createHttp();

}  // namespace zjexternal
