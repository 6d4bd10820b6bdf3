#pragma once
// A libcurl share handle with one lock for each kind of data it shares, so easy handles on
// several threads can use it at once. The HTTP clients share TLS sessions (a new connection to a
// host resumes the last session instead of a full handshake) and the DNS cache through one.
// libcurl does not support a connection cache shared by transfers running on several threads at
// once, so a share that holds connections serves handles driven by one thread only.
#include <curl/curl.h>

#include <initializer_list>
#include <mutex>

namespace platform::net {

class CurlShare {
 public:
  // Shares the given kinds of data (CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS, ...). When
  // libcurl cannot make the handle, handle() is null and the clients go on without sharing.
  explicit CurlShare(std::initializer_list<curl_lock_data> kinds);
  // Only once no easy handle uses the share any more.
  ~CurlShare();
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;

  CURLSH* handle() const { return share_; }
  // Sets CURLOPT_SHARE on the easy handle (nothing when there is no share).
  void attach(CURL* easy) const;

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  CURLSH* share_ = nullptr;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
};

}  // namespace platform::net
