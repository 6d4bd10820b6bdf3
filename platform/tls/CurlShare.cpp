/*
 * Wraps a libcurl share handle and lends libcurl one mutex per kind of data through two static
 * callbacks. Without a handle, attach does nothing and transfers run unshared.
 */
#include "platform/tls/CurlShare.h"

#include "platform/tls/LibcurlUse.h"

namespace platform::net {

CurlShare::CurlShare(std::initializer_list<curl_lock_data> kinds) {
  (void)initLibcurl();  // without libcurl, curl_share_init gives nothing
  share_ = curl_share_init();
  if (share_ == nullptr) return;
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShare::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  for (curl_lock_data kind : kinds) {
    // All kinds or none: one refusal drops the whole handle.
    if (curl_share_setopt(share_, CURLSHOPT_SHARE, kind) != CURLSHE_OK) {
      curl_share_cleanup(share_);
      share_ = nullptr;
      return;
    }
  }
}

CurlShare::~CurlShare() {
  // Runs while locks_ still exists, as libcurl calls the lock callbacks during the clean-up.
  if (share_ != nullptr) curl_share_cleanup(share_);
}

void CurlShare::attach(CURL* easy) const {
  if (share_ != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, share_);
}

void CurlShare::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  // The access kind is ignored, so readers exclude each other too.
  static_cast<CurlShare*>(self)->locks_[data < CURL_LOCK_DATA_LAST ? data : CURL_LOCK_DATA_NONE].lock();
}

void CurlShare::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CurlShare*>(self)->locks_[data < CURL_LOCK_DATA_LAST ? data : CURL_LOCK_DATA_NONE].unlock();
}

}  // namespace platform::net
