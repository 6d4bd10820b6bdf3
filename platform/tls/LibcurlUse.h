#pragma once
// libcurl's set-up for the process, and the stretches of libcurl use that the process's end stops
// and waits for, so that no thread is inside libcurl (and OpenSSL) when OpenSSL's exit handler
// frees OpenSSL's state.
//
// A process that ends by exit (the end of main, or exit from any thread) runs its exit handlers
// while its other threads still run. OpenSSL's handler frees OpenSSL's state (its locks, its
// providers, its error tables); a thread inside libcurl at that moment (shaking hands, reading TLS
// records, closing a connection) reaches that freed state and crashes. Exit handlers run in the
// reverse order of their registration, and OpenSSL registers its handler at its first
// initialisation: at the latest inside curl_global_init (a library loaded before main, such as
// cpp-httplib's, may do it earlier). initLibcurl registers the stop right after curl_global_init,
// so the stop runs before OpenSSL's handler; every HTTP client of the process (the platform's
// engine, the native client) calls it before it uses libcurl.
//
// A thread calls libcurl only inside a stretch of use (a LibcurlUse it holds open). At exit, the
// stop closes the gate (no stretch opens any more: a client refused one fails its transfer
// without touching libcurl), wakes every open stretch that waits in a multi handle's poll, and
// waits until every stretch has closed, at most five seconds: a transfer loop looks at
// libcurlEnding() at every turn and leaves libcurl there for good, its transfer as it stands (no
// connection is closed: closing a TLS connection runs OpenSSL). The stretches of the thread that
// runs exit are not waited for: that thread does not return to them (a transfer's hook that ends
// the process). What was under way is abandoned with the process.
#include <curl/curl.h>

namespace platform::net {

// curl_global_init for the process, once, and the stop at exit registered right after it; every
// user of libcurl calls it first. False when libcurl could not be set up.
bool initLibcurl();

// True once the process is ending: a transfer loop ends its transfer at the next turn.
bool libcurlEnding();

class LibcurlUse {
 public:
  // Opens a stretch of libcurl use on this thread, unless the process is ending (then false, and
  // the thread must not call libcurl). `wake`: the multi handle in whose poll the stretch may wait,
  // woken by the stop at exit (null: the stretch never waits in a poll). A stretch opened inside
  // another of the same thread counts on its own.
  explicit LibcurlUse(CURLM* wake = nullptr);
  ~LibcurlUse();
  LibcurlUse(const LibcurlUse&) = delete;
  LibcurlUse& operator=(const LibcurlUse&) = delete;

  explicit operator bool() const { return open_; }

  // How the stop at exit went, for a test's own exit handler that runs after it (one registered
  // before libcurl's set-up): not run yet, every other thread's stretch closed, or the bound ran
  // out with some still open.
  enum class Stop { NotRun, EveryStretchClosed, BoundRanOut };
  static Stop exitStop();

 private:
  bool open_ = false;
  CURLM* wake_ = nullptr;
};

}  // namespace platform::net
